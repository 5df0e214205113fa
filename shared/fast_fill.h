// Filling 32-bit surfaces at the speed of a memory copy.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstring>
#include <vector>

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

}  // namespace tallowen
