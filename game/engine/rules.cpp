// The game's rules: what every input does in every state. Each rule changes
// the state and notes what it changed on the screen (a Change); the frame code
// turns that into what is drawn. Nothing here knows where anything is drawn.
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/choice_engine.h"
#include "engine/layout.h"
#include "keyboard_nav.h"

namespace tallowen {

namespace {

// A press on the guide that moves less than this far (frame pixels) before it
// is let go is a tap; further, it is a drag.
constexpr double kTapSlop = 16.0;

// A page action's session close: the page's buttons never fail the frame.
void finish_quietly(ChoiceGame& game, std::string_view status) {
    try {
        game.finish_session(status);
    } catch (...) {
    }
}

// True only when the game has a level manager and it reports its last level,
// or the last of the `game_levels` the settings ask for.
bool safe_is_last(const LevelContract* levels, int game_levels) {
    if (levels == nullptr) {
        return false;
    }
    try {
        return levels->is_last_level() || levels->current_level() + 1 >= game_levels;
    } catch (...) {
        return false;
    }
}

}  // namespace

bool ChoiceGame::apply(const Input& input) {
    change_.reset();
    if (input.pointer.finger && !finger_seen_ &&
        (input.kind == InputKind::Press || input.kind == InputKind::Motion || input.kind == InputKind::Release)) {
        const bool shown_before = stop_button_shown();
        finger_seen_ = true;
        // A touch screen's player gets the stop button from the first touch on.
        if (stop_button_shown() != shown_before) {
            request_redraw();
        }
    }
    // A press on the repeat button reads the question again as the R key does, and never answers.
    if (input.kind == InputKind::Press && overlay_up_ == Overlay::None && repeat_button_shown() &&
        repeat_button().contains(input.point)) {
        return apply(Input::of(InputKind::Repeat));
    }
    // Only reading aloud looks at the moment before; with it off nothing is gathered.
    const bool reading = settings_.read_aloud && speech_;
    const SpokenMoment before = reading ? spoken_moment(false) : SpokenMoment{};
    const bool acted = transition(input);
    if (reading) {
        speak_between(before, input.kind);
    }
    // A press held on the guide ends with it, however the guide was left.
    if (state_ != GameState::LICENSE) {
        guide_drag_.reset();
    }
    // The settings key counts only while it is held on the menu itself.
    if (state_ != GameState::MENU || overlay_up_ != Overlay::None) {
        settings_key_frames_.reset();
    }
    if (change_) {
        show_change(*change_);
    } else if (acted) {
        show_change(Change::of(Change::Kind::Everything));
    }
    return acted;
}

bool ChoiceGame::transition(const Input& input) {
    const bool window = input.kind == InputKind::Close || input.kind == InputKind::Fullscreen;
    if (overlay_up_ == Overlay::Settings && !window && input.kind != InputKind::Tick) {
        return apply_to_settings_screen(input);
    }
    if (overlay_up_ == Overlay::ExitQuestion && !window) {
        return apply_to_exit_question(input);
    }
    if (overlay_up_ == Overlay::WhoIsPlaying && !window && input.kind != InputKind::Tick) {
        return apply_to_who_screen(input);
    }
    switch (input.kind) {
        case InputKind::Tick: {
            const bool ticked = tick();
            // The guard runs on the game's frames, so a replayed game meets it where
            // the played one did. A question shown in this frame, by its events or by
            // the feedback's end, has this frame counted alike.
            if (answer_guard_ > 0) {
                --answer_guard_;
            }
            return ticked;
        }
        case InputKind::Close: finish_session("stopped"); return true;
        case InputKind::Fullscreen: display_->toggle_fullscreen(); return true;
        case InputKind::Guide:
            if (state_ != GameState::MENU) {
                return false;
            }
            state_ = GameState::LICENSE;
            return true;
        case InputKind::Back:
            if (state_ == GameState::LICENSE) {
                state_ = GameState::MENU;
                return true;
            }
            if (state_ == GameState::PLAYING || state_ == GameState::FEEDBACK) {
                return request_exit();
            }
            // On a machine of several residents the next one takes over from the menu.
            if (state_ == GameState::MENU) {
                return open_who_screen();
            }
            return false;
        case InputKind::Move:
            // Up and down read the guide a line at a time; the page's guide scrolls itself.
            if (state_ == GameState::LICENSE && !build_.page_owns_guide) {
                if (input.direction == FocusKey::Up) return scroll_guide(-1);
                if (input.direction == FocusKey::Down) return scroll_guide(1);
                return false;
            }
            return move_focus(input.direction);
        case InputKind::Scroll: return scroll_guide(input.steps);
        case InputKind::ScrollPage:
            if (state_ != GameState::LICENSE || build_.page_owns_guide) {
                return false;
            }
            return scroll_guide(input.steps * guide_page_lines());
        case InputKind::Motion:
            if (state_ != GameState::LICENSE || !guide_drag_ || !(guide_drag_->pointer == input.pointer)) {
                return false;
            }
            return drag_guide(input.point);
        case InputKind::Release: return release(input);
        case InputKind::Confirm: return confirm(keyboard_focus_index_);
        case InputKind::Press: return press(input);
        case InputKind::Answer:
            // The page's option buttons stand for taps on their options: one also ends
            // a feedback that waits for a press, as any tap does.
            if (feedback_waits() && input.option >= 0 && input.option < static_cast<int>(option_rects_.size())) {
                return confirm(input.option);
            }
            return answer(input.option);
        case InputKind::PageStart: return page_start();
        case InputKind::PageNext: return page_next();
        case InputKind::PageStop:
            // The page's confirmed stop button ends a game in progress as Esc does.
            if (state_ != GameState::PLAYING && state_ != GameState::FEEDBACK) {
                return false;
            }
            finish_session("stopped");
            state_ = GameState::MENU;
            return true;
        case InputKind::PageMenu: return page_menu();
        case InputKind::Settings:
            // The carer holds S; the player's stray press shows nothing (tick counts the hold).
            if (state_ != GameState::MENU || !build_.settings_screen || !settings_file_) {
                return false;
            }
            settings_key_frames_ = 0;
            note(Change::of(Change::Kind::Nothing));
            return true;
        case InputKind::SettingsUp:
            if (!settings_key_frames_) {
                return false;
            }
            settings_key_frames_.reset();
            note(Change::of(Change::Kind::Nothing));
            return true;
        // Answers to a question that is not being asked.
        case InputKind::ExitStay:
        case InputKind::ExitLeave: return false;
        case InputKind::Repeat: {
            // The question is read again; nothing on the screen changes.
            if (!settings_.read_aloud || !speech_ || spoken_moment(false).question == nullptr) {
                return false;
            }
            note(Change::of(Change::Kind::Nothing));
            return true;
        }
    }
    return false;
}

bool ChoiceGame::tick() {
    if (advance_when_quiet_ && feedback_waits()) {
        // The press came while the voice spoke: the next question once it is done.
        constexpr int kLongestWait = 30 * FPS;
        if ((speech_ && speech_->is_speaking()) && ++quiet_wait_frames_ < kLongestWait) {
            return false;
        }
        advance_when_quiet_ = false;
        feedback_timer_ = 0;
        advance_after_feedback();
        return true;
    }
    const bool counted = count_feedback_down();
    if (settings_key_frames_ && ++*settings_key_frames_ >= SETTINGS_HOLD_FRAMES) {
        settings_key_frames_.reset();
        open_settings_screen();
        note(Change::of(Change::Kind::Everything));
        return true;
    }
    return counted;
}

bool ChoiceGame::count_feedback_down() {
    // Waiting for a press, the feedback's timer holds.
    if (feedback_waits() || feedback_timer_ <= 0) {
        return false;
    }
    --feedback_timer_;
    if (feedback_timer_ > 0) {
        return false;
    }
    // The toast goes, also where it outlived its question (left during the feedback).
    if (state_ != GameState::FEEDBACK) {
        Change gone = Change::of(Change::Kind::ToastGone);
        gone.toast = feedback_text_;
        note(std::move(gone));
        return false;
    }
    Change next = Change::of(Change::Kind::NextQuestion);
    next.toast = feedback_text_;
    next.answered = level_manager_->get_current_trial();
    next.focus_before = keyboard_focus_index_;
    next.options_before = option_rects_;
    next.studied_before = study_phase_;
    advance_after_feedback();
    note(std::move(next));
    return true;
}

bool ChoiceGame::move_focus(FocusKey direction) {
    if (state_ != GameState::PLAYING || level_study_active() || study_phase_) {
        return false;
    }
    Change moved = Change::of(Change::Kind::FocusMoved);
    moved.focus_before = keyboard_focus_index_;
    keyboard_focus_index_ = move_rect_focus(option_rects_, keyboard_focus_index_, direction);
    // The ring leaves one option for another: only the bands it leaves and takes change.
    note(moved.focus_before != keyboard_focus_index_ ? std::move(moved) : Change::of(Change::Kind::Nothing));
    return true;
}

bool ChoiceGame::scroll_guide(long long steps) {
    if (state_ != GameState::LICENSE) {
        return false;
    }
    const int before = license_scroll_offset_;
    // On the desktop the lines stop with the last one in view; an offset
    // beyond that (a screen grown smaller since) only comes back. The page's
    // guide is its own dialog and the offset here moves as the wheel turns.
    const long long last = build_.page_owns_guide ? INT_MAX : static_cast<long long>(guide_last_offset());
    const long long highest = std::max<long long>(last, license_scroll_offset_);
    license_scroll_offset_ =
        static_cast<int>(std::clamp<long long>(static_cast<long long>(license_scroll_offset_) + steps, 0, highest));
    // The lines move inside their band; the title and the hint stay.
    note(Change::of(before != license_scroll_offset_ ? Change::Kind::GuideScrolled : Change::Kind::Nothing));
    return true;
}

bool ChoiceGame::press(const Input& input) {
    if (state_ == GameState::LICENSE) {
        // The page's guide is a dialog of its own; a press on the canvas leaves it at once.
        if (build_.page_owns_guide) {
            state_ = GameState::MENU;
            return true;
        }
        // The press becomes a tap or a drag when it is let go. Another
        // pointer's press takes over the drag but is no tap: a second
        // finger never leaves the guide, and a finger whose lift never
        // came holds nothing beyond the next touch.
        const bool may_tap = !guide_drag_ || guide_drag_->pointer == input.pointer;
        guide_drag_ = GuideDrag{input.pointer, input.point, license_scroll_offset_, false, may_tap};
        return false;
    }
    // The stop button ends the game as Esc does, asking first where the setting says so.
    if (stop_button_shown() && on_stop_button(input.point)) {
        return request_exit();
    }
    // The menu's guide-key line opens the guide for a finger as the I key does.
    if (state_ == GameState::MENU && !build_.page_owns_guide && on_menu_guide_line(input.point)) {
        state_ = GameState::LICENSE;
        return true;
    }
    std::optional<int> hit;
    for (std::size_t i = 0; i < option_rects_.size(); ++i) {
        if (option_rects_[i].contains(input.point)) {
            hit = static_cast<int>(i);
            break;
        }
    }
    return confirm(hit);
}

bool ChoiceGame::release(const Input& input) {
    if (state_ != GameState::LICENSE || !guide_drag_ || !(guide_drag_->pointer == input.pointer)) {
        return false;
    }
    const bool scrolled = drag_guide(input.point);
    const bool tap = !guide_drag_->moved && guide_drag_->may_tap;
    guide_drag_.reset();
    // A tap on the cue that more follows shows the next screenful.
    if (tap && on_guide_more(input.point)) {
        return scroll_guide(guide_page_lines());
    }
    if (tap) {
        state_ = GameState::MENU;
        return true;
    }
    return scrolled;
}

bool ChoiceGame::answer(int option) {
    if (state_ != GameState::PLAYING || study_phase_ || level_study_active()) {
        return false;
    }
    if (option < 0 || option >= static_cast<int>(option_rects_.size())) {
        return false;
    }
    if (answer_guard_ > 0) {
        note(Change::of(Change::Kind::Nothing));
        return false;
    }
    Change answered = Change::of(Change::Kind::Answered);
    // A toast still up from before goes where the new one comes.
    if (feedback_timer_ > 0) {
        answered.toast = feedback_text_;
    }
    last_choice_index_ = option;
    const bool is_correct = level_manager_->check_answer(option);
    ++total_trials_;
    if (is_correct) {
        ++total_score_;
        session_logger_->increment("correct_actions", 1);
        set_feedback("correct", palette::SUCCESS);
    } else {
        session_logger_->increment("wrong_actions", 1);
        set_feedback("wrong", palette::ERROR);
    }
    session_logger_->set_metric("score", total_score_);
    pending_advance_ = true;
    rehearsed_ = false;
    rehearsed_trial_ = nullptr;
    state_ = GameState::FEEDBACK;
    note(std::move(answered));
    return true;
}

bool ChoiceGame::page_start() {
    if (state_ != GameState::MENU) {
        return false;
    }
    // The page's start begins from a clean slate, old toast and guide position included.
    total_score_ = 0;
    total_trials_ = 0;
    license_scroll_offset_ = 0;
    summary_lines_.clear();
    feedback_text_.clear();
    feedback_timer_ = 0;
    start_level(0);
    state_ = GameState::PLAYING;
    return true;
}

bool ChoiceGame::page_next() {
    if (state_ != GameState::LEVEL_COMPLETE) {
        return false;
    }
    if (!level_manager_) {
        return true;
    }
    if (safe_is_last(level_manager_.get(), settings_.game_levels)) {
        state_ = GameState::GAME_COMPLETE;
        finish_quietly(*this, "completed");
        return true;
    }
    go_next_level();
    state_ = GameState::PLAYING;
    return true;
}

bool ChoiceGame::page_menu() {
    if (state_ != GameState::LEVEL_COMPLETE && state_ != GameState::GAME_COMPLETE && state_ != GameState::LICENSE) {
        return false;
    }
    // Leaving from a level summary leaves the game: asked first where the setting says so.
    if (state_ == GameState::LEVEL_COMPLETE && settings_.confirm_exit) {
        return request_exit();
    }
    if (state_ != GameState::GAME_COMPLETE) {
        finish_quietly(*this, "stopped");
    }
    license_scroll_offset_ = 0;
    feedback_text_.clear();
    feedback_timer_ = 0;
    summary_lines_.clear();
    state_ = GameState::MENU;
    return true;
}

bool ChoiceGame::confirm(std::optional<int> option) {
    switch (state_) {
        case GameState::MENU:
            start_new_game();
            state_ = GameState::PLAYING;
            return true;
        case GameState::PLAYING:
            if (level_study_active()) {
                ++study_index_;
                if (!level_study_active() && !study_phase_) {
                    options_shown();
                }
                return true;
            }
            if (study_phase_) {
                study_phase_ = false;
                options_shown();
                return true;
            }
            return option && answer(*option);
        case GameState::LEVEL_COMPLETE:
            go_next_level();
            state_ = GameState::PLAYING;
            return true;
        case GameState::GAME_COMPLETE: state_ = GameState::MENU; return true;
        case GameState::FEEDBACK:
            // A feedback that waits for a press ends with any press, Space or Return.
            if (!feedback_waits()) {
                return false;
            }
            if (settings_.read_aloud && speech_ && speech_->is_speaking()) {
                // The encouragement is still being read: it is heard to the end first.
                advance_when_quiet_ = true;
                quiet_wait_frames_ = 0;
                note(Change::of(Change::Kind::Nothing));
                return true;
            }
            feedback_timer_ = 0;
            advance_after_feedback();
            return true;
        // A press on the guide never gets here; a key leaves it only by Esc.
        case GameState::LICENSE: return false;
    }
    return false;
}

bool ChoiceGame::drag_guide(Point to) {
    GuideDrag& drag = *guide_drag_;
    const long long dx = static_cast<long long>(to.x) - drag.start.x;
    const long long dy = static_cast<long long>(to.y) - drag.start.y;
    if (!drag.moved) {
        if (std::hypot(static_cast<double>(dx), static_cast<double>(dy)) < kTapSlop) {
            return false;
        }
        drag.moved = true;
    }
    // The lines follow the finger by whole lines, to the nearest: up brings later lines.
    const long long pitch = std::max(1, guide_line_pitch());
    const long long up = -dy;
    const long long lines = up >= 0 ? (up + pitch / 2) / pitch : -((-up + pitch / 2) / pitch);
    // From the first line to the last line at the bottom; an offset the wheel
    // took beyond that only comes back.
    const long long last = std::max<long long>(drag.start_offset, guide_last_offset());
    const int offset = static_cast<int>(std::clamp<long long>(drag.start_offset + lines, 0, last));
    if (offset == license_scroll_offset_) {
        return false;
    }
    license_scroll_offset_ = offset;
    note(Change::of(Change::Kind::GuideScrolled));
    return true;
}

void ChoiceGame::advance_after_feedback() {
    if (!pending_advance_) {
        state_ = GameState::PLAYING;
        return;
    }
    if (level_manager_->next_trial()) {
        prepare_trial();
        state_ = GameState::PLAYING;
        return;
    }
    summary_lines_ = level_summary_lines();
    if (on_last_level()) {
        state_ = GameState::GAME_COMPLETE;
        finish_session("completed");
    } else {
        state_ = GameState::LEVEL_COMPLETE;
        // The next level's first question is made ready while the summary shows.
        rehearsed_ = false;
    }
}

// --- game flow ---------------------------------------------------------------

void ChoiceGame::start_level(int level_index) {
    if (level_index == 0 && settings_source_) {
        apply_settings(settings_source_());
    }
    ensure_session_started();
    level_manager_->start_level(level_index);
    const std::vector<StudyScreen>* screens = level_manager_->study_screens();
    study_screens_ = screens != nullptr ? *screens : std::vector<StudyScreen>{};
    study_index_ = 0;
    prepare_trial();
}

bool ChoiceGame::on_last_level() const {
    return level_manager_->is_last_level() || level_manager_->current_level() + 1 >= settings_.game_levels;
}

void ChoiceGame::start_new_game() {
    total_score_ = 0;
    total_trials_ = 0;
    start_level(0);
}

void ChoiceGame::go_next_level() {
    level_manager_->next_level();
    start_level(level_manager_->current_level());
}

void ChoiceGame::prepare_trial() {
    const Trial* trial = level_manager_->get_current_trial();
    QuestionLayout layout = lay_out_question(
        cfg_, traits_.option_columns, trial != nullptr ? static_cast<int>(trial->options.size()) : 0, text_room());
    board_rect_ = layout.board;
    prompt_rect_ = layout.prompt;
    option_rects_ = std::move(layout.options);
    keyboard_focus_index_ = 0;
    pending_advance_ = false;
    study_phase_ = trial != nullptr && !trial->study_text.empty();
    if (!study_phase_ && !level_study_active()) {
        options_shown();
    }
}

void ChoiceGame::options_shown() { answer_guard_ = answer_guard_frames_; }

void ChoiceGame::set_feedback(std::string_view message_key, Color color) {
    feedback_text_ = language_manager_.get_text(message_key);
    feedback_color_ = color;
    feedback_timer_ = feedback_duration();
}

Lines ChoiceGame::level_summary_lines() const {
    const LevelInfo info = level_manager_->get_level_info();
    return {"이번 단계 점수 " + std::to_string(info.score) + " / " + std::to_string(info.total_questions)};
}

Lines ChoiceGame::game_summary_lines() const {
    return {"전체 점수 " + std::to_string(total_score_) + " / " + std::to_string(total_trials_)};
}

}  // namespace tallowen
