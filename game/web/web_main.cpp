#include "web/web_main.h"

#include <SDL.h>
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include "web/page_question.h"
#include "web/step_clock.h"
#include "web/web_dom_overlay.h"
#include "web/web_packs.h"
#include "web/web_page.h"

namespace tallowen {

namespace {

// The one game of the page, its clock and whether its loop is over: the
// browser's callbacks and the page's calls have no other way to reach them.
struct WebProgram {
    std::unique_ptr<ChoiceGame> game;
    // The game runs 60 frames a second whatever the screen's refresh rate: each animation
    // frame runs as many game frames as its timestamp says are due (none, one, or a short
    // catch-up), and only a game frame draws.
    StepClock clock{FPS};
    // Set once the loop is over; the next animation frame then ends it.
    bool stopped = false;
    // While the game is at rest the loop asks the browser for no frames: an SDL event
    // (a key, a pointer, the window) or the page (an action, a resize, a stored file)
    // wakes it.
    bool asleep = false;
#ifdef TALLOWEN_FAULT_HOOKS
    // Test builds only: a fault the next frame runs into (1 C++ exception, 2 trap, 3 abort).
    int injected_fault = 0;
#endif
};

WebProgram& program() {
    static WebProgram the_program;
    return the_program;
}

// Every way out records the sessions and hands back SDL's resources.
void close_down() {
    if (program().game) {
        program().game->record_at_exit();
    }
    shutdown_sdl();
}

#ifdef TALLOWEN_FAULT_HOOKS
void run_injected_fault() {
    const int kind = std::exchange(program().injected_fault, 0);
    switch (kind) {
        case 1: throw std::runtime_error("injected fault");
        case 2: __builtin_trap();
        case 3: std::abort();
        default: break;
    }
}
#endif

// The game cannot go on: the open session is recorded, then the page shows its failure screen.
void stop_after_fault(const char* what) {
    program().stopped = true;
    std::fprintf(stderr, "Tallowen stopped because of an error: %s\n", what);
    close_down();
    // JavaScript inside: kept out of the formatter
    // clang-format off
    EM_ASM({
        try {
            if (typeof Module.tallowenGameStopped === 'function') Module.tallowenGameStopped();
        } catch (e) {
        }
    });
    // clang-format on
}

// The page reads some of the game on its own animation frames (the keyboard focus for
// its screen reader); it rests when the loop does.
// JavaScript inside: kept out of the formatter
// clang-format off
EM_JS(void, tallowen_page_loop_awake, (int awake), {
    try {
        if (typeof Module.tallowenLoopAwake === 'function') Module.tallowenLoopAwake(awake !== 0);
    } catch (e) {
    }
});
// clang-format on

void tell_page_awake(bool awake) { tallowen_page_loop_awake(awake ? 1 : 0); }

EM_BOOL web_animation_frame(double timestamp_ms, void* /*unused*/);

void wake_loop() {
    WebProgram& web = program();
    if (!web.asleep || web.stopped) {
        return;
    }
    web.asleep = false;
    // The frames skipped were all the same empty one: nothing is owed for them.
    web.clock.restart();
    emscripten_request_animation_frame_loop(web_animation_frame, nullptr);
    tell_page_awake(true);
}

// Every event SDL queues (keys, pointers, touches, focus, the window) wakes a resting loop.
int wake_on_event(void* /*unused*/, SDL_Event* /*event*/) {
    wake_loop();
    return 0;
}

EM_BOOL web_animation_frame(double timestamp_ms, void* /*unused*/) {
    WebProgram& web = program();
    try {
        for (int steps = web.clock.steps_for(timestamp_ms); steps > 0 && !web.stopped; --steps) {
#ifdef TALLOWEN_FAULT_HOOKS
            run_injected_fault();
#endif
            if (!web.game->run_frame()) {
                web.stopped = true;
                close_down();
            }
        }
    } catch (const std::exception& error) {
        stop_after_fault(error.what());
    } catch (...) {
        stop_after_fault("unknown error");
    }
    if (web.stopped) {
        return EM_FALSE;
    }
    if (web.game->at_rest_in_page()) {
        // No frame is asked for until something wakes the loop.
        web.asleep = true;
        tell_page_awake(false);
        return EM_FALSE;
    }
    return EM_TRUE;
}

}  // namespace

void run_web(const GameMaker& make_game, std::string_view game_key) {
    try {
        EngineOptions options;
        options.settings = web_page_settings();
        // Read at every new game: the page's packs decide the bank its levels draw from.
        options.settings_source = [] {
            Settings settings = web_page_settings();
            read_page_packs(settings);
            if (const auto& game = program().game) use_page_bank(*game->level_manager(), settings);
            return settings;
        };
        options.sessions_written = announce_sessions_written;
        program().game = make_game(std::move(options));
        apply_web_dom_overlay(*program().game, game_key);
    } catch (...) {
        close_down();
        throw;
    }
    SDL_AddEventWatch(wake_on_event, nullptr);
    // The browser calls back once per animation frame; control returns to it after each.
    emscripten_request_animation_frame_loop(web_animation_frame, nullptr);
}

}  // namespace tallowen

// Called by the page, between frames.
extern "C" {

// The row the open session would get if it were stopped now ("" with none open), so the
// page can keep it safe before it goes away. The session stays open; the text stays valid
// until the next call.
EMSCRIPTEN_KEEPALIVE const char* tallowen_open_session_row() {
    static std::string row;
    row.clear();
    try {
        if (const auto& game = tallowen::program().game) row = game->session_logger()->row_if_finished_now("stopped");
    } catch (...) {
        row.clear();
    }
    return row.c_str();
}

// Ends the open session as stopped, for a game that has stopped running.
EMSCRIPTEN_KEEPALIVE void tallowen_stop_session() {
    try {
        if (const auto& game = tallowen::program().game) game->finish_session("stopped");
    } catch (...) {
    }
}

// For the page's screen-reader list: the option that has the keyboard focus while a
// question waits for its answer, else -1.
EMSCRIPTEN_KEEPALIVE int tallowen_focused_option() {
    const tallowen::ChoiceGame* game = tallowen::program().game.get();
    if (game == nullptr || game->state() != tallowen::GameState::PLAYING || game->study_phase() ||
        game->level_study_active()) {
        return -1;
    }
    return game->keyboard_focus_index();
}

// For the page's option buttons and screen-reader list: the question on the screen
// (question_json) as JSON text, in memory from malloc that the page frees; nullptr
// before the game is made or when the memory is not there.
EMSCRIPTEN_KEEPALIVE char* tallowen_question_json() {
    try {
        const tallowen::ChoiceGame* game = tallowen::program().game.get();
        if (game == nullptr) return nullptr;
        const std::string json = tallowen::question_json(*game);
        char* copy = static_cast<char*>(std::malloc(json.size() + 1));
        if (copy != nullptr) std::memcpy(copy, json.c_str(), json.size() + 1);
        return copy;
    } catch (...) {
        return nullptr;
    }
}

// Something on the page changed that the game's next frame must see (an action queued,
// the page resized or shown again, the stored session file written into the game's file
// system): a resting loop asks for its next frame.
EMSCRIPTEN_KEEPALIVE void tallowen_wake() {
    try {
        tallowen::wake_loop();
    } catch (...) {
    }
}

#ifdef TALLOWEN_FAULT_HOOKS
EMSCRIPTEN_KEEPALIVE void tallowen_inject_fault(int kind) {
    tallowen::program().injected_fault = kind;
    // A resting loop runs the frame the fault is in.
    tallowen::wake_loop();
}
#endif
}
