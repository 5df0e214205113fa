// What the carer's settings change in play: marks on the answers, the question
// before a game is left, the feedback that waits for a press, and the desktop's
// settings screen over the menu.
#include <algorithm>

#include "care_texts.h"
#include "choice_engine.h"
#include "keyboard_nav.h"
#include "platform_utils.h"
#include "senior_helpers.h"
#include "settings_screen.h"

namespace tallowen {

namespace {

// Draws `text` with its centre at (cx, cy).
void centred_text(SDL_Surface* screen, TextSource& texts, TTF_Font* font, std::string_view text, Color color, int cx,
                  int cy) {
    const int w = texts.width(font, text).value_or(0);
    texts.draw(screen, font, text, color, Point{cx - w / 2, cy - TTF_FontHeight(font) / 2});
}

}  // namespace

void ChoiceGame::apply_settings(const Settings& new_settings) {
    const bool was_fullscreen = settings.fullscreen;
    const std::optional<std::filesystem::path> log_dir = settings.log_dir;
    settings = new_settings;
    // The session file's folder is chosen once, at start.
    settings.log_dir = log_dir;
    if (!is_web && display && settings.fullscreen != was_fullscreen && settings.fullscreen != display->fullscreen()) {
        display->toggle_fullscreen();
    }
}

bool ChoiceGame::feedback_waits() const { return state == GameState::FEEDBACK && settings.feedback_waits_for_press(); }

void ChoiceGame::request_exit() {
    if (state != GameState::PLAYING && state != GameState::FEEDBACK) {
        return;
    }
    if (settings.confirm_exit && !exit_question_open) {
        exit_question_open = true;
        exit_question_leave_focused = false;  // the safe answer comes first
        return;
    }
    answer_exit_question(true);
}

void ChoiceGame::answer_exit_question(bool leave) {
    exit_question_open = false;
    exit_question_leave_focused = false;
    if (!leave) {
        return;
    }
    _finish_session("stopped");
    state = GameState::MENU;
}

void ChoiceGame::handle_exit_question_key(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_ESCAPE: answer_exit_question(false); break;
        case SDLK_SPACE:
        case SDLK_RETURN:
            // The page shows the question in the browser, and its own buttons take the choice;
            // the keys there only keep playing.
            answer_exit_question(!is_web && exit_question_leave_focused);
            break;
        case SDLK_LEFT:
        case SDLK_RIGHT:
        case SDLK_UP:
        case SDLK_DOWN:
            if (!is_web) exit_question_leave_focused = !exit_question_leave_focused;
            break;
        default: break;
    }
}

void ChoiceGame::handle_exit_question_press(Point pos) {
    if (exit_stay_button().contains(pos)) {
        answer_exit_question(false);
    } else if (exit_leave_button().contains(pos)) {
        answer_exit_question(true);
    }
}

Rect ChoiceGame::exit_question_panel() const {
    const int w = std::min(900, cfg.SCREEN_WIDTH - 160);
    const int h = 360;
    return Rect{(cfg.SCREEN_WIDTH - w) / 2, (cfg.SCREEN_HEIGHT - h) / 2, w, h};
}

Rect ChoiceGame::exit_stay_button() const {
    const Rect p = exit_question_panel();
    return Rect{p.centerx() - 24 - 300, p.bottom() - 130, 300, 96};
}

Rect ChoiceGame::exit_leave_button() const {
    const Rect p = exit_question_panel();
    return Rect{p.centerx() + 24, p.bottom() - 130, 300, 96};
}

void ChoiceGame::draw_exit_question() {
    if (is_web) {
        // The page draws it, as one of its dialogs with two buttons.
        if (_quilix_overlay_capture) {
            ModalRecord modal;
            modal.modalTitle = std::string(EXIT_QUESTION_TITLE);
            modal.modalBody = std::string(EXIT_QUESTION_BODY);
            modal.primaryAction = "exit-stay";
            modal.primaryLabel = std::string(EXIT_QUESTION_STAY);
            modal.secondaryAction = "exit-leave";
            modal.secondaryLabel = std::string(EXIT_QUESTION_LEAVE);
            _quilix_overlay_capture->modal = std::move(modal);
        }
        return;
    }
    TextSource& texts = ui_renderer->text_cache();
    blend_fill(screen, Rect{0, 0, cfg.SCREEN_WIDTH, cfg.SCREEN_HEIGHT}, COLORS.at("WHITE"), 215);
    const Rect panel = exit_question_panel();
    draw_panel(screen, panel, COLORS.at("WHITE"), COLORS.at("PANEL_BORDER"), 24, 3);
    centred_text(screen, texts, ui_renderer->font_medium.get(), EXIT_QUESTION_TITLE, COLORS.at("BLACK"),
                 panel.centerx(), panel.y + 70);
    centred_text(screen, texts, ui_renderer->font_small.get(), EXIT_QUESTION_BODY, COLORS.at("DARK_GRAY"),
                 panel.centerx(), panel.y + 135);
    draw_button(screen, exit_stay_button(), EXIT_QUESTION_STAY, ui_renderer->font_medium.get(), COLORS.at("SOFT_BLUE"),
                COLORS.at("PANEL_BORDER"), COLORS.at("BLACK"), &texts);
    draw_button(screen, exit_leave_button(), EXIT_QUESTION_LEAVE, ui_renderer->font_medium.get(), COLORS.at("WHITE"),
                COLORS.at("PANEL_BORDER"), COLORS.at("BLACK"), &texts);
    const FocusStyle ring = focus_style(settings.strong_focus);
    draw_rect_focus(screen, exit_question_leave_focused ? exit_leave_button() : exit_stay_button(), ring.color,
                    ring.padding, ring.width);
}

void ChoiceGame::draw_answer_marks(const Trial& trial) {
    const int count = static_cast<int>(option_rects.size());
    if (last_choice_index < 0 || last_choice_index >= count) {
        return;
    }
    auto mark = [&](int index, Color color, std::string_view tag) {
        const Rect r = option_rects[static_cast<std::size_t>(index)];
        outline_rounded_rect(screen, r, 18, 6, color);
        const Rect tag_box{r.right() - 240, r.y, 220, r.height};
        if (is_web) {
            _add_web_content_block(tag_box, tag,
                                   {{"fontSize", cfg.FONT_SIZE_SMALL},
                                    {"fontWeight", 800},
                                    {"color", color_value(COLORS.at("BLACK"))},
                                    {"paddingX", 14},
                                    {"paddingY", 8},
                                    {"lineHeight", 1.15}});
            return;
        }
        TextSource& texts = ui_renderer->text_cache();
        TTF_Font* font = ui_renderer->font_small.get();
        const int w = texts.width(font, tag).value_or(0);
        texts.draw(screen, font, tag, COLORS.at("BLACK"),
                   Point{r.right() - 28 - w, r.centery() - TTF_FontHeight(font) / 2});
    };
    const int right = trial.correct_index;
    if (last_choice_index == right) {
        mark(right, COLORS.at("SUCCESS"), RIGHT_TAG);
        return;
    }
    mark(last_choice_index, COLORS.at("ERROR"), CHOSEN_TAG);
    if (right >= 0 && right < count) {
        mark(right, COLORS.at("SUCCESS"), RIGHT_TAG);
    }
}

void ChoiceGame::open_settings_screen() {
#ifndef TALLOWEN_WEB
    if (is_web || !settings_file || state != GameState::MENU) {
        return;
    }
    settings_screen = std::make_unique<SettingsScreen>(cfg, *settings_file, file_settings, session_logger->log_dir());
#endif
}

void ChoiceGame::close_settings_screen() { settings_screen.reset(); }

void ChoiceGame::handle_settings_screen_event([[maybe_unused]] const SDL_Event& event) {
#ifndef TALLOWEN_WEB
    SettingsInput input;
    switch (event.type) {
        case SDL_KEYDOWN:
            if (event.key.repeat != 0) return;
            input.key = settings_key_of(event.key.keysym.sym);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button != SDL_BUTTON_LEFT) return;
            input.press = get_touch_pos(event, screen);
            break;
        case SDL_FINGERDOWN: input.press = get_touch_pos(event, screen); break;
        default: return;
    }
    if (!input.key && !input.press) {
        return;
    }
    switch (settings_screen->handle(input)) {
        case SettingsScreen::Outcome::Saved:
            file_settings = settings_screen->settings();
            apply_settings(file_settings);
            close_settings_screen();
            break;
        case SettingsScreen::Outcome::Cancelled: close_settings_screen(); break;
        case SettingsScreen::Outcome::None: break;
    }
#endif
}

void ChoiceGame::draw_settings_screen() {
#ifndef TALLOWEN_WEB
    settings_screen->draw(
        screen, {ui_renderer->font_large.get(), ui_renderer->font_medium.get(), ui_renderer->font_small.get()},
        ui_renderer->text_cache(), settings.strong_focus);
#endif
}

}  // namespace tallowen
