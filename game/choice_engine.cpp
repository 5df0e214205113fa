#include "choice_engine.h"

#include <SDL_image.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "image_scale.h"
#include "keyboard_nav.h"
#include "platform_utils.h"
#include "process_guard.h"
#include "senior_helpers.h"

#ifdef TALLOWEN_WEB
#include <emscripten.h>
#endif

namespace tallowen {

namespace {

// The rows of a rounded panel that its fill paints solid from edge to edge
// (all but the corner rows), or nothing when the panel is too flat to have any.
std::optional<SDL_Rect> solid_band(Rect r, int radius) {
    if (r.width <= 0 || r.height <= 0) {
        return std::nullopt;
    }
    const int rr = std::clamp(radius, 0, std::min(r.width, r.height) / 2);
    if (r.height - 2 * rr <= 0) {
        return std::nullopt;
    }
    return SDL_Rect{r.x, r.y + rr, r.width, r.height - 2 * rr};
}

// Where this frame's play screen paints a solid panel (the question board, the
// option panels) before anything else of the frame lands there to stay. Every
// drawing step works pixel by pixel, so whatever the clear would have put
// there is painted over unseen, and the clear can leave those areas out.
std::vector<SDL_Rect> solid_panels(const ChoiceGame& game) {
    std::vector<SDL_Rect> out;
    if ((game.state != GameState::PLAYING && game.state != GameState::FEEDBACK) || game.level_study_active() ||
        game.level_manager->get_current_trial() == nullptr) {
        return out;
    }
    if (auto band = solid_band(game.board_rect, 24)) {
        out.push_back(*band);
    }
    if (!game.study_phase) {
        for (const Rect& r : game.option_rects) {
            if (auto band = solid_band(r, 18)) {
                out.push_back(*band);
            }
        }
    }
    return out;
}

GameTraits engine_default_traits() {
    return {std::string(ChoiceGame::CAPTION), std::string(ChoiceGame::SESSION_NAME), ChoiceGame::OPTION_COLUMNS};
}

std::optional<FocusKey> focus_key_of(SDL_Keycode sym) {
    switch (sym) {
        case SDLK_LEFT: return FocusKey::Left;
        case SDLK_RIGHT: return FocusKey::Right;
        case SDLK_UP: return FocusKey::Up;
        case SDLK_DOWN: return FocusKey::Down;
        default: return std::nullopt;
    }
}

std::filesystem::path engine_log_dir(const EngineOptions& options, bool web) {
    if (options.log_dir) {
        return *options.log_dir;
    }
    if (web) {
        return "/session_logs";
    }
    return default_log_dir(running_installed());
}

void announce_sessions_written() {
#ifdef TALLOWEN_WEB
    // The page copies the browser-side file system to persistent storage.
    // JavaScript inside: kept out of the formatter
    // clang-format off
    EM_ASM({
        try {
            if (typeof Module.tallowenSessionsWritten === 'function') Module.tallowenSessionsWritten();
        } catch (e) {
        }
    });
    // clang-format on
#endif
}

}  // namespace

ChoiceGame::ChoiceGame(EngineOptions options) : ChoiceGame(engine_default_traits(), std::move(options)) {}

ChoiceGame::ChoiceGame(GameTraits game_traits, EngineOptions options)
    : traits(std::move(game_traits)),
      cfg(options.config ? *options.config : config()),
      is_web(options.web.value_or(IS_WEB_PLATFORM)),
      feedback_color(COLORS.at("SUCCESS")) {
    setup_sdl_environment();
    // One touch is one press: SDL would otherwise also report it as a mouse click.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The frame is a software surface; letting SDL put it on screen through a
    // software OpenGL renderer costs whole cores on machines without a GPU.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
#ifdef TALLOWEN_WEB
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
#endif
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        throw std::runtime_error(std::string("SDL cannot start: ") + SDL_GetError());
    }
    display = std::make_unique<Display>(cfg.SCREEN_WIDTH, cfg.SCREEN_HEIGHT, traits.caption, !is_web);
    screen = display->screen();
    clock = FrameClock();

    if (options.make_level_manager) {
        level_manager = options.make_level_manager();
    } else {
        level_manager = std::make_unique<LevelManager>();
    }
    ui_renderer = std::make_unique<UIRenderer>(screen, language_manager, cfg);
    session_logger = std::make_unique<SessionLogger>(traits.session_name, engine_log_dir(options, is_web));
    session_active = false;
    _web_content_blocks.clear();

    update_step = [this] { base_update(); };
    draw_step = [this] { base_draw(); };
}

ChoiceGame::~ChoiceGame() = default;

void ChoiceGame::shutdown_sdl() {
    if (TTF_WasInit() != 0) {
        TTF_Quit();
    }
    IMG_Quit();
    SDL_Quit();
}

// --- frame -------------------------------------------------------------------

bool ChoiceGame::handle_events() {
    std::vector<SDL_Event> events;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        display->to_logical(event);
        events.push_back(event);
    }
    if (quit_signal() != 0) {
        // A quit signal ends the game as closing its window does.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        events.push_back(quit);
    }
    return handle_event_batch(events);
}

bool ChoiceGame::handle_event_batch(std::span<const SDL_Event> events) {
    for (const SDL_Event& event : events) {
        switch (event.type) {
            case SDL_QUIT: _finish_session("stopped"); return false;
            case SDL_KEYDOWN:
                // A held key repeats in SDL; a press counts once.
                if (event.key.repeat == 0) {
                    handle_key(event.key);
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                if (event.button.button == SDL_BUTTON_LEFT) {
                    if (auto pos = get_touch_pos(event, screen)) {
                        _pointer_pressed(*pos);
                    }
                }
                break;
            case SDL_FINGERDOWN:
                if (auto pos = get_touch_pos(event, screen)) {
                    _pointer_pressed(*pos);
                }
                break;
            case SDL_MOUSEWHEEL:
                if (state == GameState::LICENSE) {
                    long long amount = event.wheel.y;
                    if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                        amount = -amount;
                    }
                    long long offset = static_cast<long long>(license_scroll_offset) - amount;
                    license_scroll_offset = static_cast<int>(std::clamp<long long>(offset, 0, INT_MAX));
                }
                break;
            default: break;
        }
    }
    return true;
}

void ChoiceGame::handle_key(const SDL_KeyboardEvent& key) {
    const SDL_Keycode sym = key.keysym.sym;
    if (!is_web) {
        // Fullscreen belongs to the window alone and never reaches the game.
        bool alt_return = sym == SDLK_RETURN && (key.keysym.mod & KMOD_ALT) != 0;
        if (sym == SDLK_F11 || alt_return) {
            display->toggle_fullscreen();
            return;
        }
    }
    if (sym == SDLK_i) {
        if (state == GameState::MENU) {
            state = GameState::LICENSE;
        }
        return;
    }
    if (sym == SDLK_ESCAPE) {
        if (state == GameState::LICENSE) {
            state = GameState::MENU;
        } else if (state == GameState::PLAYING || state == GameState::FEEDBACK) {
            _finish_session("stopped");
            state = GameState::MENU;
        }
        return;
    }
    if (auto focus_key = focus_key_of(sym)) {
        if (state == GameState::PLAYING && !level_study_active() && !study_phase) {
            keyboard_focus_index = move_rect_focus(option_rects, keyboard_focus_index, *focus_key);
        }
        return;
    }
    if (sym == SDLK_SPACE || sym == SDLK_RETURN) {
        switch (state) {
            case GameState::MENU: _start_new_game(); break;
            case GameState::PLAYING:
                if (level_study_active()) {
                    _advance_study();
                } else if (study_phase) {
                    study_phase = false;
                } else {
                    _handle_choice(keyboard_focus_index);
                }
                break;
            case GameState::LEVEL_COMPLETE: _go_next_level(); break;
            case GameState::GAME_COMPLETE: state = GameState::MENU; break;
            case GameState::FEEDBACK:
            case GameState::LICENSE: break;
        }
    }
}

void ChoiceGame::update() { update_step(); }
void ChoiceGame::draw() { draw_step(); }

void ChoiceGame::base_update() {
    if (feedback_timer > 0) {
        --feedback_timer;
        if (feedback_timer == 0 && state == GameState::FEEDBACK) {
            _advance_after_feedback();
        }
    }
}

bool ChoiceGame::run_frame() {
    bool running = handle_events();
    update();
    draw();
    clock.tick(FPS);
    return running;
}

void ChoiceGame::run() {
    bool running = true;
    while (running) {
        running = run_frame();
    }
    shutdown_sdl();
}

// --- game flow ---------------------------------------------------------------

bool ChoiceGame::level_study_active() const {
    return !study_screens.empty() && study_index < static_cast<int>(study_screens.size());
}

int ChoiceGame::feedback_duration() const { return is_web ? std::min(FEEDBACK_DURATION, FPS) : FEEDBACK_DURATION; }

void ChoiceGame::start_level(int level_index) {
    _ensure_session_started();
    level_manager->start_level(level_index);
    const std::vector<StudyScreen>* screens = level_manager->study_screens();
    study_screens = screens != nullptr ? *screens : std::vector<StudyScreen>{};
    study_index = 0;
    _prepare_trial();
}

void ChoiceGame::_start_new_game() {
    total_score = 0;
    total_trials = 0;
    start_level(0);
}

void ChoiceGame::_go_next_level() {
    level_manager->next_level();
    start_level(level_manager->current_level());
}

void ChoiceGame::_prepare_trial() {
    const Trial* trial = level_manager->get_current_trial();
    _layout(trial != nullptr ? static_cast<int>(trial->options.size()) : 0);
    keyboard_focus_index = 0;
    pending_advance = false;
    study_phase = trial != nullptr && !trial->study_text.empty();
    state = GameState::PLAYING;
}

void ChoiceGame::_layout(int option_count) {
    const int W = cfg.SCREEN_WIDTH;
    const int H = cfg.SCREEN_HEIGHT;
    const int board_width = std::min(1120, W - 80);
    const int board_x = (W - board_width) / 2;
    board_rect = Rect{board_x, 130, board_width, 280};
    prompt_rect = board_rect.inflate(-56, -56);

    const int columns = std::max(1, traits.option_columns);
    const int rows = std::max(1, (option_count + columns - 1) / columns);
    const int top = 410 + 26;

    auto build = [&](int gap, int button_height) {
        const int button_width = (board_width - gap * (columns - 1)) / columns;
        option_rects.clear();
        for (int i = 0; i < option_count; ++i) {
            const int row = i / columns;
            const int column = i % columns;
            option_rects.push_back(Rect{board_x + column * (button_width + gap), top + row * (button_height + gap),
                                        button_width, button_height});
        }
    };

    const int gap = 24;
    const int available = H - 410 - 64;
    const int raw = static_cast<int>(std::trunc(static_cast<double>(available - gap * (rows - 1)) / rows));
    build(gap, std::max(88, std::min(126, raw)));

    // Options never leave the screen: when the roomy layout runs past the bottom
    // edge, the buttons close up and shrink until every one of them is visible.
    if (!option_rects.empty() && option_rects.back().bottom() > H) {
        const int tight_gap = 12;
        const int tight =
            static_cast<int>(std::trunc(static_cast<double>(H - 24 - top - tight_gap * (rows - 1)) / rows));
        build(tight_gap, std::max(48, tight));
    }
}

void ChoiceGame::_advance_study() { ++study_index; }

void ChoiceGame::_handle_choice(int option_index) {
    if (state != GameState::PLAYING || study_phase || level_study_active()) {
        return;
    }
    if (option_index < 0 || option_index >= static_cast<int>(option_rects.size())) {
        return;
    }
    const bool is_correct = level_manager->check_answer(option_index);
    ++total_trials;
    if (is_correct) {
        ++total_score;
        session_logger->increment("correct_actions", 1);
        _set_feedback("correct", COLORS.at("SUCCESS"));
    } else {
        session_logger->increment("wrong_actions", 1);
        _set_feedback("wrong", COLORS.at("ERROR"));
    }
    session_logger->set_metric("score", total_score);
    pending_advance = true;
    state = GameState::FEEDBACK;
}

void ChoiceGame::_set_feedback(std::string_view message_key, Color color) {
    feedback_text = language_manager.get_text(message_key);
    feedback_color = color;
    feedback_timer = feedback_duration();
}

void ChoiceGame::_advance_after_feedback() {
    if (!pending_advance) {
        state = GameState::PLAYING;
        return;
    }
    if (level_manager->next_trial()) {
        _prepare_trial();
        return;
    }
    const LevelInfo info = level_manager->get_level_info();
    summary_lines = {"이번 단계 점수 " + std::to_string(info.score) + " / " + std::to_string(info.total_questions)};
    if (level_manager->is_last_level()) {
        state = GameState::GAME_COMPLETE;
        _finish_session("completed");
    } else {
        state = GameState::LEVEL_COMPLETE;
    }
}

void ChoiceGame::_pointer_pressed(Point pointer_pos) {
    switch (state) {
        case GameState::MENU: _start_new_game(); break;
        case GameState::PLAYING:
            if (level_study_active()) {
                _advance_study();
            } else if (study_phase) {
                study_phase = false;
            } else {
                for (std::size_t i = 0; i < option_rects.size(); ++i) {
                    if (option_rects[i].contains(pointer_pos)) {
                        _handle_choice(static_cast<int>(i));
                        break;
                    }
                }
            }
            break;
        case GameState::LEVEL_COMPLETE: _go_next_level(); break;
        case GameState::GAME_COMPLETE:
        case GameState::LICENSE: state = GameState::MENU; break;
        case GameState::FEEDBACK: break;
    }
}

void ChoiceGame::_ensure_session_started() {
    if (!session_active) {
        session_logger->start(language_manager.get_current_language());
        session_active = true;
    }
}

void ChoiceGame::_finish_session(std::string_view status) {
    if (session_active) {
        session_logger->finish(status);
        session_active = false;
        if (is_web) {
            announce_sessions_written();
        }
    }
}

// --- play screen -------------------------------------------------------------

void ChoiceGame::base_draw() {
    _reset_web_content_blocks();
    const Uint32 background =
        SDL_MapRGB(screen->format, COLORS.at("BACKGROUND").r, COLORS.at("BACKGROUND").g, COLORS.at("BACKGROUND").b);
    const bool summary = state == GameState::LEVEL_COMPLETE || state == GameState::GAME_COMPLETE;
    if (summary && ui_renderer->shortcuts.no_clear_under_layers && ui_renderer->layer_covers_screen()) {
        // The summary's layer paints every pixel from the background: the clear would be painted over unseen.
        ui_renderer->screen_to_clear(background);
    } else {
        const std::vector<SDL_Rect> panels =
            ui_renderer->shortcuts.clear_around_panels ? solid_panels(*this) : std::vector<SDL_Rect>{};
        fill_pixels_around(screen, background, panels);
        if (panels.empty()) {
            ui_renderer->screen_cleared();
        }
    }
    switch (state) {
        case GameState::MENU: ui_renderer->draw_menu(); break;
        case GameState::PLAYING:
        case GameState::FEEDBACK:
            _draw_gameplay();
            if (feedback_timer > 0) {
                ui_renderer->draw_feedback(feedback_text, feedback_color);
            }
            break;
        case GameState::LEVEL_COMPLETE: ui_renderer->draw_level_complete(summary_lines, false); break;
        case GameState::GAME_COMPLETE:
            ui_renderer->draw_game_complete(
                {"전체 점수 " + std::to_string(total_score) + " / " + std::to_string(total_trials)});
            break;
        case GameState::LICENSE: ui_renderer->draw_license(license_scroll_offset); break;
    }
    ui_renderer->finish_frame();
    display->present(COLORS.at("BACKGROUND"));
}

void ChoiceGame::_draw_gameplay() {
    if (level_study_active()) {
        _draw_study_screen();
        return;
    }
    const Trial* trial = level_manager->get_current_trial();
    if (trial == nullptr) {
        return;
    }
    const LevelInfo info = level_manager->get_level_info();
    const auto& t = language_manager;
    ui_renderer->draw_top_bar(
        {t.get_text("level") + " " + std::to_string(info.level),
         t.get_text("question") + " " + std::to_string(info.question) + " / " + std::to_string(info.total_questions)},
        study_phase ? t.get_text("study_now") : t.get_text("pick_answer"),
        Lines{t.get_text("score") + " " + std::to_string(info.score)});

    draw_panel(screen, board_rect, COLORS.at("WHITE"), COLORS.at("PANEL_BORDER"), 24, 2);

    TTF_Font* medium = ui_renderer->font_medium.get();
    TTF_Font* small = ui_renderer->font_small.get();
    if (!trial->image.empty()) {
        SDL_Surface* icon = load_icon(trial->image, std::min(300, board_rect.height - 24));
        if (icon != nullptr) {
            Rect r = rect_centered_at(icon->w, icon->h, board_rect.centerx(), board_rect.centery());
            SDL_Rect dst{r.x, r.y, r.width, r.height};
            SDL_BlitSurface(icon, nullptr, screen, &dst);
        } else if (!is_web) {
            draw_wrapped_text(screen, trial->prompt, medium, COLORS.at("BLACK"), prompt_rect, 8, TextAlign::Center,
                              &ui_renderer->text_cache());
        }
    } else {
        _draw_center_text(prompt_rect, trial->prompt, medium, cfg.FONT_SIZE_MEDIUM, 800);
    }

    if (study_phase) {
        Rect panel{board_rect.x, board_rect.bottom() + 26, board_rect.width,
                   static_cast<int>(cfg.FONT_SIZE_MEDIUM * 2.2)};
        draw_panel(screen, panel, COLORS.at("SOFT_BLUE"), COLORS.at("PANEL_BORDER"), 18, 2);
        _draw_center_text(panel, trial->study_text, medium, cfg.FONT_SIZE_MEDIUM, 800);
        Rect hint{board_rect.x, panel.bottom() + 18, board_rect.width, static_cast<int>(cfg.FONT_SIZE_SMALL * 1.8)};
        _draw_center_text(hint, t.get_text("study_continue"), small, cfg.FONT_SIZE_SMALL, 700);
        return;
    }

    const bool tiles = trial->option_images && !trial->option_images->empty();
    for (std::size_t i = 0; i < option_rects.size(); ++i) {
        const Rect& r = option_rects[i];
        if (tiles) {
            draw_panel(screen, r, COLORS.at("WHITE"), COLORS.at("PANEL_BORDER"), 18, 3);
            if (i < trial->option_images->size()) {
                SDL_Surface* icon = load_icon((*trial->option_images)[i], std::min(r.width, r.height) - 16);
                if (icon != nullptr) {
                    Rect ir = rect_centered_at(icon->w, icon->h, r.centerx(), r.centery());
                    SDL_Rect dst{ir.x, ir.y, ir.width, ir.height};
                    SDL_BlitSurface(icon, nullptr, screen, &dst);
                }
            }
        } else {
            const std::string& label = i < trial->options.size() ? trial->options[i] : std::string();
            draw_button(screen, r, is_web ? std::string_view() : std::string_view(label), medium, COLORS.at("WHITE"),
                        COLORS.at("PANEL_BORDER"), COLORS.at("BLACK"), &ui_renderer->text_cache());
            if (is_web) {
                _add_web_content_block(r, label,
                                       {{"fontSize", cfg.FONT_SIZE_MEDIUM},
                                        {"fontWeight", 800},
                                        {"color", color_value(COLORS.at("BLACK"))},
                                        {"paddingX", 14},
                                        {"paddingY", 8},
                                        {"lineHeight", 1.15}});
            }
        }
    }

    if (!option_rects.empty()) {
        const int index = std::clamp(keyboard_focus_index, 0, static_cast<int>(option_rects.size()) - 1);
        auto accent = COLORS.find("ACCENT");
        Color ring = accent != COLORS.end() ? accent->second : Color{59, 130, 246};
        draw_rect_focus(screen, option_rects[static_cast<std::size_t>(index)], ring);
    }
}

TTF_Font* ChoiceGame::study_line_font(int size) {
    auto it = study_fonts_.find(size);
    if (it == study_fonts_.end()) {
        it = study_fonts_.emplace(size, load_ui_font(size)).first;
    }
    return it->second.get();
}

void ChoiceGame::_draw_study_screen() {
    const int M = cfg.FONT_SIZE_MEDIUM;
    const int S = cfg.FONT_SIZE_SMALL;
    const StudyScreen& record = study_screens.at(static_cast<std::size_t>(study_index));
    const LevelInfo info = level_manager->get_level_info();
    const auto& t = language_manager;
    const int text_line = static_cast<int>(M * 1.6);
    const int small_line = static_cast<int>(S * 1.8);

    ui_renderer->draw_top_bar({t.get_text("level") + " " + std::to_string(info.level)}, t.get_text("study_now"),
                              Lines{std::to_string(study_index + 1) + " / " + std::to_string(study_screens.size())});

    const int H = cfg.SCREEN_HEIGHT;
    Rect study_board{board_rect.x, board_rect.y, board_rect.width, H - board_rect.y - 110};
    draw_panel(screen, study_board, COLORS.at("WHITE"), COLORS.at("PANEL_BORDER"), 24, 2);

    SDL_Surface* icon = record.image.empty() ? nullptr : load_icon(record.image, 260);
    const int line_count = static_cast<int>(record.lines.size());

    int used = 52;
    if (!record.title.empty()) used += text_line;
    if (icon != nullptr) used += icon->h + 14;
    const int room = study_board.height - used;
    int line_size = M;
    int line_step = text_line + 4;
    if (line_count > 0 && line_step * line_count > room) {
        // Floor division, as room can be negative when an icon fills the board.
        int share = room >= 0 ? room / line_count : -((-room + line_count - 1) / line_count);
        line_step = std::max(static_cast<int>(S * 1.25), share);
        line_size = std::max(S, static_cast<int>(line_step / 1.5));
    }
    TTF_Font* line_font = study_line_font(line_size);

    int y = study_board.y + 26;
    if (!record.title.empty()) {
        Rect title_box{study_board.x + 24, y, study_board.width - 48, text_line};
        _draw_center_text(title_box, record.title, ui_renderer->font_medium.get(), M, 800);
        y = title_box.bottom() + 10;
    }
    if (icon != nullptr) {
        Rect r = rect_midtop_at(icon->w, icon->h, study_board.centerx(), y);
        SDL_Rect dst{r.x, r.y, r.width, r.height};
        SDL_BlitSurface(icon, nullptr, screen, &dst);
        y = r.bottom() + 14;
    }
    for (const auto& line : record.lines) {
        Rect line_box{study_board.x + 30, y, study_board.width - 60, line_step};
        _draw_center_text(line_box, line, line_font, line_size, 800);
        y += line_step;
    }
    Rect hint{study_board.x, study_board.bottom() + 16, study_board.width, small_line};
    _draw_center_text(hint, t.get_text("study_continue"), ui_renderer->font_small.get(), S, 700);
}

void ChoiceGame::_draw_center_text(Rect rect, const std::string& text, TTF_Font* font, int font_size, int weight) {
    if (!is_web) {
        draw_wrapped_text(screen, text, font, COLORS.at("BLACK"), rect, 8, TextAlign::Center,
                          &ui_renderer->text_cache());
        return;
    }
    _add_web_content_block(rect, text,
                           {{"fontSize", font_size},
                            {"fontWeight", weight},
                            {"color", color_value(COLORS.at("BLACK"))},
                            {"paddingX", 16},
                            {"paddingY", 10},
                            {"lineHeight", 1.25}});
}

JsonValue ChoiceGame::color_value(Color c) { return JsonArray{int{c.r}, int{c.g}, int{c.b}}; }

JsonValue ChoiceGame::_css_color(const JsonValue& value) {
    if (!value.is_array()) {
        return value;
    }
    const JsonArray& parts = value.as_array();
    if (parts.size() < 3 ||
        !std::all_of(parts.begin(), parts.begin() + 3, [](const JsonValue& v) { return v.is_number(); })) {
        return value;
    }
    static const char hex[] = "0123456789abcdef";
    std::string text = "#";
    for (int i = 0; i < 3; ++i) {
        int n = static_cast<int>(std::clamp(parts[static_cast<std::size_t>(i)].as_number(), 0.0, 255.0));
        text.push_back(hex[(n >> 4) & 0xF]);
        text.push_back(hex[n & 0xF]);
    }
    return text;
}

void ChoiceGame::_reset_web_content_blocks() { _web_content_blocks.clear(); }

void ChoiceGame::_add_web_content_block(Rect rect, std::string_view text, const JsonObject& style) {
    if (!is_web || text.empty()) {
        return;
    }
    JsonObject block{{"x", rect.x}, {"y", rect.y}, {"w", rect.width}, {"h", rect.height}, {"text", text}};
    for (const auto& [key, value] : style) {
        if (key == "color" || key == "bgColor" || key == "borderColor") {
            block.emplace_back(key, _css_color(value));
        } else {
            block.emplace_back(key, value);
        }
    }
    _web_content_blocks.emplace_back(std::move(block));
}

JsonArray ChoiceGame::_build_web_content_blocks() const { return _web_content_blocks; }

// --- icons -------------------------------------------------------------------

namespace {

struct IconCache {
    std::map<std::pair<std::string, int>, SurfacePtr> entries;
    std::size_t loads = 0;
};

IconCache& icon_cache() {
    static IconCache cache;  // one table for the whole program, never emptied
    return cache;
}

}  // namespace

SDL_Surface* load_icon(const std::string& file_name, int max_size) {
    IconCache& cache = icon_cache();
    auto key = std::make_pair(file_name, max_size);
    if (auto it = cache.entries.find(key); it != cache.entries.end()) {
        return it->second.get();
    }
    ++cache.loads;
    SurfacePtr image;
    std::filesystem::path path = get_resource_path("assets/icons/" + file_name);
    if (SurfacePtr loaded{IMG_Load(path.string().c_str())}) {
        image.reset(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    }
    if (image && image->w > 0 && image->h > 0) {
        const double scale =
            std::min({static_cast<double>(max_size) / image->w, static_cast<double>(max_size) / image->h, 1.0});
        if (scale < 1.0) {
            const int w = std::max(1, static_cast<int>(image->w * scale));
            const int h = std::max(1, static_cast<int>(image->h * scale));
            SurfacePtr scaled = scale_smooth(image.get(), w, h);
            image = std::move(scaled);
        }
    } else {
        image.reset();
    }
    SDL_Surface* raw = image.get();
    cache.entries.emplace(std::move(key), std::move(image));
    return raw;
}

std::size_t icon_loads() { return icon_cache().loads; }

}  // namespace tallowen
