#include "engine/choice_engine.h"

#include <algorithm>

#include "engine/layout.h"
#include "engine/page_link.h"
#include "platform/display_size.h"
#include "platform/session_place.h"
#include "render/text_sink.h"
#include "screens/play_screen.h"
#include "screens/settings_screen.h"

namespace tallowen {

namespace {

GameTraits engine_default_traits() {
    return {std::string(ChoiceGame::CAPTION), std::string(ChoiceGame::SESSION_NAME), ChoiceGame::OPTION_COLUMNS};
}

std::filesystem::path engine_log_dir(const EngineOptions& options, bool web) {
    return options.log_dir ? *options.log_dir : default_session_dir(web);
}

}  // namespace

ChoiceGame::ChoiceGame(EngineOptions options) : ChoiceGame(engine_default_traits(), std::move(options)) {}

ChoiceGame::ChoiceGame(GameTraits game_traits, EngineOptions options)
    : traits_(std::move(game_traits)),
      base_cfg_(options.config ? *options.config : config()),
      cfg_(with_large_text(base_cfg_, options.settings.text_size == TextSize::Large)),
      build_(BuildTraits::for_build(options.web.value_or(IS_WEB_PLATFORM))),
      feedback_color_(palette::SUCCESS),
      settings_(options.settings),
      settings_source_(std::move(options.settings_source)),
      settings_file_(options.settings_file),
      file_settings_(options.file_settings),
      show_records_(std::move(options.show_records)),
      sessions_written_(std::move(options.sessions_written)),
      make_speech_(std::move(options.make_speech)),
      packs_(std::move(options.packs)),
      packs_folder_(std::move(options.packs_folder)),
      settings_saved_(std::move(options.settings_saved)) {
    answer_guard_frames_ = std::max(0, options.answer_guard_frames);
    start_sdl();
    display_ =
        std::make_unique<Display>(cfg_.SCREEN_WIDTH, cfg_.SCREEN_HEIGHT, traits_.caption, build_.window_is_the_games);
    screen_ = display_->screen();
    // SDL's drivers without a window system can only wait by polling every
    // millisecond, which costs more than the 60 Hz loop: with them the loop never rests.
    const char* driver = SDL_GetCurrentVideoDriver();
    waits_on_window_system_ =
        driver != nullptr && std::string_view(driver) != "dummy" && std::string_view(driver) != "offscreen";
    if (settings_.fullscreen && build_.window_is_the_games && !display_->fullscreen()) {
        display_->toggle_fullscreen();
    }
    clock_ = FrameClock();
    prepare_speech();

    if (options.make_level_manager) {
        level_manager_ = options.make_level_manager();
    } else {
        level_manager_ = std::make_unique<LevelManager>();
    }
    ui_renderer_ = std::make_unique<UIRenderer>(language_manager_, cfg_);
    // The page lays out the play screen's texts itself; the desktop draws them.
    text_sink_ = build_.page_draws_texts ? make_page_text_sink(screen_, &ui_renderer_->text_cache())
                                         : make_native_text_sink(screen_, &ui_renderer_->text_cache());
    play_screen_ = std::make_unique<PlayScreen>(*ui_renderer_, language_manager_, cfg_);
    session_logger_ = std::make_unique<SessionLogger>(traits_.session_name, engine_log_dir(options, build_.web),
                                                      options.session_clock.value_or(Clock{}));
    // Rows a game killed while it made the session file left behind.
    session_logger_->recover_abandoned_rows();
    session_active_ = false;
    if (options.open_settings) {
        open_settings_screen();
    }
}

ChoiceGame::~ChoiceGame() = default;

void ChoiceGame::install_overlay(std::unique_ptr<PageLink> overlay) {
    overlay_ = std::move(overlay);
    if (overlay_) {
        overlay_->take_over_screens(*ui_renderer_);
    }
}

bool ChoiceGame::level_study_active() const {
    return !study_screens_.empty() && study_index_ < static_cast<int>(study_screens_.size());
}

// Waiting for a press, the timer holds at 1 so the message stays up until then.
int ChoiceGame::feedback_duration() const { return settings_.feedback_frames(build_.web).value_or(1); }

std::optional<TextRoom> ChoiceGame::text_room() const {
    if (!cfg_.LARGE_TEXT) {
        return std::nullopt;
    }
    if (build_.page_draws_texts) {
        return page_text_room(cfg_);
    }
    // Two lines of the prompt as they are wrapped, and a label with a little
    // air inside the button's 3-pixel border.
    TTF_Font* medium = ui_renderer_->font_medium();
    const int height = TTF_FontHeight(medium);
    const int skip = std::max(height, TTF_FontLineSkip(medium));
    constexpr int kWrapGap = 8;
    constexpr int kLabelAir = 4;
    constexpr int kButtonBorder = 3;
    constexpr int kBoardGap = 18;
    return TextRoom{.board_top = ui_renderer_->top_bar_area().bottom() + kBoardGap,
                    .prompt_height = skip + kWrapGap + height,
                    .option_height = height + 2 * (kLabelAir + kButtonBorder)};
}

void ChoiceGame::lay_out(int option_count) {
    QuestionLayout layout = lay_out_question(cfg_, traits_.option_columns, option_count, text_room());
    board_rect_ = layout.board;
    prompt_rect_ = layout.prompt;
    option_rects_ = std::move(layout.options);
    request_redraw();
}

// --- session -----------------------------------------------------------------

void ChoiceGame::ensure_session_started() {
    if (!session_active_) {
        session_logger_->start(language_manager_.get_current_language());
        session_active_ = true;
    }
}

void ChoiceGame::finish_session(std::string_view status) {
    if (session_active_) {
        session_logger_->finish(status);
        session_active_ = false;
        // A row held back (another program holds the file) is announced when a later frame writes it.
        if (sessions_written_ && session_logger_->unwritten_rows().empty()) {
            sessions_written_();
        }
    }
}

void ChoiceGame::record_at_exit() {
    try {
        finish_session("stopped");
    } catch (...) {
    }
    session_logger_->report_unwritten_at_exit();
}

PlayView ChoiceGame::play_view() const {
    return PlayView{state_,
                    level_study_active(),
                    study_phase_,
                    feedback_waits(),
                    settings_.show_answers,
                    settings_.strong_focus || settings_.high_contrast,
                    level_manager_.get(),
                    board_rect_,
                    prompt_rect_,
                    option_rects_,
                    keyboard_focus_index_,
                    last_choice_index_,
                    study_screens_,
                    study_index_};
}

const JsonArray& ChoiceGame::content_blocks() const { return text_sink_->blocks(); }

TextSink& ChoiceGame::text_sink() { return *text_sink_; }

}  // namespace tallowen
