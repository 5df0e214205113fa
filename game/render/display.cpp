#include "render/display.h"

#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <thread>

#include "platform/platform_utils.h"
#include "platform/video_start.h"
#include "render/frame_scaler.h"

namespace tallowen {

void start_sdl() {
    setup_sdl_environment();
    // One touch is one press: SDL would otherwise also report it as a mouse click.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
#ifdef TALLOWEN_WEB
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
#else
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (const auto& refusal = prepare_video_start().refusal) {
            throw std::runtime_error(*refusal);
        }
    }
#endif
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS) != 0) {
        throw std::runtime_error(sdl_failure_text("SDL cannot start its video"));
    }
}

void shutdown_sdl() {
    if (TTF_WasInit() != 0) {
        TTF_Quit();
    }
    IMG_Quit();
    SDL_Quit();
}

Letterbox Letterbox::fit(int lw, int lh, int ww, int wh) {
    if (lw <= 0 || lh <= 0 || ww <= 0 || wh <= 0) {
        return {Rect{0, 0, lw, lh}};
    }
    // Whichever side binds first decides the scale; the other gets equal bars.
    int tw = ww;
    int th = static_cast<int>(static_cast<long long>(lh) * ww / lw);
    if (th > wh) {
        th = wh;
        tw = static_cast<int>(static_cast<long long>(lw) * wh / lh);
    }
    tw = std::max(tw, 1);
    th = std::max(th, 1);
    return {Rect{(ww - tw) / 2, (wh - th) / 2, tw, th}};
}

Point Letterbox::to_logical(int lw, int lh, double wx, double wy) const {
    double lx = (wx - target.x) * lw / target.width;
    double ly = (wy - target.y) * lh / target.height;
    // A position far outside a window smaller than the frame maps beyond the
    // range of int; it stays at the edge of that range, far outside the frame.
    auto pixel = [](double v) {
        const double f = std::floor(v);
        if (!(f > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
        if (f >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
        return static_cast<int>(f);
    };
    return Point{pixel(lx), pixel(ly)};
}

Point fit_window(int lw, int lh, int uw, int uh) {
    if (uw <= 0 || uh <= 0 || (lw <= uw && lh <= uh)) {
        return {lw, lh};
    }
    const Rect box = Letterbox::fit(lw, lh, uw, uh).target;
    return {box.width, box.height};
}

Display::Display(int width, int height, const std::string& caption, bool resizable) : width_(width), height_(height) {
    Uint32 flags = SDL_WINDOW_SHOWN;
    Point size{width, height};
    SDL_Rect usable{};
    if (resizable) {
        flags |= SDL_WINDOW_RESIZABLE;
        // A window larger than the screen hides part of the game; a smaller one
        // shows all of it scaled. The drivers without a screen have nothing to fit.
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool screenless =
            driver != nullptr && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
        if (!screenless && SDL_GetDisplayUsableBounds(0, &usable) == 0) {
            size = fit_window(width, height, usable.w, usable.h);
        }
    }
    SDL_ClearError();
    window_.reset(
        SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y, flags));
    if (!window_) {
        throw std::runtime_error(sdl_failure_text("cannot open the game window"));
    }
    SDL_SetWindowTitle(window_.get(), caption.c_str());
    if (resizable && (size.x != width || size.y != height)) {
        // The frame the window manager adds counts against the usable area too.
        int top = 0;
        int left = 0;
        int bottom = 0;
        int right = 0;
        if (SDL_GetWindowBordersSize(window_.get(), &top, &left, &bottom, &right) == 0 &&
            top + bottom + left + right > 0) {
            const Point inner = fit_window(width, height, usable.w - left - right, usable.h - top - bottom);
            if (inner.x != size.x || inner.y != size.y) {
                SDL_SetWindowSize(window_.get(), inner.x, inner.y);
                SDL_SetWindowPosition(window_.get(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
            }
        }
    }
    // Back-ends that show a software frame themselves do it for far less than
    // SDL's texture path, which on a machine without a GPU is a software
    // OpenGL renderer costing whole cores; the others (Wayland, KMSDRM, macOS)
    // have no window surface without that path.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && has_native_framebuffer(driver)) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    SDL_ClearError();
    SDL_Surface* ws = SDL_GetWindowSurface(window_.get());
    if (ws == nullptr) {
        throw std::runtime_error(sdl_failure_text("cannot reach the window surface"));
    }
    // Drawing in the window's own pixel format keeps the present a plain copy.
    logical_.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, ws->format->format));
    if (!logical_) {
        throw std::runtime_error(sdl_failure_text("cannot create the frame surface"));
    }
    // The game types no text: keys are keys, also under an input method.
    SDL_StopTextInput();
    SDL_AddEventWatch(&Display::watch_window, this);
}

namespace {

// True when blitting `from` onto `to` is a plain copy of every byte: the same
// format, nothing blended, keyed or modulated, and nothing clipped away.
bool blit_is_copy(SDL_Surface* from, SDL_Surface* to) {
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    Uint8 alpha = 0;
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    SDL_GetSurfaceBlendMode(from, &mode);
    SDL_GetSurfaceAlphaMod(from, &alpha);
    SDL_GetSurfaceColorMod(from, &r, &g, &b);
    SDL_Rect clip;
    SDL_GetClipRect(to, &clip);
    return from->format->format == to->format->format && from->format->BytesPerPixel == 4 &&
           mode == SDL_BLENDMODE_NONE && alpha == 255 && r == 255 && g == 255 && b == 255 &&
           SDL_HasColorKey(from) == SDL_FALSE && !SDL_MUSTLOCK(from) && !SDL_MUSTLOCK(to) && from->w == to->w &&
           from->h == to->h && clip.x == 0 && clip.y == 0 && clip.w == to->w && clip.h == to->h;
}

// Copies the rows of `from` that differ from `to`; false when every row was the same already.
bool copy_changed_rows(const SDL_Surface* from, SDL_Surface* to) {
    const std::size_t bytes = static_cast<std::size_t>(from->w) * 4;
    const auto* src = static_cast<const Uint8*>(from->pixels);
    auto* dst = static_cast<Uint8*>(to->pixels);
    bool changed = false;
    for (int y = 0; y < from->h; ++y) {
        const Uint8* s = src + static_cast<std::ptrdiff_t>(y) * from->pitch;
        Uint8* d = dst + static_cast<std::ptrdiff_t>(y) * to->pitch;
        if (std::memcmp(s, d, bytes) != 0) {
            std::memcpy(d, s, bytes);
            changed = true;
        }
    }
    return changed;
}

}  // namespace

int Display::watch_window(void* self, SDL_Event* event) {
    auto* display = static_cast<Display*>(self);
    if (event->type == SDL_WINDOWEVENT && event->window.windowID == SDL_GetWindowID(display->window_.get())) {
        switch (event->window.event) {
            case SDL_WINDOWEVENT_EXPOSED: display->repaint_ = true; break;
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_MAXIMIZED:
            case SDL_WINDOWEVENT_RESTORED:
                // SDL frees the window's pixels when it next hands out the window surface.
                display->draw_in_frame();
                display->repaint_ = true;
                break;
            default: break;
        }
    }
    return 1;
}

Display::~Display() {
    SDL_DelEventWatch(&Display::watch_window, this);
    draw_in_frame();
}

bool Display::draw_in_window() {
    draw_in_frame();
    SDL_Surface* ws = SDL_GetWindowSurface(window_.get());
    if (ws == nullptr || ws != last_window_surface_ || ws->w != width_ || ws->h != height_ ||
        ws->pitch != logical_->pitch || !blit_is_copy(logical_.get(), ws)) {
        return false;
    }
    own_pixels_ = logical_->pixels;
    logical_->pixels = ws->pixels;
    return true;
}

void Display::draw_in_frame() {
    if (own_pixels_ != nullptr) {
        logical_->pixels = own_pixels_;
        own_pixels_ = nullptr;
    }
}

void Display::present(Color bars) {
    // Whatever was kept of the parts is older than this whole frame.
    drop_before();
    SDL_Surface* ws = SDL_GetWindowSurface(window_.get());
    if (ws == nullptr) {
        return;
    }
    if (drawing_in_window()) {
        if (ws == last_window_surface_ && ws->pixels == logical_->pixels) {
            // Drawn in place: every row of it is new.
            repaint_ = false;
            SDL_UpdateWindowSurface(window_.get());
            ++presents_;
            ++window_updates_;
            return;
        }
        // The window's pixels went away under the frame (a resize points it back first, so
        // this is not seen): nothing is sent, and the next frame is drawn whole again.
        draw_in_frame();
        repaint_ = true;
        return;
    }
    if (ws != last_window_surface_) {
        // A new window surface holds nothing of the frames shown before.
        last_window_surface_ = ws;
        last_window_size_ = Point{ws->w, ws->h};
        last_window_scales_ = can_scale_part(logical_.get(), ws);
        repaint_ = true;
    }
    if (ws->w == width_ && ws->h == height_ && blit_is_copy(logical_.get(), ws)) {
        // The window surface still holds the frame shown last: a frame that is
        // the same to the byte is not sent to the screen again, unless the
        // window asked to be painted anew.
        ++presents_;
        if (!copy_changed_rows(logical_.get(), ws) && !repaint_) {
            return;
        }
        repaint_ = false;
        SDL_UpdateWindowSurface(window_.get());
        ++window_updates_;
        return;
    }
    if (ws->w == width_ && ws->h == height_) {
        repaint_ = false;
        SDL_BlitSurface(logical_.get(), nullptr, ws, nullptr);
        SDL_UpdateWindowSurface(window_.get());
        ++presents_;
        ++window_updates_;
        return;
    }
    ++presents_;
    const Rect box = Letterbox::fit(width_, height_, ws->w, ws->h).target;
    if (box != shown_box_) {
        shown_box_ = box;
        repaint_ = true;
    }
    // The window keeps the scaled frame it was last given, so only the part
    // of it that a change in the frame reaches is scaled again and sent.
    if (!shown_.holds(width_, height_)) {
        repaint_ = true;
    }
    const std::optional<Rect> changed = shown_.take(logical_.get());
    if (!changed && !repaint_) {
        return;
    }
    const bool by_part = can_scale_part(logical_.get(), ws);
    if (repaint_ || !by_part) {
        SDL_FillRect(ws, nullptr, SDL_MapRGB(ws->format, bars.r, bars.g, bars.b));
        if (by_part) {
            scale_part(logical_.get(), ws, box, box);
        } else {
            SDL_Rect dst{box.x, box.y, box.width, box.height};
            if (ws->format->format == logical_->format->format) {
                SDL_SoftStretchLinear(logical_.get(), nullptr, ws, &dst);
            } else {
                SDL_BlitScaled(logical_.get(), nullptr, ws, &dst);
            }
        }
        SDL_UpdateWindowSurface(window_.get());
    } else {
        const Rect reach = scaled_reach(width_, height_, box, *changed);
        scale_part(logical_.get(), ws, box, reach);
        const SDL_Rect sent{reach.x, reach.y, reach.width, reach.height};
        SDL_UpdateWindowSurfaceRects(window_.get(), &sent, 1);
    }
    repaint_ = false;
    ++window_updates_;
}

void Display::present(Color bars, std::span<const Rect> changed) {
    SDL_Surface* ws = SDL_GetWindowSurface(window_.get());
    if (ws == nullptr) {
        return;
    }
    if (drawing_in_window()) {
        // Drawn in place, the parts are sent as they stand.
        present(bars);
        return;
    }
    const Rect frame{0, 0, width_, height_};
    const bool same_size = ws->w == width_ && ws->h == height_;
    const bool by_copy = same_size && blit_is_copy(logical_.get(), ws);
    const bool by_part = !same_size && !before_missing_ && scaled_by_part(ws);
    if (repaint_ || ws != last_window_surface_ || !(by_copy || by_part)) {
        present(bars);
        return;
    }
    ++presents_;
    std::vector<SDL_Rect> sent;
    if (by_copy) {
        // The window surface holds the last frame: each changed part's rows that differ are copied.
        for (const Rect& area : changed) {
            const Rect cut = intersection(area, frame);
            if (cut.empty()) {
                continue;
            }
            const std::size_t bytes = static_cast<std::size_t>(cut.width) * 4;
            int first = -1;
            int last = -1;
            for (int y = cut.y; y < cut.bottom(); ++y) {
                const Uint8* s = static_cast<const Uint8*>(logical_->pixels) +
                                 static_cast<std::ptrdiff_t>(y) * logical_->pitch + std::ptrdiff_t{cut.x} * 4;
                Uint8* d = static_cast<Uint8*>(ws->pixels) + static_cast<std::ptrdiff_t>(y) * ws->pitch +
                           std::ptrdiff_t{cut.x} * 4;
                if (std::memcmp(s, d, bytes) != 0) {
                    std::memcpy(d, s, bytes);
                    first = first < 0 ? y : first;
                    last = y;
                }
            }
            if (first >= 0) {
                sent.push_back(SDL_Rect{cut.x, first, cut.width, last + 1 - first});
            }
        }
    } else {
        // The scaled window: only what changed inside the parts, against the pixels
        // they held before (keep_before), is scaled again.
        for (const Rect& area : changed) {
            const Rect cut = intersection(area, frame);
            if (cut.empty()) {
                continue;
            }
            std::optional<Rect> part;
            for (const Before& kept : before_) {
                const Rect both = intersection(kept.area, cut);
                if (both.empty()) {
                    continue;
                }
                const std::uint32_t* first =
                    before_pixels_.data() + kept.at +
                    (static_cast<std::size_t>(both.y - kept.area.y) * static_cast<std::size_t>(kept.area.width)) +
                    static_cast<std::size_t>(both.x - kept.area.x);
                if (const std::optional<Rect> found = changes_from(logical_.get(), both, first, kept.area.width)) {
                    part = part ? united(*part, *found) : *found;
                }
            }
            if (part) {
                const Rect r = scaled_reach(width_, height_, shown_box_, *part);
                scale_part(logical_.get(), ws, shown_box_, r);
                sent.push_back(SDL_Rect{r.x, r.y, r.width, r.height});
            }
        }
        retake_parts(changed);
    }
    drop_before();
    if (sent.empty()) {
        return;
    }
    SDL_UpdateWindowSurfaceRects(window_.get(), sent.data(), static_cast<int>(sent.size()));
    ++window_updates_;
}

bool Display::scaled_by_part(const SDL_Surface* ws) const {
    return ws != nullptr && scaled_by_part(Point{ws->w, ws->h}, can_scale_part(logical_.get(), ws));
}

bool Display::scaled_by_part(Point window, bool scales) const {
    return (window.x != width_ || window.y != height_) && shown_.holds(width_, height_) &&
           shown_box_ == Letterbox::fit(width_, height_, window.x, window.y).target && scales;
}

void Display::keep_before(Rect area) {
    Rect cut = intersection(area, Rect{0, 0, width_, height_});
    if (cut.empty()) {
        return;
    }
    // Whole runs of the digest, so that each run's digest can be made anew after the present.
    constexpr int kTile = ShownDigest::TILE;
    const int left = cut.x / kTile * kTile;
    const int right = std::min(width_, (cut.right() + kTile - 1) / kTile * kTile);
    cut = Rect{left, cut.y, right - left, cut.height};
    // The window the frame was last presented in, as it was then (SDL may have freed that
    // surface since, after a resize, which asks for a repaint); a new one gets the whole
    // frame anyway.
    if (drawing_in_window() || repaint_ || last_window_surface_ == nullptr ||
        !scaled_by_part(last_window_size_, last_window_scales_)) {
        before_missing_ = true;
        return;
    }
    for (const Before& kept : before_) {
        if (kept.area.covers(cut)) {
            return;
        }
    }
    const std::size_t at = before_pixels_.size();
    before_pixels_.resize(at + static_cast<std::size_t>(cut.width) * static_cast<std::size_t>(cut.height));
    for (int y = cut.y; y < cut.bottom(); ++y) {
        const auto* s = reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(logical_->pixels) +
                                                               static_cast<std::ptrdiff_t>(y) * logical_->pitch) +
                        cut.x;
        std::memcpy(
            before_pixels_.data() + at + (static_cast<std::size_t>(y - cut.y) * static_cast<std::size_t>(cut.width)), s,
            static_cast<std::size_t>(cut.width) * 4);
    }
    before_.push_back(Before{cut, at});
}

void Display::retake_parts(std::span<const Rect> drawn) {
    const Rect frame{0, 0, width_, height_};
    constexpr int kTile = ShownDigest::TILE;
    std::vector<std::uint32_t> run(kTile);
    for (const Before& kept : before_) {
        for (int y = kept.area.y; y < kept.area.bottom(); ++y) {
            const auto* now = reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(logical_->pixels) +
                                                                     static_cast<std::ptrdiff_t>(y) * logical_->pitch);
            const std::uint32_t* then =
                before_pixels_.data() + kept.at +
                (static_cast<std::size_t>(y - kept.area.y) * static_cast<std::size_t>(kept.area.width));
            for (int x = kept.area.x; x < kept.area.right(); x += kTile) {
                const int count = std::min(kTile, width_ - x);
                // What the frame held before, with what was drawn since in its place.
                std::memcpy(run.data(), then + (x - kept.area.x), static_cast<std::size_t>(count) * 4);
                for (const Rect& area : drawn) {
                    const Rect both = intersection(intersection(area, frame), Rect{x, y, count, 1});
                    if (!both.empty()) {
                        std::memcpy(run.data() + (both.x - x), now + both.x, static_cast<std::size_t>(both.width) * 4);
                    }
                }
                shown_.take_run(x / kTile, y, run.data());
            }
        }
    }
}

void Display::drop_before() {
    before_.clear();
    before_missing_ = false;
    // Large parts (a whole board) are let go, so the memory is not held while nothing changes.
    constexpr std::size_t kKeptPixels = std::size_t{1} << 16;
    if (before_pixels_.capacity() > kKeptPixels) {
        std::vector<std::uint32_t>().swap(before_pixels_);
    } else {
        before_pixels_.clear();
    }
}

void Display::take_event(SDL_Event& event) {
    if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED &&
        event.window.windowID == SDL_GetWindowID(window_.get())) {
        SDL_StopTextInput();
    }
    to_logical(event);
}

void Display::to_logical(SDL_Event& event) const {
    int ww = 0;
    int wh = 0;
    SDL_GetWindowSize(window_.get(), &ww, &wh);
    if (ww == width_ && wh == height_) {
        return;
    }
    Letterbox box = Letterbox::fit(width_, height_, ww, wh);
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            Point p = box.to_logical(width_, height_, event.button.x, event.button.y);
            event.button.x = p.x;
            event.button.y = p.y;
            break;
        }
        case SDL_MOUSEMOTION: {
            Point p = box.to_logical(width_, height_, event.motion.x, event.motion.y);
            event.motion.x = p.x;
            event.motion.y = p.y;
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION: {
            // Finger fractions are of the window; the game reads them as fractions of its frame.
            double lx = (static_cast<double>(event.tfinger.x) * ww - box.target.x) / box.target.width;
            double ly = (static_cast<double>(event.tfinger.y) * wh - box.target.y) / box.target.height;
            event.tfinger.x = static_cast<float>(lx);
            event.tfinger.y = static_cast<float>(ly);
            break;
        }
        default: break;
    }
}

void Display::toggle_fullscreen() {
    draw_in_frame();
    Uint32 flags = SDL_GetWindowFlags(window_.get());
    bool on = (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_.get(), on ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    repaint_ = true;
}

bool Display::fullscreen() const { return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0; }

namespace {
std::uint64_t now_ns() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}
}  // namespace

FrameClock::FrameClock() : last_ns_(now_ns()) {}

std::uint32_t FrameClock::tick(int fps) {
    std::uint64_t now = now_ns();
    std::uint64_t previous = last_ns_;
#ifndef TALLOWEN_WEB
    // The browser paces frames itself; natively the rest of the frame is slept away.
    if (fps > 0) {
        std::uint64_t frame_ns = 1'000'000'000ULL / static_cast<std::uint64_t>(fps);
        std::uint64_t due = last_ns_ + frame_ns;
        if (now < due) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(due - now));
            last_ns_ = due;
        } else {
            // After a long stall the next frame starts from now instead of racing to catch up.
            last_ns_ = (now - due < frame_ns) ? due : now;
        }
    } else {
        last_ns_ = now;
    }
#else
    (void)fps;
    last_ns_ = now;
#endif
    return static_cast<std::uint32_t>((last_ns_ - previous) / 1'000'000ULL);
}

}  // namespace tallowen
