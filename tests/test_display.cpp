// The window side of the desktop game: how SDL's video is started, the window
// fitted to the screen, the scaled present, text input, the guide-key line.
#include <SDL.h>
#include <gtest/gtest.h>

#ifdef __linux__
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include "platform/video_start.h"
#include "render/display.h"
#include "render/frame_scaler.h"
#include "screens/ui.h"

namespace tallowen {
namespace {

using namespace tallowen::testing;

// --- choosing the video start ----------------------------------------------

struct PlanCase {
    const char* name;
    std::map<std::string, std::string> env;
    WaylandSeat seat;  // what the compositor would answer
    bool probed;       // whether the compositor is asked at all
    std::optional<std::string> driver_list;
    bool refused;
};

class VideoPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(VideoPlan, WaylandIsKeptFromSdlOnlyWhenTheCompositorHasNoSeat) {
    const PlanCase& c = GetParam();
    std::vector<std::string> asked;
    const VideoStartPlan plan = plan_video_start(
        [&](const char* name) -> std::optional<std::string> {
            auto it = c.env.find(name);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        },
        [&](const std::string& path) {
            asked.push_back(path);
            return c.seat;
        });
    EXPECT_EQ(!asked.empty(), c.probed);
    EXPECT_EQ(plan.driver_list, c.driver_list);
    EXPECT_EQ(plan.refusal.has_value(), c.refused);
    if (plan.refusal) {
        // One line that names the compositor and what to try.
        EXPECT_EQ(plan.refusal->find('\n'), std::string::npos);
        EXPECT_NE(plan.refusal->find(asked.at(0)), std::string::npos);
        EXPECT_NE(plan.refusal->find("SDL_VIDEODRIVER=x11"), std::string::npos);
    }
}

const std::map<std::string, std::string> WAYLAND_ONLY{{"XDG_RUNTIME_DIR", "/run/user/1"}, {"WAYLAND_DISPLAY", "w"}};

std::map<std::string, std::string> with(std::map<std::string, std::string> env, const std::string& k,
                                        const std::string& v) {
    env[k] = v;
    return env;
}

INSTANTIATE_TEST_SUITE_P(
    Display, VideoPlan,
    ::testing::Values(
        PlanCase{"NoSeatNoX_Refused", WAYLAND_ONLY, WaylandSeat::no_seat, true, std::nullopt, true},
        PlanCase{"SeatNoX_LeftAlone", WAYLAND_ONLY, WaylandSeat::seat, true, std::nullopt, false},
        PlanCase{"NoCompositor_LeftAlone", WAYLAND_ONLY, WaylandSeat::no_compositor, true, std::nullopt, false},
        PlanCase{"NoAnswer_LeftAlone", WAYLAND_ONLY, WaylandSeat::unknown, true, std::nullopt, false},
        // SDL tries X11 first and never reaches Wayland.
        PlanCase{"XNamed_NotAsked", with(WAYLAND_ONLY, "DISPLAY", ":0"), WaylandSeat::no_seat, false, std::nullopt,
                 false},
        PlanCase{"AskedForX11_NotAsked", with(WAYLAND_ONLY, "SDL_VIDEODRIVER", "x11"), WaylandSeat::no_seat, false,
                 std::nullopt, false},
        PlanCase{"AskedForWayland_Refused", with(with(WAYLAND_ONLY, "DISPLAY", ":0"), "SDL_VIDEODRIVER", "wayland"),
                 WaylandSeat::no_seat, true, std::nullopt, true},
        PlanCase{"AskedForAList_WaylandTakenOut", with(WAYLAND_ONLY, "SDL_VIDEODRIVER", "Wayland,x11,kmsdrm"),
                 WaylandSeat::no_seat, true, std::string("x11,kmsdrm"), false},
        PlanCase{"HandedSocket_NotAsked", with(WAYLAND_ONLY, "WAYLAND_SOCKET", "5"), WaylandSeat::no_seat, false,
                 std::nullopt, false},
        PlanCase{"NoRuntimeDir_NotAsked", {{"WAYLAND_DISPLAY", "w"}}, WaylandSeat::no_seat, false, std::nullopt, false},
        PlanCase{
            "AbsoluteSocket_Asked", {{"WAYLAND_DISPLAY", "/tmp/w"}}, WaylandSeat::no_seat, true, std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Display, WaylandSocketPathFollowsLibwayland) {
    auto env_of = [](const std::map<std::string, std::string>& env) {
        return [env](const char* name) -> std::optional<std::string> {
            auto it = env.find(name);
            if (it == env.end()) return std::nullopt;
            return it->second;
        };
    };
    EXPECT_EQ(wayland_socket_path(env_of({{"XDG_RUNTIME_DIR", "/r"}})), "/r/wayland-0");
    EXPECT_EQ(wayland_socket_path(env_of({{"XDG_RUNTIME_DIR", "/r"}, {"WAYLAND_DISPLAY", "wl-1"}})), "/r/wl-1");
    EXPECT_EQ(wayland_socket_path(env_of({{"WAYLAND_DISPLAY", "/abs/sock"}})), "/abs/sock");
    EXPECT_EQ(wayland_socket_path(env_of({{"WAYLAND_DISPLAY", "wl-1"}})), std::nullopt);
}

#ifdef __linux__
// A compositor that answers the registry request with the given globals, each
// sent in pieces to test the reassembly; `answer` false: it reads and never replies.
class FakeCompositor {
public:
    FakeCompositor(std::vector<std::string> globals, bool answer) {
        path_ = (std::filesystem::path(TALLOWEN_TEST_BINARY_DIR) / ("wl-fake-" + std::to_string(::getpid()))).string();
        std::filesystem::remove(path_);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path_.c_str(), sizeof(a.sun_path) - 1);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        thread_ = std::thread([this, globals = std::move(globals), answer] { serve(globals, answer); });
    }
    ~FakeCompositor() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
        std::filesystem::remove(path_);
    }
    const std::string& path() const { return path_; }

private:
    static void put(std::vector<std::uint8_t>& out, std::uint32_t v) {
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        out.insert(out.end(), b, b + 4);
    }
    void serve(const std::vector<std::string>& globals, bool answer) {
        pollfd p{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&p, 1, 50) == 0) {
        }
        if (stop_) return;
        const int client = ::accept(listener_, nullptr, nullptr);
        std::uint8_t request[24];
        std::size_t got = 0;
        while (got < sizeof(request)) {
            const ssize_t n = ::recv(client, request + got, sizeof(request) - got, 0);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        std::vector<std::uint8_t> out;
        std::uint32_t name = 1;
        for (const std::string& g : globals) {
            const auto length = static_cast<std::uint32_t>(g.size() + 1);
            const std::uint32_t padded = (length + 3) / 4 * 4;
            put(out, 2);
            put(out, ((8 + 4 + 4 + padded + 4) << 16) | 0);
            put(out, name++);
            put(out, length);
            out.insert(out.end(), g.begin(), g.end());
            out.insert(out.end(), padded - g.size(), 0);
            put(out, 1);
        }
        put(out, 3);  // wl_callback.done
        put(out, (12u << 16) | 0);
        put(out, 0);
        if (answer) {
            for (std::size_t at = 0; at < out.size(); at += 7) {
                ::send(client, out.data() + at, std::min<std::size_t>(7, out.size() - at), MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::close(client);
    }

    std::string path_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(Display, ProbeReadsWhetherTheCompositorOffersASeat) {
    {
        FakeCompositor with_seat({"wl_compositor", "wl_shm", "wl_seat", "xdg_wm_base"}, true);
        EXPECT_EQ(probe_wayland_seat(with_seat.path()), WaylandSeat::seat);
    }
    {
        // Names that merely contain the word do not count.
        FakeCompositor seatless({"wl_compositor", "wl_seatx", "zwp_input_panel_v1", "xdg_wm_base"}, true);
        EXPECT_EQ(probe_wayland_seat(seatless.path()), WaylandSeat::no_seat);
    }
    {
        FakeCompositor silent({"wl_seat"}, false);
        EXPECT_EQ(probe_wayland_seat(silent.path(), 200), WaylandSeat::unknown);
    }
    EXPECT_EQ(probe_wayland_seat((std::filesystem::path(TALLOWEN_TEST_BINARY_DIR) / "no-such-socket").string()),
              WaylandSeat::no_compositor);
}

#endif

TEST(Display, SdlFailureTextIsOneLineThatSaysWhatToTry) {
    const std::string with_reason =
        sdl_failure_text("cannot open the game window", "No available video device", "", "wayland");
    EXPECT_EQ(with_reason,
              "cannot open the game window: No available video device (video back-end asked for: "
              "SDL_VIDEODRIVER=wayland)");
    const std::string without = sdl_failure_text("cannot reach the window surface", "", "wayland", "");
    EXPECT_EQ(without.find('\n'), std::string::npos);
    EXPECT_NE(without.find("cannot reach the window surface; SDL gave no reason (video back-end wayland)"),
              std::string::npos);
    EXPECT_NE(without.find("SDL_VIDEODRIVER=x11"), std::string::npos);
    EXPECT_NE(sdl_failure_text("x", "", "", "").find("SDL's default video back-ends"), std::string::npos);
}

TEST(Display, NativeFramebufferOnlyWhereTheBackEndHasOne) {
    for (const char* d : {"x11", "windows", "dummy", "offscreen"}) EXPECT_TRUE(has_native_framebuffer(d)) << d;
    for (const char* d : {"wayland", "KMSDRM", "cocoa", "RPI", ""}) EXPECT_FALSE(has_native_framebuffer(d)) << d;
}

// --- the window's size ------------------------------------------------------

TEST(Display, WindowFitsTheUsableAreaWithTheFramesAspect) {
    struct Case {
        int lw, lh, uw, uh, w, h;
    };
    const Case cases[] = {
        {1100, 740, 1024, 768, 1024, 688},   // too wide: width binds
        {1100, 740, 1024, 738, 1024, 688},   // both too large, width still binds
        {1100, 740, 1200, 700, 1040, 700},   // too high: height binds
        {1440, 900, 1920, 1080, 1440, 900},  // fits: the frame's own size
        {1440, 900, 1440, 900, 1440, 900},   // fits exactly
        {1100, 740, 0, 0, 1100, 740},        // unknown area
    };
    for (const Case& c : cases) {
        const Point size = fit_window(c.lw, c.lh, c.uw, c.uh);
        EXPECT_EQ(size, (Point{c.w, c.h})) << c.lw << "x" << c.lh << " in " << c.uw << "x" << c.uh;
        EXPECT_LE(size.x, std::max(c.uw, c.lw));
    }
}

// --- the scaled present -----------------------------------------------------

SurfacePtr frame_surface(int w, int h) {
    return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_XRGB8888));
}

void paint(SDL_Surface* s, SDL_Rect r, Uint32 seed) {
    std::mt19937 rng(seed);
    for (int y = r.y; y < r.y + r.h; ++y) {
        auto* row =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch);
        for (int x = r.x; x < r.x + r.w; ++x) row[x] = rng() & 0xFFFFFFu;
    }
}

bool same_pixels(const SDL_Surface* a, const SDL_Surface* b, std::string* where) {
    for (int y = 0; y < a->h; ++y) {
        const auto at = static_cast<std::ptrdiff_t>(y);
        const auto* ra = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(a->pixels) + at * a->pitch);
        const auto* rb = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(b->pixels) + at * b->pitch);
        for (int x = 0; x < a->w; ++x) {
            if (ra[x] != rb[x]) {
                *where = std::to_string(x) + "," + std::to_string(y);
                return false;
            }
        }
    }
    return true;
}

// The pixels of `area` row after row, as the display keeps them before a part is drawn.
std::vector<Uint32> pixels_in(const SDL_Surface* s, Rect area) {
    std::vector<Uint32> out;
    for (int y = area.y; y < area.bottom(); ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) +
                                                          static_cast<std::ptrdiff_t>(y) * s->pitch);
        out.insert(out.end(), row + area.x, row + area.right());
    }
    return out;
}

TEST(Display, ChangesFromFindTheSmallestRectangleInsideTheArea) {
    auto frame = frame_surface(64, 40);
    SDL_FillRect(frame.get(), nullptr, 0x123456);
    const Rect area{4, 6, 50, 30};
    const std::vector<Uint32> before = pixels_in(frame.get(), area);
    EXPECT_EQ(changes_from(frame.get(), area, before.data(), area.width), std::nullopt);
    const SDL_Rect a{5, 7, 3, 2};
    const SDL_Rect b{50, 30, 1, 4};
    // Outside the area: not looked at.
    const SDL_Rect outside{60, 0, 4, 40};
    SDL_FillRect(frame.get(), &a, 0xFF0000);
    SDL_FillRect(frame.get(), &b, 0x00FF00);
    SDL_FillRect(frame.get(), &outside, 0x0000FF);
    EXPECT_EQ(changes_from(frame.get(), area, before.data(), area.width), (Rect{5, 7, 46, 27}));
    // A part of the kept area, read with the kept rows' stride.
    const Rect right_half{30, 6, 24, 30};
    EXPECT_EQ(changes_from(frame.get(), right_half, before.data() + (right_half.x - area.x), area.width),
              (Rect{50, 30, 1, 4}));
}

// The digest finds every changed run, in whole runs of its tile width: a single
// pixel, one bit of one, the last narrower run of a row, a change that puts back
// the pixels shown two frames before, and a run taken on its own since.
TEST(Display, ShownDigestFindsEveryChangeInWholeRuns) {
    constexpr int kTile = ShownDigest::TILE;
    auto frame = frame_surface(3 * kTile + 10, 20);
    paint(frame.get(), SDL_Rect{0, 0, frame->w, frame->h}, 3);
    ShownDigest digest;
    EXPECT_FALSE(digest.holds(frame->w, frame->h));
    EXPECT_EQ(digest.take(frame.get()), (Rect{0, 0, frame->w, frame->h})) << "a first frame is all new";
    EXPECT_TRUE(digest.holds(frame->w, frame->h));
    EXPECT_EQ(digest.take(frame.get()), std::nullopt);

    auto* px = static_cast<Uint32*>(frame->pixels);
    const int stride = frame->pitch / 4;
    struct Case {
        const char* name;
        int x, y;
        Uint32 flip;
        Rect expected;
    };
    const Case cases[] = {
        {"one pixel", 70, 3, 0x00FF00FFu, Rect{kTile, 3, kTile, 1}},
        {"one bit", 5, 19, 0x1u, Rect{0, 19, kTile, 1}},
        {"in the narrow last run", 3 * kTile + 9, 0, 0x800000u, Rect{3 * kTile, 0, 10, 1}},
    };
    for (const Case& c : cases) {
        px[c.y * stride + c.x] ^= c.flip;
        EXPECT_EQ(digest.take(frame.get()), c.expected) << c.name;
        EXPECT_EQ(digest.take(frame.get()), std::nullopt) << c.name << ": taken";
        // Put back, the pixel differs from the frame shown last again.
        px[c.y * stride + c.x] ^= c.flip;
        EXPECT_EQ(digest.take(frame.get()), c.expected) << c.name << ": put back";
    }
    // Two changes far apart: one rectangle over both.
    px[1 * stride + 1] ^= 1u;
    px[15 * stride + 2 * kTile + 1] ^= 1u;
    EXPECT_EQ(digest.take(frame.get()), (Rect{0, 1, 3 * kTile, 15}));

    // A run taken on its own counts as shown: the frame differs from it there.
    const std::vector<Uint32> zeros(kTile, 0);
    digest.take_run(1, 8, zeros.data());
    EXPECT_EQ(digest.take(frame.get()), (Rect{kTile, 8, kTile, 1}));
    EXPECT_EQ(digest.take(frame.get()), std::nullopt);

    auto wider = frame_surface(frame->w + 1, frame->h);
    paint(wider.get(), SDL_Rect{0, 0, wider->w, wider->h}, 3);
    EXPECT_EQ(digest.take(wider.get()), (Rect{0, 0, wider->w, wider->h})) << "another size is taken whole";
    digest.clear();
    EXPECT_FALSE(digest.holds(wider->w, wider->h));
}

// Scaling only the reach of each change (found exactly, or in the digest's
// whole runs) leaves the window exactly as scaling the whole frame anew would,
// for growing and shrinking scales and odd boxes.
TEST(Display, ScalingWhatChangedEqualsScalingEverything) {
    struct Case {
        int fw, fh, ww, wh;
    };
    const Case cases[] = {{1440, 900, 2560, 1440}, {1100, 740, 1024, 688}, {1440, 900, 3840, 2160}, {97, 61, 301, 97}};
    for (const bool by_digest : {false, true}) {
        for (const Case& c : cases) {
            auto frame = frame_surface(c.fw, c.fh);
            auto window = frame_surface(c.ww, c.wh);
            auto whole = frame_surface(c.ww, c.wh);
            if (!can_scale_part(frame.get(), window.get())) GTEST_SKIP() << "built without pixman";
            const Rect box = Letterbox::fit(c.fw, c.fh, c.ww, c.wh).target;
            paint(frame.get(), SDL_Rect{0, 0, c.fw, c.fh}, 1);
            ShownDigest digest;
            digest.take(frame.get());
            SDL_FillRect(window.get(), nullptr, 0);
            scale_part(frame.get(), window.get(), box, box);
            std::mt19937 rng(7);
            for (int round = 0; round < 12; ++round) {
                const int w = 1 + static_cast<int>(rng() % static_cast<unsigned>(c.fw / 3));
                const int h = 1 + static_cast<int>(rng() % static_cast<unsigned>(c.fh / 3));
                const Rect r{static_cast<int>(rng() % static_cast<unsigned>(c.fw - w + 1)),
                             static_cast<int>(rng() % static_cast<unsigned>(c.fh - h + 1)), w, h};
                // The part as a present in part sees it: a little larger than what is painted.
                const Rect part =
                    intersection(Rect{r.x - 3, r.y - 2, r.width + 6, r.height + 4}, Rect{0, 0, c.fw, c.fh});
                const std::vector<Uint32> before = pixels_in(frame.get(), part);
                paint(frame.get(), SDL_Rect{r.x, r.y, r.width, r.height}, static_cast<Uint32>(round + 2));
                const auto changed =
                    by_digest ? digest.take(frame.get()) : changes_from(frame.get(), part, before.data(), part.width);
                ASSERT_TRUE(changed.has_value());
                EXPECT_TRUE(changed->covers(r)) << "round " << round;
                const Rect reach = scaled_reach(c.fw, c.fh, box, *changed);
                scale_part(frame.get(), window.get(), box, reach);
                SDL_FillRect(whole.get(), nullptr, 0);
                scale_part(frame.get(), whole.get(), box, box);
                std::string where;
                ASSERT_TRUE(same_pixels(window.get(), whole.get(), &where))
                    << (by_digest ? "digest, " : "exact, ") << c.fw << "x" << c.fh << " onto " << c.ww << "x" << c.wh
                    << ", round " << round << ": first difference at " << where;
            }
        }
    }
}

// --- the real display under the dummy driver --------------------------------

TEST(Display, FullScreenSizedWindowSendsOnlyChangedFramesAndShowsTheWholeFrame) {
    auto game = make_game();
    Display& display = *game->display();
    SDL_SetWindowSize(display.window(), 1920, 1080);
    frame(*game);
    frame(*game);
    SDL_Surface* ws = SDL_GetWindowSurface(display.window());
    ASSERT_NE(ws, nullptr);
    ASSERT_EQ(ws->w, 1920);
    const std::uint64_t updates = display.window_updates();
    for (int i = 0; i < 5; ++i) frame(*game);
    EXPECT_EQ(display.window_updates(), updates) << "a still menu was sent to the window again";

    // A question changes the frame: it reaches the window, scaled whole.
    frame(*game, {key_event(SDLK_SPACE)});
    EXPECT_EQ(display.window_updates(), updates + 1);
    if (!can_scale_part(display.screen(), ws)) GTEST_SKIP() << "built without pixman";
    auto expected = SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, ws->format->format));
    SDL_FillRect(expected.get(), nullptr, SDL_MapRGB(ws->format, 252, 248, 240));
    const Rect box = Letterbox::fit(display.width(), display.height(), 1920, 1080).target;
    scale_part(display.screen(), expected.get(), box, box);
    std::string where;
    EXPECT_TRUE(same_pixels(ws, expected.get(), &where)) << "first difference at " << where;
}

TEST(Display, TextInputIsOffAfterStartAndAfterEveryFocusGain) {
    auto game = make_game();
    EXPECT_FALSE(SDL_IsTextInputActive()) << "text input on after start";
    for (int round = 0; round < 2; ++round) {
        // What an input method or SDL itself does on the way.
        SDL_StartTextInput();
        ASSERT_TRUE(SDL_IsTextInputActive());
        SDL_Event focus{};
        focus.type = SDL_WINDOWEVENT;
        focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
        focus.window.windowID = SDL_GetWindowID(game->display()->window());
        SDL_PushEvent(&focus);
        EXPECT_TRUE(game->handle_events());
        EXPECT_FALSE(SDL_IsTextInputActive()) << "text input on after focus gain " << round;
    }
}

// --- the guide-key line -----------------------------------------------------

TEST(Display, APressOnTheGuideKeyLineOpensTheGuide) {
    struct Case {
        const char* name;
        bool web;
        bool on_line;
        GameState after;
    };
    const Case cases[] = {
        {"desktop_on_line", false, true, GameState::LICENSE},
        {"desktop_beside_line", false, false, GameState::PLAYING},
        {"browser_on_line", true, true, GameState::PLAYING},  // the page shows no such line
    };
    for (const Case& c : cases) {
        GameOptions options;
        options.web = c.web;
        auto game = make_game(options);
        frame(*game);
        const Rect line = game->ui_renderer()->menu_guide_line();
        ASSERT_GT(line.width, 0);
        const Point at = c.on_line ? Point{line.x + 1, line.bottom() - 1} : Point{line.x - 2, line.centery()};
        SDL_Event press = mouse_event(at.x, at.y);
        game->handle_event_batch(std::span<const SDL_Event>(&press, 1));
        EXPECT_EQ(game->state(), c.after) << c.name;
        EXPECT_EQ(game->session_active(), c.after == GameState::PLAYING) << c.name;
    }
}

}  // namespace
}  // namespace tallowen
