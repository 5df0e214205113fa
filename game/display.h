// The window, the surface the game draws on, presenting it, and the frame clock.
// The game always draws at its configured size; the window may be any size and
// shows the whole frame scaled to fit with its aspect ratio kept.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "geometry.h"
#include "sdl_handles.h"

namespace tallowen {

// What SDL_FillRect does (the rectangle cut to the clip rectangle, the whole
// clip rectangle for nullptr, every pixel set to `pixel`), at the speed of a
// memory copy on 32-bit surfaces: one row is written, the rest copied from it.
inline void fill_pixels(SDL_Surface* surface, const SDL_Rect* rect, Uint32 pixel) {
    if (surface == nullptr) {
        return;
    }
    if (surface->format->BytesPerPixel != 4 || surface->pixels == nullptr || SDL_MUSTLOCK(surface)) {
        SDL_FillRect(surface, rect, pixel);
        return;
    }
    SDL_Rect area = surface->clip_rect;
    if (rect != nullptr && SDL_IntersectRect(rect, &surface->clip_rect, &area) == SDL_FALSE) {
        return;
    }
    if (area.w <= 0 || area.h <= 0) {
        return;
    }
    auto* base = static_cast<Uint8*>(surface->pixels) + static_cast<std::ptrdiff_t>(area.y) * surface->pitch;
    Uint32* first = reinterpret_cast<Uint32*>(base) + area.x;
    // The first row doubles itself: a few pixels by hand, then ever longer copies.
    const int seed = area.w < 16 ? area.w : 16;
    for (int x = 0; x < seed; ++x) {
        first[x] = pixel;
    }
    for (int done = seed; done < area.w;) {
        const int n = done < area.w - done ? done : area.w - done;
        std::memcpy(first + done, first, static_cast<std::size_t>(n) * 4);
        done += n;
    }
    const std::size_t bytes = static_cast<std::size_t>(area.w) * 4;
    for (int y = 1; y < area.h; ++y) {
        std::memcpy(reinterpret_cast<Uint32*>(base + static_cast<std::ptrdiff_t>(y) * surface->pitch) + area.x, first,
                    bytes);
    }
}

// fill_pixels of the whole clip rectangle except the `holes`, which keep what they hold.
void fill_pixels_around(SDL_Surface* surface, Uint32 pixel, const std::vector<SDL_Rect>& holes);

// Where the configured frame lands inside a window of the given size.
struct Letterbox {
    Rect target;  // in window pixels
    static Letterbox fit(int logical_w, int logical_h, int window_w, int window_h);
    // A window position mapped back onto the configured frame (may fall outside it).
    Point to_logical(int logical_w, int logical_h, double wx, double wy) const;
};

// The window's size for a configured frame on a display whose usable area is
// `usable_w` × `usable_h`: the frame's own size when it fits, else the largest
// size with the frame's aspect that fits (an unknown area, 0 or less, fits all).
Point fit_window(int logical_w, int logical_h, int usable_w, int usable_h);

class Display {
public:
    // SDL's video subsystem must be initialised.
    Display(int width, int height, const std::string& caption, bool resizable);

    SDL_Surface* screen() const { return logical_.get(); }
    SDL_Window* window() const { return window_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }

    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    // Copies the frame to the window, scaled when the window is not at the configured size.
    // A frame identical to the one the window shows is not sent again, unless the
    // window was exposed, shown, resized or restored since.
    void present(Color bars);

    // Rewrites the position of a mouse or finger event from window to frame coordinates.
    void to_logical(SDL_Event& event) const;
    // What the window itself does with an event, before the game sees it: text
    // input goes off again when the window gains the focus (an input method in
    // Hangul mode would otherwise take the game's letter keys), and pointer
    // positions are mapped onto the frame.
    void take_event(SDL_Event& event);

    void toggle_fullscreen();
    bool fullscreen() const;

    // Frames handed to present(), and the ones of them that reached the window.
    std::uint64_t presents() const { return presents_; }
    std::uint64_t window_updates() const { return window_updates_; }
    // The next present reaches the window even when the frame has not changed.
    void force_repaint() { repaint_ = true; }

private:
    int width_;
    int height_;
    WindowPtr window_;
    SurfacePtr logical_;
    std::uint64_t presents_ = 0;
    std::uint64_t window_updates_ = 0;
    bool repaint_ = true;
    SDL_Surface* last_window_surface_ = nullptr;
    // The frame as last scaled into the window, to find what changed since.
    SurfacePtr shown_;
    Rect shown_box_{};

    static int SDLCALL watch_window(void* self, SDL_Event* event);
};

// Caps the loop at a number of frames a second by sleeping out the rest of each frame.
class FrameClock {
public:
    FrameClock();
    // Returns the milliseconds since the previous tick.
    std::uint32_t tick(int fps);

private:
    std::uint64_t last_ns_;
};

}  // namespace tallowen
