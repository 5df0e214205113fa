#include "fast_fill.h"

#include <algorithm>

namespace tallowen {

void fill_pixels_around(SDL_Surface* surface, Uint32 pixel, const std::vector<SDL_Rect>& holes) {
    if (surface == nullptr) {
        return;
    }
    const SDL_Rect clip = surface->clip_rect;
    std::vector<SDL_Rect> cut;
    for (const SDL_Rect& h : holes) {
        SDL_Rect c;
        if (SDL_IntersectRect(&h, &clip, &c) == SDL_TRUE) {
            cut.push_back(c);
        }
    }
    if (cut.empty()) {
        fill_pixels(surface, nullptr, pixel);
        return;
    }
    // Bands of rows in which the same holes are open; in each band the gaps
    // between the holes are filled.
    std::vector<int> edges{clip.y, clip.y + clip.h};
    for (const SDL_Rect& c : cut) {
        edges.push_back(c.y);
        edges.push_back(c.y + c.h);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<SDL_Rect> open;
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const int y0 = edges[i];
        const int y1 = edges[i + 1];
        open.clear();
        for (const SDL_Rect& c : cut) {
            if (c.y <= y0 && y0 < c.y + c.h) {
                open.push_back(c);
            }
        }
        std::sort(open.begin(), open.end(), [](const SDL_Rect& a, const SDL_Rect& b) { return a.x < b.x; });
        int x = clip.x;
        for (const SDL_Rect& c : open) {
            if (c.x > x) {
                const SDL_Rect gap{x, y0, c.x - x, y1 - y0};
                fill_pixels(surface, &gap, pixel);
            }
            x = std::max(x, c.x + c.w);
        }
        if (x < clip.x + clip.w) {
            const SDL_Rect gap{x, y0, clip.x + clip.w - x, y1 - y0};
            fill_pixels(surface, &gap, pixel);
        }
    }
}

}  // namespace tallowen
