#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tallowen::testing {

Config config_for(int width, int height) { return make_config(ScreenSize{width, height}); }

std::filesystem::path fresh_dir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(TALLOWEN_TEST_BINARY_DIR) / "scratch" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

namespace {

std::string current_test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return "no_test";
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name;
}

EngineOptions engine_options(const GameOptions& o) {
    EngineOptions e;
    e.config = config_for(o.width, o.height);
    e.log_dir = fresh_dir(current_test_name()) / "session_logs";
    e.web = o.web;
    if (o.make_level_manager) {
        e.make_level_manager = o.make_level_manager;
    } else {
        std::uint64_t seed = o.seed;
        e.make_level_manager = [seed] { return std::make_unique<LevelManager>(seed); };
    }
    return e;
}

}  // namespace

std::unique_ptr<Game> make_game(const GameOptions& options) {
    return std::make_unique<Game>(engine_options(options));
}

std::unique_ptr<ChoiceGame> make_engine_default_game(const GameOptions& options) {
    return std::make_unique<ChoiceGame>(engine_options(options));
}

SDL_Event key_event(SDL_Keycode sym, Uint16 mod) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.repeat = 0;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
    e.key.keysym.mod = mod;
    return e;
}

SDL_Event mouse_event(int x, int y, Uint8 button) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = button;
    e.button.state = SDL_PRESSED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return e;
}

SDL_Event finger_event(float x, float y) {
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = 1.0f;
    return e;
}

SDL_Event wheel_event(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return e;
}

SDL_Event quit_event() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return e;
}

bool frame(ChoiceGame& game, const std::vector<SDL_Event>& events) {
    bool running = game.handle_event_batch(events);
    game.update();
    game.draw();
    return running;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> csv_rows(const std::filesystem::path& path) {
    std::string text = read_file(path);
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            rows.push_back(text.substr(start));
            break;
        }
        rows.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return rows;
}

int correct_option(const ChoiceGame& game) {
    const Trial* trial = game.level_manager->get_current_trial();
    return trial != nullptr ? trial->correct_index : -1;
}

}  // namespace tallowen::testing
