// The multiple-choice engine shared by the family of games: states, input,
// question layout, the answer-feedback cycle, session hooks and every frame's drawing.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "constants.h"
#include "display.h"
#include "geometry.h"
#include "json.h"
#include "language.h"
#include "levels.h"
#include "page_bridge.h"
#include "settings.h"
#include "shared_session_logger.h"
#include "ui.h"

namespace tallowen {

// The three values a game of the family changes.
struct GameTraits {
    std::string caption;
    std::string session_name;
    int option_columns;
};

// Construction choices; the defaults are the running program's.
struct EngineOptions {
    std::optional<Config> config;                                        // default: the program-wide configuration
    std::optional<std::filesystem::path> log_dir;                        // default: the session logger's own
    std::function<std::unique_ptr<LevelContract>()> make_level_manager;  // default: LevelManager
    std::optional<bool> web;                                             // default: IS_WEB_PLATFORM
    Settings settings;                                                   // the carer's settings in effect
    // Desktop: the settings file the settings screen saves to, what it held at
    // start, and whether the screen opens at once.
    std::optional<std::filesystem::path> settings_file;
    Settings file_settings;
    bool open_settings = false;
    // Where the settings come from again whenever a new game starts (the browser's page).
    std::function<Settings()> settings_source;
};

class SettingsScreen;

class ChoiceGame {
public:
    static constexpr std::string_view CAPTION = "인지 훈련";
    static constexpr std::string_view SESSION_NAME = "choice_game";
    static constexpr int OPTION_COLUMNS = 2;

    explicit ChoiceGame(EngineOptions options = {});
    ChoiceGame(GameTraits traits, EngineOptions options);
    virtual ~ChoiceGame();

    ChoiceGame(const ChoiceGame&) = delete;
    ChoiceGame& operator=(const ChoiceGame&) = delete;

    // --- frame -------------------------------------------------------------
    bool handle_events();
    // Handles events already in frame coordinates; false on a window-close request.
    bool handle_event_batch(std::span<const SDL_Event> events);
    void update();
    void draw();
    // The steps update() and draw() run; the page overlay wraps them.
    std::function<void()> update_step;
    std::function<void()> draw_step;
    void base_update();
    void base_draw();
    // One whole frame: events, update, draw, tick. False once the loop is to end.
    bool run_frame();
    void run();
    // Closes SDL's subsystems; safe to call more than once.
    static void shutdown_sdl();

    // --- game flow ---------------------------------------------------------
    void start_level(int level_index);
    void _start_new_game();
    void _go_next_level();
    void _prepare_trial();
    void _layout(int option_count);
    void _advance_study();
    void _handle_choice(int option_index);
    void _set_feedback(std::string_view message_key, Color color);
    void _advance_after_feedback();
    void _pointer_pressed(Point pointer_pos);
    void _ensure_session_started();
    void _finish_session(std::string_view status);
    bool level_study_active() const;
    int feedback_duration() const;

    // --- play screen -------------------------------------------------------
    void _draw_gameplay();
    void _draw_study_screen();
    void _draw_center_text(Rect rect, const std::string& text, TTF_Font* font, int font_size, int weight = 800);
    static JsonValue _css_color(const JsonValue& value);
    static JsonValue color_value(Color c);
    void _reset_web_content_blocks();
    void _add_web_content_block(Rect rect, std::string_view text, const JsonObject& style);
    JsonArray _build_web_content_blocks() const;
    // The study line font at a size, kept between frames.
    TTF_Font* study_line_font(int size);

    // --- the carer's settings ----------------------------------------------
    // Takes new settings for what follows (the session folder stays for the run).
    void apply_settings(const Settings& new_settings);
    // The feedback is up and waits for a press, Space or Return to move on.
    bool feedback_waits() const;
    // Escape, or the page's stop, during a level: asks first when the setting says so.
    void request_exit();
    void answer_exit_question(bool leave);
    Rect exit_question_panel() const;
    Rect exit_stay_button() const;
    Rect exit_leave_button() const;
    bool settings_screen_open() const { return settings_screen != nullptr; }
    // Desktop: the settings screen over the menu, saving to `settings_file`.
    void open_settings_screen();
    void close_settings_screen();

    // --- fields ------------------------------------------------------------
    GameTraits traits;
    Config cfg;
    bool is_web;

    std::unique_ptr<Display> display;
    SDL_Surface* screen = nullptr;
    FrameClock clock;

    LanguageManager language_manager;
    std::unique_ptr<LevelContract> level_manager;
    std::unique_ptr<UIRenderer> ui_renderer;

    GameState state = GameState::MENU;
    int feedback_timer = 0;
    std::string feedback_text;
    Color feedback_color;
    std::vector<Rect> option_rects;
    int keyboard_focus_index = 0;
    Lines summary_lines;
    int license_scroll_offset = 0;
    int total_score = 0;
    int total_trials = 0;
    bool pending_advance = false;
    bool study_phase = false;
    std::vector<StudyScreen> study_screens;
    int study_index = 0;

    std::unique_ptr<SessionLogger> session_logger;
    bool session_active = false;
    JsonArray _web_content_blocks;

    Rect board_rect;
    Rect prompt_rect;

    Settings settings;
    std::function<Settings()> settings_source;
    // The option of the last answer, marked while its feedback shows.
    int last_choice_index = -1;
    bool exit_question_open = false;
    bool exit_question_leave_focused = false;
    std::optional<std::filesystem::path> settings_file;
    Settings file_settings;
    std::unique_ptr<SettingsScreen> settings_screen;

    // The browser overlay's per-frame capture; absent until the overlay is installed.
    std::optional<OverlayCapture> _quilix_overlay_capture;
    // The installed browser overlay (its bridge and the wrapped steps), owned by the game.
    std::shared_ptr<void> _quilix_overlay;

private:
    void handle_key(const SDL_KeyboardEvent& key);
    void handle_exit_question_key(SDL_Keycode sym);
    void handle_exit_question_press(Point pos);
    void handle_settings_screen_event(const SDL_Event& event);
    void draw_answer_marks(const Trial& trial);
    void draw_exit_question();
    void draw_settings_screen();
    std::map<int, FontPtr> study_fonts_;
};

// The program-wide icon cache: (file name, largest size) to an image or to nothing.
SDL_Surface* load_icon(const std::string& file_name, int max_size);
// How many times an icon file was read from disk (the cache reads each pair once).
std::size_t icon_loads();

}  // namespace tallowen
