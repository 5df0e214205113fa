#include "choice_engine.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "keyboard_nav.h"
#include "platform_utils.h"
#include "play_screen.h"
#include "text_sink.h"
#include "web_dom_overlay.h"

#ifdef TALLOWEN_WEB
#include <emscripten.h>
#endif

namespace tallowen {

namespace {

// The question board: centred, at most 1120 pixels wide, below the top bar.
constexpr int kBoardMaxWidth = 1120;
constexpr int kBoardMargin = 40;
constexpr int kBoardTop = 130;
constexpr int kBoardHeight = 280;
constexpr int kBoardBottom = kBoardTop + kBoardHeight;
constexpr int kPromptInset = 56;
// Between the board and the first option.
constexpr int kOptionsGap = 26;

GameTraits engine_default_traits() {
    return {std::string(ChoiceGame::CAPTION), std::string(ChoiceGame::SESSION_NAME), ChoiceGame::OPTION_COLUMNS};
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

// A page action's session close: the page's buttons never fail the frame.
void finish_quietly(ChoiceGame& game, std::string_view status) {
    try {
        game._finish_session(status);
    } catch (...) {
    }
}

// True only when the game has a level manager and it reports its last level.
bool safe_is_last(const LevelContract* levels) {
    if (levels == nullptr) {
        return false;
    }
    try {
        return levels->is_last_level();
    } catch (...) {
        return false;
    }
}

}  // namespace

ChoiceGame::ChoiceGame(EngineOptions options) : ChoiceGame(engine_default_traits(), std::move(options)) {}

ChoiceGame::ChoiceGame(GameTraits game_traits, EngineOptions options)
    : traits(std::move(game_traits)),
      cfg(options.config ? *options.config : config()),
      is_web(options.web.value_or(IS_WEB_PLATFORM)),
      feedback_color(COLORS.at("SUCCESS")) {
    start_sdl();
    display = std::make_unique<Display>(cfg.SCREEN_WIDTH, cfg.SCREEN_HEIGHT, traits.caption, !is_web);
    screen = display->screen();
    clock = FrameClock();

    if (options.make_level_manager) {
        level_manager = options.make_level_manager();
    } else {
        level_manager = std::make_unique<LevelManager>();
    }
    ui_renderer = std::make_unique<UIRenderer>(screen, language_manager, cfg);
    // The page lays out the play screen's texts itself; the desktop draws them.
    text_sink_ = is_web ? make_page_text_sink(screen, &ui_renderer->text_cache())
                        : make_native_text_sink(screen, &ui_renderer->text_cache());
    play_screen_ = std::make_unique<PlayScreen>(screen, *ui_renderer, language_manager, cfg, *text_sink_);
    session_logger = std::make_unique<SessionLogger>(traits.session_name, engine_log_dir(options, is_web),
                                                     options.session_clock.value_or(Clock{}));
    session_active = false;
}

ChoiceGame::~ChoiceGame() = default;

void ChoiceGame::install_overlay(std::unique_ptr<WebDomOverlay> overlay) {
    overlay_ = std::move(overlay);
    if (overlay_) {
        overlay_->take_over_screens(*ui_renderer);
    }
}

// --- frame -------------------------------------------------------------------

bool ChoiceGame::handle_events() {
    std::vector<SDL_Event> events;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        display->to_logical(event);
        events.push_back(event);
    }
    return handle_event_batch(events);
}

bool ChoiceGame::handle_event_batch(std::span<const SDL_Event> events) {
    for (const SDL_Event& event : events) {
        if (std::optional<Input> input = input_from_event(event, screen, is_web)) {
            apply(*input);
            if (input->kind == InputKind::Close) {
                return false;
            }
        }
    }
    return true;
}

void ChoiceGame::update() {
    if (overlay_) {
        overlay_->take_page_action(*this);
    }
    apply(Input::of(InputKind::Tick));
}

void ChoiceGame::draw() {
    if (!drawing_) {
        return;
    }
    if (overlay_) {
        overlay_->begin_frame();
    }
    draw_frame();
    if (overlay_) {
        overlay_->end_frame(*this);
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
}

// --- the transition function -------------------------------------------------

bool ChoiceGame::apply(const Input& input) {
    switch (input.kind) {
        case InputKind::Tick:
            if (feedback_timer > 0) {
                --feedback_timer;
                if (feedback_timer == 0 && state == GameState::FEEDBACK) {
                    advance_after_feedback();
                    return true;
                }
            }
            return false;

        case InputKind::Close: _finish_session("stopped"); return true;

        case InputKind::Fullscreen: display->toggle_fullscreen(); return true;

        case InputKind::Guide:
            if (state != GameState::MENU) {
                return false;
            }
            state = GameState::LICENSE;
            return true;

        case InputKind::Back:
            if (state == GameState::LICENSE) {
                state = GameState::MENU;
                return true;
            }
            if (state == GameState::PLAYING || state == GameState::FEEDBACK) {
                _finish_session("stopped");
                state = GameState::MENU;
                return true;
            }
            return false;

        case InputKind::Move:
            if (state != GameState::PLAYING || level_study_active() || study_phase) {
                return false;
            }
            keyboard_focus_index = move_rect_focus(option_rects, keyboard_focus_index, input.direction);
            return true;

        case InputKind::Scroll: {
            if (state != GameState::LICENSE) {
                return false;
            }
            const long long offset = static_cast<long long>(license_scroll_offset) + input.steps;
            license_scroll_offset = static_cast<int>(std::clamp<long long>(offset, 0, INT_MAX));
            return true;
        }

        case InputKind::Confirm:
            // The guide is left by Esc or a press, never by the key that may have scrolled it.
            return state != GameState::LICENSE && confirm(keyboard_focus_index);

        case InputKind::Press: {
            if (state == GameState::LICENSE) {
                state = GameState::MENU;
                return true;
            }
            std::optional<int> hit;
            for (std::size_t i = 0; i < option_rects.size(); ++i) {
                if (option_rects[i].contains(input.point)) {
                    hit = static_cast<int>(i);
                    break;
                }
            }
            return confirm(hit);
        }

        case InputKind::Answer: {
            if (state != GameState::PLAYING || study_phase || level_study_active()) {
                return false;
            }
            if (input.option < 0 || input.option >= static_cast<int>(option_rects.size())) {
                return false;
            }
            const bool is_correct = level_manager->check_answer(input.option);
            ++total_trials;
            if (is_correct) {
                ++total_score;
                session_logger->increment("correct_actions", 1);
                set_feedback("correct", COLORS.at("SUCCESS"));
            } else {
                session_logger->increment("wrong_actions", 1);
                set_feedback("wrong", COLORS.at("ERROR"));
            }
            session_logger->set_metric("score", total_score);
            pending_advance = true;
            state = GameState::FEEDBACK;
            return true;
        }

        case InputKind::PageStart:
            if (state != GameState::MENU) {
                return false;
            }
            // The page's start begins from a clean slate, old toast and guide position included.
            total_score = 0;
            total_trials = 0;
            license_scroll_offset = 0;
            summary_lines.clear();
            feedback_text.clear();
            feedback_timer = 0;
            start_level(0);
            state = GameState::PLAYING;
            return true;

        case InputKind::PageNext:
            if (state != GameState::LEVEL_COMPLETE) {
                return false;
            }
            if (!level_manager) {
                return true;
            }
            if (safe_is_last(level_manager.get())) {
                state = GameState::GAME_COMPLETE;
                finish_quietly(*this, "completed");
                return true;
            }
            go_next_level();
            state = GameState::PLAYING;
            return true;

        case InputKind::PageMenu:
            if (state != GameState::LEVEL_COMPLETE && state != GameState::GAME_COMPLETE &&
                state != GameState::LICENSE) {
                return false;
            }
            if (state != GameState::GAME_COMPLETE) {
                finish_quietly(*this, "stopped");
            }
            license_scroll_offset = 0;
            feedback_text.clear();
            feedback_timer = 0;
            summary_lines.clear();
            state = GameState::MENU;
            return true;
    }
    return false;
}

bool ChoiceGame::confirm(std::optional<int> option) {
    switch (state) {
        case GameState::MENU:
            start_new_game();
            state = GameState::PLAYING;
            return true;
        case GameState::PLAYING:
            if (level_study_active()) {
                ++study_index;
                return true;
            }
            if (study_phase) {
                study_phase = false;
                return true;
            }
            return option && apply(Input::answer(*option));
        case GameState::LEVEL_COMPLETE:
            go_next_level();
            state = GameState::PLAYING;
            return true;
        case GameState::GAME_COMPLETE: state = GameState::MENU; return true;
        case GameState::FEEDBACK:
        case GameState::LICENSE: return false;
    }
    return false;
}

void ChoiceGame::advance_after_feedback() {
    if (!pending_advance) {
        state = GameState::PLAYING;
        return;
    }
    if (level_manager->next_trial()) {
        prepare_trial();
        state = GameState::PLAYING;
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

// --- game flow ---------------------------------------------------------------

bool ChoiceGame::level_study_active() const {
    return !study_screens.empty() && study_index < static_cast<int>(study_screens.size());
}

int ChoiceGame::feedback_duration() const { return is_web ? std::min(FEEDBACK_DURATION, FPS) : FEEDBACK_DURATION; }

void ChoiceGame::start_level(int level_index) {
    ensure_session_started();
    level_manager->start_level(level_index);
    const std::vector<StudyScreen>* screens = level_manager->study_screens();
    study_screens = screens != nullptr ? *screens : std::vector<StudyScreen>{};
    study_index = 0;
    prepare_trial();
}

void ChoiceGame::start_new_game() {
    total_score = 0;
    total_trials = 0;
    start_level(0);
}

void ChoiceGame::go_next_level() {
    level_manager->next_level();
    start_level(level_manager->current_level());
}

void ChoiceGame::prepare_trial() {
    const Trial* trial = level_manager->get_current_trial();
    _layout(trial != nullptr ? static_cast<int>(trial->options.size()) : 0);
    keyboard_focus_index = 0;
    pending_advance = false;
    study_phase = trial != nullptr && !trial->study_text.empty();
}

void ChoiceGame::_layout(int option_count) {
    const int W = cfg.SCREEN_WIDTH;
    const int H = cfg.SCREEN_HEIGHT;
    const int board_width = std::min(kBoardMaxWidth, W - 2 * kBoardMargin);
    const int board_x = (W - board_width) / 2;
    board_rect = Rect{board_x, kBoardTop, board_width, kBoardHeight};
    prompt_rect = board_rect.inflate(-kPromptInset, -kPromptInset);

    const int columns = std::max(1, traits.option_columns);
    const int rows = std::max(1, (option_count + columns - 1) / columns);
    const int top = kBoardBottom + kOptionsGap;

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
    const int available = H - kBoardBottom - 64;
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

void ChoiceGame::set_feedback(std::string_view message_key, Color color) {
    feedback_text = language_manager.get_text(message_key);
    feedback_color = color;
    feedback_timer = feedback_duration();
}

void ChoiceGame::ensure_session_started() {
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

// --- drawing -----------------------------------------------------------------

const JsonArray& ChoiceGame::content_blocks() const { return text_sink_->blocks(); }

TextSink& ChoiceGame::text_sink() { return *text_sink_; }

void ChoiceGame::draw_frame() {
    text_sink_->begin_frame();
    const Color bg = COLORS.at("BACKGROUND");
    const Uint32 background = SDL_MapRGB(screen->format, bg.r, bg.g, bg.b);
    const bool summary = state == GameState::LEVEL_COMPLETE || state == GameState::GAME_COMPLETE;
    if (summary && ui_renderer->shortcuts.no_clear_under_layers && ui_renderer->layer_covers_screen()) {
        // The summary's layer paints every pixel from the background: the clear would be painted over unseen.
        ui_renderer->screen_to_clear(background);
    } else {
        const std::vector<SDL_Rect> panels =
            ui_renderer->shortcuts.clear_around_panels ? PlayScreen::solid_panels(*this) : std::vector<SDL_Rect>{};
        fill_pixels_around(screen, background, panels);
        if (panels.empty()) {
            ui_renderer->screen_cleared();
        }
    }
    switch (state) {
        case GameState::MENU: ui_renderer->draw_menu(); break;
        case GameState::PLAYING:
        case GameState::FEEDBACK:
            play_screen_->draw(*this);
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
    display->present(bg);
}

}  // namespace tallowen
