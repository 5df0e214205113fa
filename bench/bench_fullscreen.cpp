// The game at 1440×900 in a window and in full screen on the X display it is
// given (an Xvfb of 1920×1080, 2560×1440 or 3840×2160 in tools/bench.sh).
//
//   bench_fullscreen --mode window|fullscreen [--seconds S] [--changes N]
//
// Prints:
//   @fs|MODE|window_w|window_h|how       the window's size, and how it got there
//   @still|MODE|cpu_s_per_s|fps          the real loop (run_frame with the 60 fps clock) on a still question
//   @change|MODE|median_us|p95_us|N      CPU time of draw() for frames that change (the focus ring moves)
//   @feedback|MODE|frames|seconds        the feedback of one answer in the real loop: frames drawn with
//                                        the toast, and the wall time it was on screen
#include <sys/resource.h>
#include <ctime>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_fixture.h"

namespace {

using namespace tallowen;
using namespace tallowen::bench;

double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double wall_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Real frames for a while: events, update, draw and the frame clock.
void run_for(Game& game, double seconds) {
    const double end = wall_seconds() + seconds;
    while (wall_seconds() < end) game.run_frame();
}

}  // namespace

int main(int argc, char** argv) {
    std::string mode = "window";
    double seconds = 5;
    int changes = 300;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mode") == 0) {
            mode = argv[i + 1];
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = std::atof(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--changes") == 0) {
            changes = std::atoi(argv[i + 1]);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    if (mode != "window" && mode != "fullscreen") {
        std::fprintf(stderr, "--mode is window or fullscreen\n");
        return 2;
    }
    try {
        auto game = make_bench_game(1440, 900);
        SDL_Window* window = game->display()->window();
        std::string how = "window";
        if (mode == "fullscreen") {
            SDL_DisplayMode desktop{};
            SDL_GetDesktopDisplayMode(0, &desktop);
            game->display()->toggle_fullscreen();
            // A window manager takes a moment; without one the window is sized to the screen by hand.
            const double until = wall_seconds() + 2.0;
            int w = 0;
            int h = 0;
            while (wall_seconds() < until) {
                game->run_frame();
                SDL_GetWindowSize(window, &w, &h);
                if (w == desktop.w && h == desktop.h) break;
            }
            how = "full screen";
            if (w != desktop.w || h != desktop.h) {
                SDL_SetWindowFullscreen(window, 0);
                SDL_SetWindowPosition(window, 0, 0);
                SDL_SetWindowSize(window, desktop.w, desktop.h);
                how = "no window manager: window sized to the screen";
            }
        }
        run_for(*game, 0.5);
        int ww = 0;
        int wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        std::printf("@fs|%s|%d|%d|%s\n", mode.c_str(), ww, wh, how.c_str());

        // A still question in the real loop.
        go_to(*game, Scene::Question3);
        run_for(*game, 1.0);
        const double cpu0 = cpu_seconds();
        const double wall0 = wall_seconds();
        long frames = 0;
        while (wall_seconds() - wall0 < seconds) {
            game->run_frame();
            ++frames;
        }
        const double wall = wall_seconds() - wall0;
        std::printf("@still|%s|%.4f|%.1f\n", mode.c_str(), (cpu_seconds() - cpu0) / wall,
                    static_cast<double>(frames) / wall);

        // Frames that change: the focus ring moves down and up, one step a frame.
        std::vector<double> us;
        for (int i = 0; i < changes; ++i) {
            quiet_frame(*game, {key_press(i % 2 == 0 ? SDLK_DOWN : SDLK_UP)});
            const double c0 = cpu_seconds();
            game->draw();
            us.push_back((cpu_seconds() - c0) * 1e6);
        }
        std::sort(us.begin(), us.end());
        std::printf("@change|%s|%.0f|%.0f|%d\n", mode.c_str(), us[us.size() / 2], us[us.size() * 95 / 100], changes);

        // One answer's feedback in the real loop, from the press to the next question.
        run_for(*game, 0.3);
        SDL_Event press = key_press(SDLK_SPACE);
        SDL_PushEvent(&press);
        game->run_frame();
        if (game->state() != GameState::FEEDBACK) {
            std::fprintf(stderr, "the answer did not open the feedback\n");
            return 1;
        }
        // Every frame ends with the clock's wait, so the toast is on screen from the
        // end of the press frame to the end of the first frame without it.
        const double f0 = wall_seconds();
        long shown = 1;
        for (;;) {
            game->run_frame();
            if (game->state() != GameState::FEEDBACK) break;
            ++shown;
        }
        std::printf("@feedback|%s|%ld|%.3f\n", mode.c_str(), shown, wall_seconds() - f0);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_fullscreen: %s\n", error.what());
        return 1;
    }
    shutdown_sdl();
    return 0;
}
