// Scaling the game's frame into a window of another size (full screen, or a
// window fitted to a small display), redoing only the part a change reaches.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "geometry.h"

namespace tallowen {

// What the window was last sent of a frame, kept as a 64-bit digest of every run of
// TILE pixels of each row (a 1440 × 900 frame in 160 KB instead of a 5 MB copy). A
// change inside one 8-byte word of a run always changes its digest; two changes in
// one run can leave it as it was one time in 2^64.
class ShownDigest {
public:
    static constexpr int TILE = 64;

    // Whether it holds a frame of this size.
    bool holds(int width, int height) const { return width_ == width && height_ == height && !tiles_.empty(); }
    // Takes `frame` (32 bits a pixel) as the one shown and returns the smallest
    // rectangle of whole runs that holds every run that differs from the frame
    // taken before, or was forgotten since; none when nothing did. A frame of
    // another size is taken whole and returned whole.
    std::optional<Rect> take(const SDL_Surface* frame);
    // Takes `pixels` as what run `tile` of row `y` shows now (TILE of them, fewer
    // in a row's last run).
    void take_run(int tile, int y, const Uint32* pixels);
    // Holds nothing; the next take() returns the whole frame.
    void clear();

private:
    int width_ = 0;
    int height_ = 0;
    int per_row_ = 0;
    std::vector<std::uint64_t> tiles_;
    std::vector<bool> forgotten_;
};

// The smallest rectangle of frame pixels inside `area` (which lies inside the
// frame) that differ from `before`, the same area's pixels row after row with
// `stride` pixels from one row to the next; none when none do.
std::optional<Rect> changes_from(const SDL_Surface* frame, Rect area, const std::uint32_t* before, int stride);

// The window pixels inside `box` that a bilinear scale of a `frame_w` × `frame_h`
// frame onto `box` reads from the frame pixels of `changed` (a margin of a pixel
// on every side covers the filter's reach and rounding).
Rect scaled_reach(int frame_w, int frame_h, Rect box, Rect changed);

// Scales `frame` onto the whole of `box` in `window` (bilinear, the edges
// clamped), writing only the window pixels of `part` (clipped to `box`).
// Both surfaces 32 bits a pixel in the same format.
void scale_part(const SDL_Surface* frame, SDL_Surface* window, Rect box, Rect part);

// Whether scale_part serves these surfaces; otherwise the caller scales the
// whole frame with SDL.
bool can_scale_part(const SDL_Surface* frame, const SDL_Surface* window);

}  // namespace tallowen
