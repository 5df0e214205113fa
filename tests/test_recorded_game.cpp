// A whole scripted game in both builds, on a fixed seed and a fixed clock:
// every state text offered to the page and every byte of the session file
// must be exactly the recorded ones. Set TALLOWEN_RECORD=1 to record anew.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "fake_page_host.h"

namespace tallowen {
namespace {

using namespace tallowen::testing;

// Both clocks move one second per reading, from a fixed start.
Clock stepping_clock() {
    auto ticks = std::make_shared<long long>(0);
    Clock c;
    c.local_now = [ticks] {
        const auto start = std::chrono::local_days{std::chrono::year{2026} / 3 / 14} + std::chrono::hours{9};
        return LocalTime{std::chrono::duration_cast<std::chrono::microseconds>(start - std::chrono::local_days{}) +
                         std::chrono::seconds{++*ticks}} +
               std::chrono::local_days{}.time_since_epoch();
    };
    c.monotonic_now = [ticks] { return MonotonicTime{} + std::chrono::seconds{++*ticks}; };
    return c;
}

// One frame of the script: every frame drawn in full, or only the frames where something changed.
using Step = std::function<bool(ChoiceGame&, const std::vector<SDL_Event>&)>;

bool rests(const ChoiceGame& game, const FakePage* page) {
    return page != nullptr ? game.at_rest_in_page() : game.at_rest();
}

// The loop as it rests: while the game is at rest, a frame that brings no event and no
// page action is not run at all (the browser asks for no frame, the desktop waits on
// SDL's queue). `count` counts those frames.
Step resting(const FakePage* page, int& count) {
    return [page, &count](ChoiceGame& game, const std::vector<SDL_Event>& events) {
        if (rests(game, page) && events.empty() && (page == nullptr || page->actions.empty())) {
            ++count;
            return true;
        }
        return frame_if_changed(game, events);
    };
}

// The other way round: while the game is at rest, a loop that never rests runs a few
// more empty frames before each of the script's. At rest they must all be the same
// empty frame. `count` counts them.
Step restless(const FakePage* page, int& count) {
    return [page, &count](ChoiceGame& game, const std::vector<SDL_Event>& events) {
        for (int i = 0; i < 5 && rests(game, page); ++i) {
            ++count;
            frame_if_changed(game, {});
        }
        return frame_if_changed(game, events);
    };
}

void run_frames(ChoiceGame& game, int count, const Step& step) {
    for (int i = 0; i < count; ++i) step(game, {});
}

SDL_Event press_option(const ChoiceGame& game, int index, bool finger) {
    const Rect r = game.option_rects().at(static_cast<std::size_t>(index));
    if (finger) {
        return finger_event(static_cast<float>(r.centerx()) / static_cast<float>(game.screen()->w),
                            static_cast<float>(r.centery()) / static_cast<float>(game.screen()->h));
    }
    return mouse_event(r.centerx(), r.centery());
}

// Frames pass until the question on the screen takes answers, as a player reads it first.
void wait_for_answers(ChoiceGame& game, const Step& step) {
    for (int i = 0; i < 100 && game.answer_guard() > 0; ++i) step(game, {});
}

// Plays one level with every way of answering: keyboard focus, mouse, finger, a press in a gap.
void play_mixed_level(ChoiceGame& game, int level, const Step& step) {
    for (int q = 0; q < 5 && game.state() == GameState::PLAYING; ++q) {
        const int right = correct_option(game);
        const int n = static_cast<int>(game.option_rects().size());
        const bool answer_right = (level + q) % 3 != 0;
        const int pick = answer_right ? right : (right + 1) % n;
        wait_for_answers(game, step);
        switch ((level * 5 + q) % 4) {
            case 0: {
                step(game, {key_event(SDLK_UP), key_event(SDLK_DOWN)});
                std::vector<SDL_Event> keys;
                keys.reserve(static_cast<std::size_t>(pick));
                for (int i = 0; i < pick; ++i) keys.push_back(key_event(SDLK_DOWN));
                step(game, keys);
                step(game, {key_event(SDLK_RETURN)});
                break;
            }
            case 1: step(game, {mouse_event(2, 2), press_option(game, pick, false)}); break;
            case 2: step(game, {press_option(game, pick, true)}); break;
            default: step(game, {key_event(SDLK_i), wheel_event(-2), press_option(game, pick, false)}); break;
        }
        for (int i = 0; i < 500 && game.state() == GameState::FEEDBACK; ++i) {
            step(game, i == 3 ? std::vector<SDL_Event>{key_event(SDLK_SPACE)} : std::vector<SDL_Event>{});
        }
    }
}

// The script; `page` is set in the browser build and gets some of the presses as page actions.
void play_script(ChoiceGame& game, FakePage* page, const Step& step) {
    auto act = [&](const char* action, SDL_Event otherwise) {
        if (page != nullptr) {
            page->actions.push_back(page_string(action));
            step(game, {});
        } else {
            step(game, {otherwise});
        }
    };
    run_frames(game, 2, step);
    step(game, {key_event(SDLK_i)});
    step(game, {wheel_event(-3), wheel_event(1)});
    step(game, {key_event(SDLK_ESCAPE)});
    step(game, {key_event(SDLK_i)});
    act("menu", key_event(SDLK_ESCAPE));
    act("start", key_event(SDLK_SPACE));
    play_mixed_level(game, 0, step);
    act("next", key_event(SDLK_SPACE));
    wait_for_answers(game, step);
    step(game, {press_option(game, 0, false)});
    step(game, {key_event(SDLK_ESCAPE)});  // stops the session during the feedback
    run_frames(game, 3, step);
    step(game, {mouse_event(10, 10)});  // a new game
    for (int level = 0; level < TOTAL_LEVELS; ++level) {
        play_mixed_level(game, level, step);
        if (game.state() == GameState::LEVEL_COMPLETE) {
            if (level % 2 == 0) {
                act("next", key_event(SDLK_RETURN));
            } else {
                step(game, {finger_event(0.5f, 0.5f)});
            }
        }
    }
    run_frames(game, 2, step);
    act("menu", key_event(SDLK_SPACE));
    step(game, {key_event(SDLK_SPACE)});
    play_mixed_level(game, 3, step);
    step(game, {quit_event()});
}

std::string recorded(const std::string& name) {
    return read_file(std::filesystem::path(TALLOWEN_SOURCE_DIR) / "tests/data" / name);
}

void compare_or_record(const std::string& name, const std::string& text) {
    const std::filesystem::path path = std::filesystem::path(TALLOWEN_SOURCE_DIR) / "tests/data" / name;
    const char* record = std::getenv("TALLOWEN_RECORD");
    if (record != nullptr && std::string(record) == "1") {
        std::ofstream(path, std::ios::binary) << text;
    }
    const std::string expected = recorded(name);
    ASSERT_FALSE(expected.empty()) << path;
    if (text != expected) {
        std::ofstream(std::filesystem::path(TALLOWEN_TEST_BINARY_DIR) / name, std::ios::binary) << text;
    }
    EXPECT_TRUE(text == expected) << name << " differs; this run's text is in " << TALLOWEN_TEST_BINARY_DIR;
}

struct Drawing {
    const char* name;
    bool (*step)(ChoiceGame&, const std::vector<SDL_Event>&);
    // The frames at rest: as the script has them, left out, or more of them.
    enum class AtRest { AsScripted, LeftOut, More } at_rest = AtRest::AsScripted;
};

void PrintTo(const Drawing& drawing, std::ostream* os) { *os << drawing.name; }

// The script's step for a drawing; `count` counts the frames at rest left out or added.
Step step_for(const Drawing& drawing, const FakePage* page, int& count) {
    switch (drawing.at_rest) {
        case Drawing::AtRest::LeftOut: return resting(page, count);
        case Drawing::AtRest::More: return restless(page, count);
        case Drawing::AtRest::AsScripted: break;
    }
    return drawing.step;
}

// A resting run that never rested, or a restless one that never added a frame, shows nothing.
void expect_frames_at_rest(const Drawing& drawing, int count) {
    if (drawing.at_rest != Drawing::AtRest::AsScripted) {
        EXPECT_GT(count, 0) << "no frame at rest";
    }
}

// The page is offered a text only when it differs from the last, so a frame
// left undrawn because nothing changed, or not run at all because the game was at
// rest, must leave the recorded texts as they are.
class RecordedGame : public ::testing::TestWithParam<Drawing> {};

INSTANTIATE_TEST_SUITE_P(EveryFrameOrChangedOnly, RecordedGame,
                         ::testing::Values(Drawing{"EveryFrame", frame}, Drawing{"ChangedOnly", frame_if_changed},
                                           Drawing{"RestingLoop", frame_if_changed, Drawing::AtRest::LeftOut},
                                           Drawing{"MoreFramesAtRest", frame_if_changed, Drawing::AtRest::More}),
                         [](const ::testing::TestParamInfo<Drawing>& info) { return std::string(info.param.name); });

// The recorded games wait out the game's own answer guard before every answer.
TEST_P(RecordedGame, DesktopSessionFileIsByteForByteTheRecordedOne) {
    GameOptions options;
    options.answer_guard_frames = ANSWER_GUARD_FRAMES;
    options.session_clock = stepping_clock();
    std::unique_ptr<Game> game = make_game(options);
    int at_rest = 0;
    play_script(*game, nullptr, step_for(GetParam(), nullptr, at_rest));
    compare_or_record("desktop_sessions.csv", read_file(game->session_logger()->file_path()));
    expect_frames_at_rest(GetParam(), at_rest);
}

// Played as a resident, the same game lands in the resident's own file with
// the same bytes; the shared file is never made and the name is in neither.
TEST_P(RecordedGame, AResidentsSessionFileIsByteForByteTheRecordedOne) {
    const std::filesystem::path records = fresh_dir(std::string("recorded_resident_") + GetParam().name);
    PlayerChoice resident;
    resident.id = "1";
    resident.name = "김 영희";
    resident.log_dir = records / "profiles" / "1";
    GameOptions options;
    options.answer_guard_frames = ANSWER_GUARD_FRAMES;
    options.session_clock = stepping_clock();
    options.residents = {resident};
    options.player = resident;
    std::unique_ptr<Game> game = make_game(options);
    // Where the fixture puts the shared file: its folder for this test.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test_name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : test_name) {
        if (c == '/') c = '_';
    }
    const std::filesystem::path shared_file = std::filesystem::path(TALLOWEN_TEST_BINARY_DIR) / "scratch" / test_name /
                                              "session_logs" / session_file_name(GAME_SESSION_NAME);
    int at_rest = 0;
    play_script(*game, nullptr, step_for(GetParam(), nullptr, at_rest));
    // The same folder, however the platform spells it (Windows: a drive and backslashes).
    std::error_code same_error;
    ASSERT_TRUE(std::filesystem::equivalent(game->session_logger()->log_dir(), resident.log_dir, same_error))
        << game->session_logger()->log_dir() << " " << same_error.message();
    const std::string bytes = read_file(game->session_logger()->file_path());
    compare_or_record("desktop_sessions.csv", bytes);
    EXPECT_FALSE(std::filesystem::exists(shared_file)) << shared_file;
    EXPECT_TRUE(std::filesystem::exists(shared_file.parent_path().parent_path())) << "the fixture's folder moved";
    EXPECT_EQ(bytes.find("영희"), std::string::npos);
    expect_frames_at_rest(GetParam(), at_rest);
}

TEST_P(RecordedGame, BrowserStateTextsAndSessionFileAreTheRecordedOnes) {
    GameOptions options;
    options.answer_guard_frames = ANSWER_GUARD_FRAMES;
    options.session_clock = stepping_clock();
    WebRig rig = web_rig(options);
    int at_rest = 0;
    play_script(*rig.game, rig.page.get(), step_for(GetParam(), rig.page.get(), at_rest));
    std::string texts;
    for (const std::string& t : rig.page->offered) texts += t + "\n";
    compare_or_record("browser_states.txt", texts);
    compare_or_record("browser_sessions.csv", read_file(rig.game->session_logger()->file_path()));
    expect_frames_at_rest(GetParam(), at_rest);
}

// Every text the screens ask for during the whole game has its text: one that
// were missing would show its key to the player.
TEST_P(RecordedGame, EveryTextTheScreensAskForHasItsText) {
    auto missing = [](const ChoiceGame& game) {
        std::string keys;
        for (const std::string& key : game.language_manager().missing_keys()) keys += " " + key;
        return keys;
    };
    int at_rest = 0;
    std::unique_ptr<Game> desktop = make_game();
    play_script(*desktop, nullptr, step_for(GetParam(), nullptr, at_rest));
    EXPECT_EQ(missing(*desktop), "") << "desktop";
    WebRig rig = web_rig(GameOptions{});
    play_script(*rig.game, rig.page.get(), step_for(GetParam(), rig.page.get(), at_rest));
    EXPECT_EQ(missing(*rig.game), "") << "browser";
}

}  // namespace
}  // namespace tallowen
