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

void web_frame() {
    try {
        if (!web_game->run_frame()) {
            emscripten_cancel_main_loop();
            close_down(web_game.get());
        }
    } catch (...) {
        emscripten_cancel_main_loop();
        close_down(web_game.get());
        throw;
    }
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
    emscripten_set_main_loop(web_frame, 0, 1);
}
#endif

}  // namespace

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
