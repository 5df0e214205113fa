// A game built for tests: a chosen screen size, a private log directory, a
// seeded level manager, synthetic events and whole frames without the clock.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "choice_engine.h"
#include "game.h"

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
};

// The log directory of a test game is fresh_dir(test name).
std::unique_ptr<Game> make_game(const GameOptions& options = {});
std::unique_ptr<ChoiceGame> make_engine_default_game(const GameOptions& options = {});

SDL_Event key_event(SDL_Keycode sym, Uint16 mod = KMOD_NONE);
SDL_Event mouse_event(int x, int y, Uint8 button = SDL_BUTTON_LEFT);
SDL_Event finger_event(float x, float y);
SDL_Event wheel_event(int y);
SDL_Event quit_event();

// One frame without the frame clock: events, update, draw. Returns handle_events' result.
bool frame(ChoiceGame& game, const std::vector<SDL_Event>& events = {});

// Reads the session file of a game; empty when it does not exist.
std::string read_file(const std::filesystem::path& path);
std::vector<std::string> csv_rows(const std::filesystem::path& path);  // split at CRLF, header included

// The index of the right option of the current question.
int correct_option(const ChoiceGame& game);

}  // namespace tallowen::testing
