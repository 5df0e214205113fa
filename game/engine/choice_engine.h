// The multiple-choice engine shared by the family of games: the state machine
// and its rules (rules.cpp, care_rules.cpp), scores, the session hooks, and the
// frame (frame.cpp), which turns what the rules changed into what is drawn.
// The question layout is layout.*; the play screen draws in play_screen.*, the
// fixed screens in ui.*, the window in display.*; the browser overlay is
// web_dom_overlay.*, reached through page_link.h.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/constants.h"
#include "content/language.h"
#include "content/levels.h"
#include "engine/build_traits.h"
#include "engine/change.h"
#include "engine/layout.h"
#include "engine/read_aloud.h"
#include "geometry.h"
#include "platform/input.h"
#include "platform/speech.h"
#include "render/display.h"
#include "screens/draw_context.h"
#include "screens/play_view.h"
#include "screens/ui.h"
#include "settings/settings.h"
#include "shared_session_logger.h"
#include "util/json.h"

namespace tallowen {

class PlayScreen;
class SettingsScreen;
class TextSink;
class PageLink;

// How long S is held on the menu before the settings screen opens: long
// enough that a player's stray press of it opens nothing.
inline constexpr int SETTINGS_HOLD_FRAMES = 2 * FPS;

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
    std::optional<Clock> session_clock;                                  // default: the system clocks
    Settings settings;                                                   // the carer's settings in effect
    // Desktop: the settings file the settings screen saves to, what it held at
    // start, and whether the screen opens at once.
    std::optional<std::filesystem::path> settings_file;
    Settings file_settings;
    bool open_settings = false;
    // Where the settings come from again whenever a new game starts (the browser's page).
    std::function<Settings()> settings_source;
    // The settings screen's records button: makes and opens the records report of
    // the session file it is handed, returning an error text, empty on success.
    // None: the button says there is no report.
    std::function<std::string(const std::filesystem::path&)> show_records;
    // Told after every session row written (the browser's page keeps the file safe).
    std::function<void()> sessions_written;
    // Desktop: the question packs the settings screen lists, the folder where
    // the carer puts more, and what is told of the settings saved there (the
    // packs that play may change for the next game).
    std::vector<PackChoice> packs;
    std::filesystem::path packs_folder;
    std::function<void(const Settings&, LevelContract&)> settings_saved;
    // Frames a question just shown takes no answer (the running game's 0.4 s);
    // tests of other rules that answer at once set 0.
    int answer_guard_frames = ANSWER_GUARD_FRAMES;
    // The voice that reads aloud, made when reading aloud is first switched on.
    // Default: the system's Korean voice.
    std::function<std::unique_ptr<Speech>()> make_speech;
};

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
    // Polls SDL's events; false on a window-close request.
    bool handle_events();
    // Handles events already in frame coordinates; false on a window-close request.
    bool handle_event_batch(std::span<const SDL_Event> events);
    // One frame of time: the page's action first (with the overlay), then the clock of the feedback.
    void update();
    // Draws the frame, presents it, and hands the page its state (with the overlay),
    // whether or not anything changed since the last frame drawn.
    void draw();
    // Draws the frame only when something visible changed since the last one drawn
    // or the window asks to be painted anew; true when it drew.
    bool draw_if_changed();
    // One whole frame: events, update, the draw of what changed, tick. False once the loop is to end.
    bool run_frame();
    // Frames until the window closes, resting between them while nothing can change.
    void run();
    // Nothing counts down or waits to be drawn, and the frames with nothing to
    // draw have made the next change ready: until an event comes, every frame
    // would be the same empty one (the desktop window; the browser paces itself).
    bool at_rest() const;
    // The same for the browser's loop: nothing counts down or waits to be drawn,
    // and the page link holds nothing for the game (no action came in the last
    // frame, no state waits for a page object). Until the page or an event wakes
    // the loop, every frame would be the same empty one.
    bool at_rest_in_page() const;
    // While at rest, waits for the next event (or a short while, so a quit
    // signal is still seen soon); returns at once otherwise.
    void wait_while_at_rest();
    // Off, draw() draws and presents nothing: for runs that follow the flow alone.
    void set_drawing(bool on) { drawing_ = on; }

    // --- what the next frame shows -------------------------------------------
    // Something the frame shows has changed: the next frame is drawn in full.
    // apply() raises it for every input that did something and noted no smaller
    // change; any other change of what is shown (a setting, the window) raises it too.
    void request_redraw() {
        redraw_pending_ = true;
        full_redraw_ = true;
    }
    // Something changed only inside `area`. Unless a full redraw is due, the
    // next frame is cleared and drawn again only inside the areas named since
    // the last frame drawn; the rest of the frame stays as it was drawn last.
    // An empty area changes nothing.
    void request_redraw(Rect area);
    // True until the frame that shows the last change has been drawn.
    bool redraw_pending() const { return redraw_pending_; }
    // True while the next frame drawn is drawn whole.
    bool full_redraw_pending() const { return full_redraw_; }
    // Frames drawn only where they changed, since the start.
    std::uint64_t partial_frames() const { return partial_frames_; }

    // --- the rules ----------------------------------------------------------
    // Applies one input; every change of state an input makes happens here, and
    // what it changed on the screen is handed to the frame. True when the input
    // did something in the state it found.
    bool apply(const Input& input);

    // --- the carer's settings ----------------------------------------------
    const Settings& settings() const { return settings_; }
    // Takes new settings for what follows; the session folder stays for the run.
    void apply_settings(const Settings& new_settings);
    // The feedback is up and waits for a press, Space or Return to move on.
    bool feedback_waits() const;
    // The option of the last answer, marked while its feedback shows.
    int last_choice_index() const { return last_choice_index_; }
    // The voice reading aloud; null until reading aloud is switched on.
    Speech* speech() const { return speech_.get(); }
    // What reading aloud follows in the frame as it stands; without texts, only
    // the screen and the question (what tells a change).
    SpokenMoment spoken_moment(bool with_texts = true) const;
    // The question before a game is left, and its two buttons (desktop).
    bool exit_question_open() const { return overlay_up_ == Overlay::ExitQuestion; }
    bool exit_question_leave_focused() const { return exit_question_leave_focused_; }
    Rect exit_question_panel() const;
    Rect exit_stay_button() const;
    Rect exit_leave_button() const;
    // Desktop: the stop button of a game in progress (the play screen and the
    // level summary) is up. `stop_button = auto` shows it once a finger has
    // touched the screen in this run, or in full screen. The page has its own.
    bool stop_button_shown() const;
    bool finger_seen() const { return finger_seen_; }
    // Desktop: the settings screen over the menu, saving to the settings file.
    bool settings_screen_open() const { return overlay_up_ == Overlay::Settings; }
    const SettingsScreen* settings_screen() const { return settings_screen_.get(); }

    // --- browser overlay ---------------------------------------------------
    // The game keeps the overlay and calls it from every frame.
    void install_overlay(std::unique_ptr<PageLink> overlay);
    PageLink* overlay() const { return overlay_.get(); }

    // --- session -----------------------------------------------------------
    // Closes an open session with `status`; nothing when none is open.
    void finish_session(std::string_view status);
    // On the way out, however the program ends: the open session recorded as
    // stopped, and rows still held written or printed.
    void record_at_exit();

    // --- play screen -------------------------------------------------------
    // The page's text blocks of the last frame drawn (the browser build's play screen).
    const JsonArray& content_blocks() const;
    // Where the play screen's texts go.
    TextSink& text_sink();
    bool level_study_active() const;
    int feedback_duration() const;
    // Lays the question board and `option_count` options out anew.
    void lay_out(int option_count);
    // What large text needs of a question's layout; nothing without it.
    std::optional<TextRoom> text_room() const;

    // --- what the program, the overlay, the screens and the tests read ----
    const GameTraits& traits() const { return traits_; }
    const Config& cfg() const { return cfg_; }
    Display* display() const { return display_.get(); }
    SDL_Surface* screen() const { return screen_; }
    const LanguageManager& language_manager() const { return language_manager_; }
    LevelContract* level_manager() const { return level_manager_.get(); }
    UIRenderer* ui_renderer() const { return ui_renderer_.get(); }
    // What every screen draws this frame with: the frame, the renderer's fonts
    // and text cache, the play screen's text sink, the focus ring's look.
    DrawContext draw_context() const;
    SessionLogger* session_logger() const { return session_logger_.get(); }

    GameState state() const { return state_; }
    int feedback_timer() const { return feedback_timer_; }
    const std::string& feedback_text() const { return feedback_text_; }
    Color feedback_color() const { return feedback_color_; }
    const std::vector<Rect>& option_rects() const { return option_rects_; }
    int keyboard_focus_index() const { return keyboard_focus_index_; }
    const Lines& summary_lines() const { return summary_lines_; }
    int license_scroll_offset() const { return license_scroll_offset_; }
    int total_score() const { return total_score_; }
    int total_trials() const { return total_trials_; }
    bool pending_advance() const { return pending_advance_; }
    bool study_phase() const { return study_phase_; }
    const std::vector<StudyScreen>& study_screens() const { return study_screens_; }
    int study_index() const { return study_index_; }
    bool session_active() const { return session_active_; }
    // Frames until the question on the screen takes an answer (0: it does now).
    int answer_guard() const { return answer_guard_; }
    Rect board_rect() const { return board_rect_; }
    Rect prompt_rect() const { return prompt_rect_; }
    // What the play screen shows in a frame drawn now.
    PlayView play_view() const;

private:
    // What is up over the state's own screen; it takes every input but the window's.
    enum class Overlay { None, ExitQuestion, Settings };
    // The screen a frame shows: a question and its feedback are one screen.
    struct ShownScreen {
        GameState state;
        bool settings;
        friend bool operator==(const ShownScreen&, const ShownScreen&) = default;
    };

    // --- the rules (rules.cpp, care_rules.cpp) ---
    // The rules' body: changes the state and notes what changed on the screen.
    bool transition(const Input& input);
    // Records what the input being applied changed on the screen.
    void note(Change change) { change_ = std::move(change); }
    bool tick();
    // One frame of the feedback's timer; what its end brings (the next question, a summary).
    bool count_feedback_down();
    bool press(const Input& input);
    bool release(const Input& input);
    bool move_focus(FocusKey direction);
    bool scroll_guide(long long steps);
    bool page_start();
    bool page_next();
    bool page_menu();
    // What a confirming press does on each screen; `option` is the answer it gives on a question.
    bool confirm(std::optional<int> option);
    // The player answers with option `option`: the one step of every way of answering.
    bool answer(int option);
    void start_level(int level_index);
    void start_new_game();
    void go_next_level();
    void prepare_trial();
    // The options have just come into view: answers wait out the guard.
    void options_shown();
    void set_feedback(std::string_view message_key, Color color);
    void advance_after_feedback();
    void ensure_session_started();
    Lines level_summary_lines() const;
    Lines game_summary_lines() const;
    // Follows the press held on the guide to `to`; true when the guide's offset changed.
    bool drag_guide(Point to);
    // What an input does while the question before leaving is asked, or the settings screen is up.
    bool apply_to_exit_question(const Input& input);
    bool apply_to_settings_screen(const Input& input);
    // Back in a game: asks first when the setting says so.
    bool request_exit();
    void answer_exit_question(bool leave);
    void open_settings_screen();
    // Reading aloud: the voice made when the setting asks for it, and what an input has it say.
    void prepare_speech();
    void speak_between(const SpokenMoment& before, InputKind input);

    // --- the frame (frame.cpp) ---
    // Turns what an input changed into the areas the next frame draws again.
    void show_change(const Change& change);
    // The areas a new question changes on a board laid out as before.
    void request_next_question_redraw(const Change& change);
    // Where a press on the menu opens the guide (the guide-key line), and the
    // guide's line pitch and last offset, for the rules' hit test and drag.
    bool on_menu_guide_line(Point p) const;
    bool on_stop_button(Point p) const;
    int guide_line_pitch() const;
    int guide_last_offset() const;
    int guide_page_lines() const;
    bool on_guide_more(Point p) const;
    // A whole frame; one of another screen than the last frame drawn is drawn
    // straight into the window when it can take it.
    void draw_whole(bool in_window);
    void draw_frame();
    ShownScreen screen_now() const;
    // Clears and draws the state's screen inside the clip rectangle, without presenting it.
    void draw_screen();
    // Draws the frame again only inside the areas named since the last frame
    // drawn; false (nothing presented) when the frame must be drawn whole.
    bool draw_changed_areas();
    // In a frame that draws nothing: makes every drawing call of the frame the
    // feedback will end in under an empty clip, so that frame finds its texts
    // and pictures ready.
    void rehearse_next_frame();
    void rehearse_next_level();
    // No timer runs, nothing waits to be drawn and the idle frames have made the
    // next change ready: what both loops' rests start from.
    bool nothing_to_come() const;
    void draw_exit_question(const DrawContext& ctx);
    void draw_settings_screen(const DrawContext& ctx);

    // Tests set up a situation directly where playing up to it would hide what they check.
    friend struct EngineTestAccess;

    GameTraits traits_;
    // The configuration as the game is made, and as it is drawn (with large text, its fonts larger).
    Config base_cfg_;
    Config cfg_;
    BuildTraits build_;

    std::unique_ptr<Display> display_;
    SDL_Surface* screen_ = nullptr;
    FrameClock clock_;

    LanguageManager language_manager_;
    std::unique_ptr<LevelContract> level_manager_;
    std::unique_ptr<UIRenderer> ui_renderer_;

    GameState state_ = GameState::MENU;
    int feedback_timer_ = 0;
    std::string feedback_text_;
    Color feedback_color_;
    std::vector<Rect> option_rects_;
    int keyboard_focus_index_ = 0;
    Lines summary_lines_;
    int license_scroll_offset_ = 0;
    int total_score_ = 0;
    int total_trials_ = 0;
    bool pending_advance_ = false;
    bool study_phase_ = false;
    std::vector<StudyScreen> study_screens_;
    int study_index_ = 0;
    // Frames left in which a question just shown takes no answer: the second
    // press of a double tap, or a hand that shook, lands on nothing.
    int answer_guard_ = 0;
    int answer_guard_frames_ = ANSWER_GUARD_FRAMES;
    // A finger has touched the screen in this run (the stop button's auto).
    bool finger_seen_ = false;
    // A press held on the guide (desktop): let go near where it went down it is
    // a tap, which leaves the guide; moved further, it drags the lines instead.
    struct GuideDrag {
        PointerId pointer;
        Point start;
        int start_offset = 0;
        bool moved = false;
        bool may_tap = true;
    };
    std::optional<GuideDrag> guide_drag_;
    // Frames the settings key has been held on the menu, while it is.
    std::optional<int> settings_key_frames_;

    std::unique_ptr<SessionLogger> session_logger_;
    bool session_active_ = false;

    Rect board_rect_;
    Rect prompt_rect_;

    std::unique_ptr<TextSink> text_sink_;
    std::unique_ptr<PlayScreen> play_screen_;
    std::unique_ptr<PageLink> overlay_;
    bool drawing_ = true;
    // The first frame is always drawn, and drawn whole.
    bool redraw_pending_ = true;
    bool full_redraw_ = true;
    // What the input being applied changed, when it named it.
    std::optional<Change> change_;
    // What changed since the last frame drawn, when not everything did.
    std::vector<Rect> changed_areas_;
    // The texts of the frame being drawn and of the last one drawn.
    std::vector<TextCache::Drawn> drawn_texts_;
    std::vector<TextCache::Drawn> shown_texts_;
    // The frame after the feedback has been rehearsed (or needs none); the
    // question rehearsed and where its texts land.
    bool rehearsed_ = true;
    const Trial* rehearsed_trial_ = nullptr;
    std::vector<TextCache::Drawn> rehearsed_texts_;
    // The screen of the last frame drawn whole.
    std::optional<ShownScreen> drawn_screen_;
    // The last frame drew nothing and found nothing left to make ready.
    bool idle_ready_ = false;
    // SDL's video driver can wait for events without polling (not dummy or offscreen).
    bool waits_on_window_system_ = false;
    std::uint64_t partial_frames_ = 0;

    Settings settings_;
    std::function<Settings()> settings_source_;
    int last_choice_index_ = -1;
    Overlay overlay_up_ = Overlay::None;
    bool exit_question_leave_focused_ = false;
    std::optional<std::filesystem::path> settings_file_;
    Settings file_settings_;
    std::unique_ptr<SettingsScreen> settings_screen_;
    std::function<std::string(const std::filesystem::path&)> show_records_;
    std::function<void()> sessions_written_;
    std::function<std::unique_ptr<Speech>()> make_speech_;
    std::unique_ptr<Speech> speech_;
    // A press ended a feedback that waits while the voice still spoke: the game
    // moves on once it has finished, or after the longest wait.
    bool advance_when_quiet_ = false;
    int quiet_wait_frames_ = 0;
    std::vector<PackChoice> packs_;
    std::filesystem::path packs_folder_;
    std::function<void(const Settings&, LevelContract&)> settings_saved_;
};

}  // namespace tallowen
