#include "keyboard_nav.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <tuple>

#include "senior_helpers.h"

namespace tallowen {

namespace {

Point _rect_center(Rect rect) { return {rect.centerx(), rect.centery()}; }

// Strict on purpose: a rectangle in the same column is never reached with
// Left or Right, nor one in the same row with Up or Down.
bool _direction_matches(int dx, int dy, FocusKey key) {
    switch (key) {
        case FocusKey::Left: return dx < 0;
        case FocusKey::Right: return dx > 0;
        case FocusKey::Up: return dy < 0;
        case FocusKey::Down: return dy > 0;
    }
    return false;
}

// Distance along the key's axis; positive for every matching rectangle.
int _primary_delta(int dx, int dy, FocusKey key) {
    switch (key) {
        case FocusKey::Left: return -dx;
        case FocusKey::Right: return dx;
        case FocusKey::Up: return -dy;
        case FocusKey::Down: return dy;
    }
    return 0;
}

// Offset across the key's axis.
int _secondary_delta(int dx, int dy, FocusKey key) {
    return key == FocusKey::Left || key == FocusKey::Right ? std::abs(dy) : std::abs(dx);
}

bool _is_horizontal(FocusKey key) { return key == FocusKey::Left || key == FocusKey::Right; }

// Nothing lies on the pressed side: pick, in the extreme column (Left/Right)
// or row (Up/Down) in that direction, the rectangle best aligned with the
// current centre. That extreme always includes the current rectangle.
int _fallback(const std::vector<Rect>& rects, int current, FocusKey key) {
    const Point from = _rect_center(rects[static_cast<std::size_t>(current)]);
    const bool horizontal = _is_horizontal(key);
    const auto along = [&](Rect r) { return horizontal ? r.centerx() : r.centery(); };
    const auto across = [&](Rect r) {
        return horizontal ? std::abs(r.centery() - from.y) : std::abs(r.centerx() - from.x);
    };
    const bool towards_smaller = key == FocusKey::Left || key == FocusKey::Up;

    int target = along(rects.front());
    for (const Rect& r : rects) {
        target = towards_smaller ? std::min(target, along(r)) : std::max(target, along(r));
    }
    int best = current;
    int best_offset = 0;
    bool found = false;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (along(rects[i]) != target) {
            continue;
        }
        const int offset = across(rects[i]);
        if (!found || offset < best_offset) {
            best = static_cast<int>(i);
            best_offset = offset;
            found = true;
        }
    }
    return best;
}

}  // namespace

int move_rect_focus(const std::vector<Rect>& rects, std::optional<int> current_index, FocusKey key) {
    if (rects.empty()) {
        return 0;
    }
    int current = current_index.value_or(0);
    if (current < 0 || current >= static_cast<int>(rects.size())) {
        current = 0;
    }
    const Point from = _rect_center(rects[static_cast<std::size_t>(current)]);

    using Score = std::tuple<int, int, double, int>;
    std::optional<Score> best;
    for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
        if (i == current) {
            continue;
        }
        const Point to = _rect_center(rects[static_cast<std::size_t>(i)]);
        const int dx = to.x - from.x;
        const int dy = to.y - from.y;
        if (!_direction_matches(dx, dy, key)) {
            continue;
        }
        const Score score{_primary_delta(dx, dy, key), _secondary_delta(dx, dy, key),
                          std::hypot(static_cast<double>(dx), static_cast<double>(dy)), i};
        if (!best || score < *best) {
            best = score;
        }
    }
    if (best) {
        return std::get<3>(*best);
    }
    return _fallback(rects, current, key);
}

FocusRing focus_ring(Rect rect, int padding, int radius) {
    const Rect ring = rect.inflate(2 * padding, 2 * padding);
    return {ring, std::max(8, std::min({radius, ring.width / 2, ring.height / 2}))};
}

void draw_rect_focus(SDL_Surface* screen, Rect rect, Color color, int padding, int width, int radius) {
    const FocusRing ring = focus_ring(rect, padding, radius);
    outline_rounded_rect(screen, ring.rect, ring.radius, width, color);
}

}  // namespace tallowen
