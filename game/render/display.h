// The window, the surface the game draws on, presenting it, and the frame clock.
// The game always draws at its configured size; the window may be any size and
// shows the whole frame scaled to fit with its aspect ratio kept.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fast_fill.h"
#include "geometry.h"
#include "render/frame_scaler.h"
#include "sdl_handles.h"

namespace tallowen {

// Starts SDL's video, timer and event subsystems with the program's hints
// (touches are presses and not clicks, no OpenGL for the software frame).
// Throws std::runtime_error with SDL's reason when SDL cannot start.
void start_sdl();
// Closes SDL and its libraries; safe to call more than once.
void shutdown_sdl();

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
    // The same for a frame that differs from the one presented last only inside
    // `changed`: only those parts are compared, copied, scaled and sent. A
    // window that must be painted anew gets the whole frame.
    void present(Color bars, std::span<const Rect> changed);
    // The frame's pixels inside `area` are about to be drawn again and presented
    // in part. A window of another size keeps no copy of the frame it shows, so
    // they are kept until the next present, which compares against them.
    void keep_before(Rect area);

    // A frame of another screen changes every row of the window: drawn in the
    // frame surface it would be copied over whole. This points the frame
    // surface at the window's own pixels, when the window is at the frame's
    // size and holds the frame's format, so the next frame is drawn in place
    // and present() sends it as it stands; false (and nothing changed) when the
    // window cannot take it. The frame surface keeps showing the window's pixels
    // until draw_in_frame(), a resize or the next such call.
    bool draw_in_window();
    // Points the frame surface back at its own pixels. What they hold then is
    // older than the window's frame: only a frame drawn whole, or drawn inside
    // every part it then presents, may follow.
    void draw_in_frame();
    bool drawing_in_window() const { return own_pixels_ != nullptr; }

    // Rewrites the position of a mouse or finger event from window to frame coordinates.
    void to_logical(SDL_Event& event) const;
    // What the window itself does with an event, before the game sees it: text
    // input goes off again when the window gains the focus (an input method in
    // Hangul mode would otherwise take the game's letter keys), and pointer
    // positions are mapped onto the frame.
    void take_event(SDL_Event& event);

    // True when the window was exposed, shown, resized, restored or switched to or
    // from full screen since the last present, so it must be sent the frame again.
    bool repaint_pending() const { return repaint_; }

    void toggle_fullscreen();
    bool fullscreen() const;

    // Frames handed to present(), and the ones of them that reached the window.
    std::uint64_t presents() const { return presents_; }
    std::uint64_t window_updates() const { return window_updates_; }

private:
    int width_;
    int height_;
    WindowPtr window_;
    SurfacePtr logical_;
    std::uint64_t presents_ = 0;
    std::uint64_t window_updates_ = 0;
    bool repaint_ = true;
    SDL_Surface* last_window_surface_ = nullptr;
    // Its size and whether it can be scaled into in part, read while it was valid.
    Point last_window_size_{};
    bool last_window_scales_ = false;
    // What the window was last sent of the frame, to find what changed since.
    ShownDigest shown_;
    Rect shown_box_{};
    // The pixels of the parts to be drawn again, as they were shown (keep_before).
    struct Before {
        Rect area;
        std::size_t at;
    };
    std::vector<Before> before_;
    std::vector<std::uint32_t> before_pixels_;
    // A part was named while the window could not be scaled in part: the next
    // present in part compares the whole frame.
    bool before_missing_ = false;
    // Whether the window shows the frame scaled into `shown_box_`, with `shown_` up to date.
    bool scaled_by_part(const SDL_Surface* ws) const;
    bool scaled_by_part(Point window, bool scales) const;
    // The digest of every run a kept part reaches, from the frame where it was drawn
    // and from what was kept elsewhere.
    void retake_parts(std::span<const Rect> drawn);
    void drop_before();
    // The frame surface's own pixels while it is pointed at the window's.
    void* own_pixels_ = nullptr;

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
