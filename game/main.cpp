// Program entry: the desktop loop, or the browser's frame callback.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "constants.h"
#include "game.h"
#include "platform_utils.h"
#include "records_report.h"

#ifdef TALLOWEN_WEB
#include <emscripten.h>
#include <emscripten/html5.h>

#include "step_clock.h"
#include "web_dom_overlay.h"
#endif

namespace {

using tallowen::Game;

// Every way out records an open session as stopped and hands back SDL's resources.
void close_down(Game* game) {
    if (game != nullptr) {
        try {
            game->finish_session("stopped");
        } catch (...) {
        }
        game->session_logger()->report_unwritten_at_exit();
    }
    tallowen::shutdown_sdl();
}

#ifdef TALLOWEN_WEB
std::unique_ptr<Game> web_game;
// The game runs 60 frames a second whatever the screen's refresh rate: each animation
// frame runs as many game frames as its timestamp says are due (none, one, or a short
// catch-up), and only a game frame draws.
tallowen::StepClock web_clock(tallowen::FPS);

EM_BOOL web_animation_frame(double timestamp_ms, void* /*unused*/) {
    try {
        for (int steps = web_clock.steps_for(timestamp_ms); steps > 0; --steps) {
            if (!web_game->run_frame()) {
                close_down(web_game.get());
                return EM_FALSE;
            }
        }
    } catch (...) {
        close_down(web_game.get());
        throw;
    }
    return EM_TRUE;
}

void run_web() {
    tallowen::config();
    tallowen::print_banner();
    try {
        web_game = std::make_unique<Game>();
        tallowen::apply_web_dom_overlay(*web_game, "orvane_56");
    } catch (...) {
        close_down(web_game.get());
        throw;
    }
    // The browser calls back once per animation frame; control returns to it after each.
    emscripten_request_animation_frame_loop(web_animation_frame, nullptr);
}
#endif

}  // namespace

#ifdef TALLOWEN_WEB
// For the page's screen-reader list: the option that has the keyboard focus while a
// question waits for its answer, else -1.
extern "C" EMSCRIPTEN_KEEPALIVE int tallowen_focused_option() {
    const Game* game = web_game.get();
    if (game == nullptr || game->state() != tallowen::GameState::PLAYING || game->study_phase() ||
        game->level_study_active()) {
        return -1;
    }
    return game->keyboard_focus_index();
}
#endif

int main(int argc, char** argv) {
#ifdef TALLOWEN_WEB
    (void)argc;
    (void)argv;
    run_web();
    return 0;
#else
    // The records report needs no window: it runs before anything of the game starts.
    if (const auto report_status = tallowen::report_command(argc, argv)) return *report_status;
    tallowen::config();
    tallowen::print_banner();
    std::unique_ptr<Game> game;
    int status = 0;
    try {
        game = std::make_unique<Game>();
        game->run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Tallowen stopped because of an error: %s\n", error.what());
        status = 1;
    } catch (...) {
        std::fprintf(stderr, "Tallowen stopped because of an unknown error\n");
        status = 1;
    }
    close_down(game.get());
    std::fflush(stdout);
    // std::exit rather than return: `game` is not destroyed, so none of its
    // windows, surfaces or fonts is freed after SDL has already shut down.
    std::exit(status);
#endif
}
