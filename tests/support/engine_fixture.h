// A game built for tests: a chosen screen size, a private log directory, a
// seeded level manager, synthetic events and whole frames without the clock.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/choice_engine.h"
#include "engine/engine_test_access.h"
#include "game.h"
#include "sdl_events.h"

namespace tallowen::testing {

Config config_for(int width, int height);

// A fresh, empty directory under the test binary directory.
std::filesystem::path fresh_dir(const std::string& name);

struct GameOptions {
    int width = 1440;
    int height = 900;
    bool web = false;
    std::uint64_t seed = 1234;
    std::function<std::unique_ptr<LevelContract>()> make_level_manager;  // default: seeded LevelManager
    std::optional<Clock> session_clock;                                  // default: the system clocks
    Settings settings;                                                   // the carer's settings; default: none set
    std::optional<std::filesystem::path> settings_file;
    std::function<Settings()> settings_source;
    // Frames a question just shown takes no answer. Most tests check other rules
    // and answer in the next frame: they run without the guard; the tests of the
    // guard, the recorded games and the fuzzer run with the game's own.
    int answer_guard_frames = 0;
    // default: none, so no test opens a browser
    std::function<std::string(const std::filesystem::path&)> show_records;
    // default: a silent voice, so no test speaks through the machine's own
    std::function<std::unique_ptr<Speech>()> make_speech;
    // The packs the settings screen lists, and their folder; default: none.
    std::vector<PackChoice> packs;
    std::filesystem::path packs_folder;
};

// The log directory of a test game is fresh_dir(test name).
std::unique_ptr<Game> make_game(const GameOptions& options = {});
std::unique_ptr<ChoiceGame> make_engine_default_game(const GameOptions& options = {});

// One frame without the frame clock: events, update, draw. Returns handle_events' result.
bool frame(ChoiceGame& game, const std::vector<SDL_Event>& events = {});
// The same frame as the program runs it: drawn only when something visible changed.
bool frame_if_changed(ChoiceGame& game, const std::vector<SDL_Event>& events = {});

// Reads the session file of a game; empty when it does not exist.
std::string read_file(const std::filesystem::path& path);
std::vector<std::string> csv_rows(const std::filesystem::path& path);  // split at CRLF, header included

// The index of the right option of the current question.
int correct_option(const ChoiceGame& game);

// A level manager with fixed content, for the engine paths that this game's own
// questions never take: study screens, study texts and pictures.
struct LevelScript {
    std::vector<Trial> trials;               // every level asks these, in this order
    std::vector<StudyScreen> study_screens;  // every level shows these before its first question
    int levels = TOTAL_LEVELS;
};

class ScriptedLevels : public LevelContract {
public:
    explicit ScriptedLevels(LevelScript script) : script_(std::move(script)) {}

    void start_level(int level_index) override;
    const Trial* get_current_trial() const override;
    bool check_answer(int option_index) override;
    bool next_trial() override;
    const Trial* upcoming_trial() const override;
    LevelInfo get_level_info() const override;
    bool is_last_level() const override { return level_ >= script_.levels - 1; }
    void next_level() override { ++level_; }
    int current_level() const override { return level_; }
    const std::vector<StudyScreen>* study_screens() const override { return &script_.study_screens; }

    std::vector<int> started;  // every level index given to start_level, in order
    std::vector<int> answers;  // every option index given to check_answer, in order

private:
    LevelScript script_;
    int level_ = 0;
    int index_ = 0;
    int score_ = 0;
    bool has_trial_ = false;
};

// A text question with text options; `correct` is the right option's index.
Trial text_trial(std::string prompt, std::vector<std::string> options, int correct = 0);

// `base` with its level manager replaced by a ScriptedLevels running `script`.
GameOptions scripted(LevelScript script, GameOptions base = {});
// The scripted level manager of a game made with scripted().
ScriptedLevels& scripted_levels(ChoiceGame& game);

// Data rows of the session file (header left out), each split at its commas.
std::vector<std::vector<std::string>> session_rows(const ChoiceGame& game);
// One column of a data row, by its header name.
std::string column(const std::vector<std::string>& row, const std::string& name);

}  // namespace tallowen::testing
