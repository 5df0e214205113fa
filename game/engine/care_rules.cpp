// What the carer's settings change in the rules: the feedback that waits for
// a press, the question before a game is left, and the desktop's settings
// screen over the menu.
#include <algorithm>

#include "content/care_texts.h"
#include "engine/choice_engine.h"
#include "screens/exit_question.h"
#include "screens/settings_screen.h"

namespace tallowen {

void ChoiceGame::apply_settings(const Settings& new_settings) {
    const bool was_fullscreen = settings_.fullscreen;
    const std::optional<std::filesystem::path> log_dir = settings_.log_dir;
    const bool large = new_settings.text_size == TextSize::Large;
    settings_ = new_settings;
    if (large != cfg_.LARGE_TEXT) {
        // Every screen is laid out again around the new fonts, from the next
        // question on (the settings change only between games).
        cfg_ = with_large_text(base_cfg_, large);
        ui_renderer_->set_config(cfg_);
    }
    // The focus ring, the marks, the feedback and the colours may look different from now on.
    request_redraw();
    // The session file's folder is chosen once, at start.
    settings_.log_dir = log_dir;
    if (build_.window_is_the_games && display_ && settings_.fullscreen != was_fullscreen &&
        settings_.fullscreen != display_->fullscreen()) {
        display_->toggle_fullscreen();
    }
    prepare_speech();
}

void ChoiceGame::prepare_speech() {
    if (!settings_.read_aloud) {
        if (speech_) speech_->stop();
        return;
    }
    if (!speech_) {
        speech_ = make_speech_ ? make_speech_() : make_system_speech();
    }
    if (speech_) {
        speech_->set_rate(settings_.speech_rate);
    }
}

SpokenMoment ChoiceGame::spoken_moment(bool with_texts) const {
    SpokenMoment moment;
    moment.state = state_;
    const bool asking =
        (state_ == GameState::PLAYING && !level_study_active() && !study_phase_) || state_ == GameState::FEEDBACK;
    if (asking && level_manager_) {
        moment.question = level_manager_->get_current_trial();
    }
    if (!with_texts) {
        return moment;
    }
    if (state_ == GameState::FEEDBACK) {
        moment.feedback = feedback_text_;
    }
    if (state_ == GameState::LEVEL_COMPLETE || state_ == GameState::GAME_COMPLETE) {
        moment.summary.push_back(
            language_manager_.get_text(state_ == GameState::LEVEL_COMPLETE ? "complete" : "all_complete"));
        moment.summary.insert(moment.summary.end(), summary_lines_.begin(), summary_lines_.end());
    }
    if (state_ == GameState::LICENSE) {
        moment.guide.push_back(language_manager_.get_text("license_title"));
        const std::string text = language_manager_.get_license_text();
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t end = std::min(text.find('\n', start), text.size());
            if (end > start) moment.guide.push_back(text.substr(start, end - start));
            start = end + 1;
        }
    }
    return moment;
}

void ChoiceGame::speak_between(const SpokenMoment& before, InputKind input) {
    if (!settings_.read_aloud || !speech_) {
        return;
    }
    const SpokenMoment after = spoken_moment(false);
    const bool moved = after.state != before.state || after.question != before.question;
    if (!moved && input != InputKind::Repeat && input != InputKind::Close && input != InputKind::Back) {
        return;  // most frames: nothing new to say
    }
    if (auto said = speech_between(before, spoken_moment(true), input)) {
        if (said->cut_off && said->texts.empty()) {
            speech_->stop();
        } else {
            speech_->say(said->texts, said->cut_off);
        }
        // A new question or screen: an earlier press no longer waits for the voice.
        advance_when_quiet_ = false;
    }
}

bool ChoiceGame::feedback_waits() const {
    return state_ == GameState::FEEDBACK && settings_.feedback_waits_for_press();
}

bool ChoiceGame::stop_button_shown() const {
    if (build_.page_draws_texts || !display_) {
        return false;
    }
    if (state_ != GameState::PLAYING && state_ != GameState::FEEDBACK && state_ != GameState::LEVEL_COMPLETE) {
        return false;
    }
    switch (settings_.stop_button) {
        case StopButton::On: return true;
        case StopButton::Off: return false;
        case StopButton::Auto: break;
    }
    return finger_seen_ || display_->fullscreen();
}

bool ChoiceGame::request_exit() {
    if (settings_.confirm_exit) {
        overlay_up_ = Overlay::ExitQuestion;
        exit_question_leave_focused_ = false;  // the safe answer comes first
        return true;
    }
    answer_exit_question(true);
    return true;
}

void ChoiceGame::answer_exit_question(bool leave) {
    overlay_up_ = Overlay::None;
    exit_question_leave_focused_ = false;
    if (leave) {
        finish_session("stopped");
        state_ = GameState::MENU;
    }
}

bool ChoiceGame::apply_to_exit_question(const Input& input) {
    switch (input.kind) {
        case InputKind::Back:
        case InputKind::ExitStay: answer_exit_question(false); return true;
        case InputKind::ExitLeave: answer_exit_question(true); return true;
        case InputKind::Confirm:
            // In the browser the page shows the question and its own buttons take the
            // choice; a key on the canvas only keeps playing.
            answer_exit_question(build_.keys_answer_exit_question && exit_question_leave_focused_);
            return true;
        case InputKind::Move:
            if (!build_.keys_answer_exit_question) return false;
            exit_question_leave_focused_ = !exit_question_leave_focused_;
            return true;
        case InputKind::Press:
            if (exit_stay_button().contains(input.point)) {
                answer_exit_question(false);
                return true;
            }
            if (exit_leave_button().contains(input.point)) {
                answer_exit_question(true);
                return true;
            }
            return false;
        // The game stands still while it asks; nothing else reaches it.
        default: return false;
    }
}

Rect ChoiceGame::exit_question_panel() const { return exit_question_layout(cfg_).panel; }

Rect ChoiceGame::exit_stay_button() const { return exit_question_layout(cfg_).stay; }

Rect ChoiceGame::exit_leave_button() const { return exit_question_layout(cfg_).leave; }

// The browser build has no settings screen (the page has its own dialog) and
// links none of it.
#ifndef TALLOWEN_WEB
void ChoiceGame::open_settings_screen() {
    if (!build_.settings_screen || !settings_file_ || state_ != GameState::MENU) {
        return;
    }
    const SettingsScreen::LineHeights lines{.large = TTF_FontHeight(ui_renderer_->font_large()),
                                            .medium = TTF_FontHeight(ui_renderer_->font_medium()),
                                            .small = TTF_FontHeight(ui_renderer_->font_small())};
    settings_screen_ = std::make_unique<SettingsScreen>(cfg_, *settings_file_, file_settings_,
                                                        session_logger_->log_dir(), packs_, packs_folder_, lines);
    settings_screen_->fit_folder_line(ui_renderer_->font_small(), ui_renderer_->text_cache());
    overlay_up_ = Overlay::Settings;
}

bool ChoiceGame::apply_to_settings_screen(const Input& input) {
    switch (settings_screen_->handle(input)) {
        case SettingsScreen::Outcome::Ignored: return false;
        case SettingsScreen::Outcome::Saved:
            file_settings_ = settings_screen_->settings();
            apply_settings(file_settings_);
            // Only the menu opens this screen, so the next game is the first to draw from a new bank.
            if (settings_saved_) settings_saved_(file_settings_, *level_manager_);
            settings_screen_.reset();
            overlay_up_ = Overlay::None;
            break;
        case SettingsScreen::Outcome::Cancelled:
            settings_screen_.reset();
            overlay_up_ = Overlay::None;
            break;
        case SettingsScreen::Outcome::ShowRecords: {
            // The failure comes whole, in the carer's words: what went wrong and where.
            const std::string error =
                show_records_ ? show_records_(session_logger_->file_path()) : std::string(RECORDS_UNAVAILABLE);
            settings_screen_->show_message(error.empty() ? std::string(RECORDS_OPENED) : error, !error.empty());
            break;
        }
        case SettingsScreen::Outcome::None: break;
    }
    return true;
}
#else
void ChoiceGame::open_settings_screen() {}

bool ChoiceGame::apply_to_settings_screen(const Input& /*input*/) { return false; }
#endif

}  // namespace tallowen
