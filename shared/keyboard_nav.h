// Arrow-key focus among option rectangles of any row/column arrangement, and
// the focus ring drawn around the focused one. The caller holds the index.
#pragma once

#include <SDL.h>

#include <optional>
#include <vector>

#include "geometry.h"

namespace tallowen {

enum class FocusKey { Left, Right, Up, Down };

// The index to focus after `key`. Only rectangle centres count. Among the
// rectangles strictly on the pressed side the nearest along the key's axis
// wins, then the best aligned across it, then the nearest, then the lowest
// index. With nothing on that side the focus goes to the extreme column or
// row in that direction, which is the current one's own, so the focus stays
// (no wrap-around). A missing or out-of-range index counts as 0; an empty
// list gives 0.
int move_rect_focus(const std::vector<Rect>& rects, std::optional<int> current_index, FocusKey key);

struct FocusRing {
    Rect rect;
    int radius = 0;
    friend bool operator==(const FocusRing&, const FocusRing&) = default;
};

// `rect` grown by `padding` on every side; the corner radius never falls
// below 8, even where 8 exceeds half the ring's size (drawing then clips it).
FocusRing focus_ring(Rect rect, int padding = 6, int radius = 18);

// The ring's outline lies inside the grown rectangle, so with the defaults a
// 2-pixel gap separates it from the option and its border stays visible.
void draw_rect_focus(SDL_Surface* screen, Rect rect, Color color, int padding = 6, int width = 4, int radius = 18);

}  // namespace tallowen
