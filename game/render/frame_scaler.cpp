#include "render/frame_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#ifdef TALLOWEN_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace tallowen {

namespace {

const Uint8* row(const SDL_Surface* s, int y) {
    return static_cast<const Uint8*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
}

#ifdef TALLOWEN_HAVE_PIXMAN
Rect intersect(Rect a, Rect b) {
    const int x0 = std::max(a.x, b.x);
    const int y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.right(), b.right());
    const int y1 = std::min(a.bottom(), b.bottom());
    if (x1 <= x0 || y1 <= y0) return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

std::optional<pixman_format_code_t> pixman_format_of(Uint32 format) {
    switch (format) {
        case SDL_PIXELFORMAT_XRGB8888: return PIXMAN_x8r8g8b8;
        case SDL_PIXELFORMAT_ARGB8888: return PIXMAN_a8r8g8b8;
        case SDL_PIXELFORMAT_XBGR8888: return PIXMAN_x8b8g8r8;
        case SDL_PIXELFORMAT_ABGR8888: return PIXMAN_a8b8g8r8;
        case SDL_PIXELFORMAT_RGBX8888: return PIXMAN_r8g8b8x8;
        case SDL_PIXELFORMAT_RGBA8888: return PIXMAN_r8g8b8a8;
        case SDL_PIXELFORMAT_BGRX8888: return PIXMAN_b8g8r8x8;
        case SDL_PIXELFORMAT_BGRA8888: return PIXMAN_b8g8r8a8;
        default: return std::nullopt;
    }
}

struct PixmanImageDeleter {
    void operator()(pixman_image_t* image) const { pixman_image_unref(image); }
};
#endif

}  // namespace

namespace {

// The digest of `count` pixels: four lanes of 64 bits, each word folded in by a
// bijection of its lane, so a change inside one word always shows.
std::uint64_t digest_of(const Uint32* pixels, int count) {
    constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ULL;
    std::uint64_t lane[4] = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL, 0xA4093822299F31D0ULL,
                             0x082EFA98EC4E6C89ULL};
    const auto* bytes = reinterpret_cast<const unsigned char*>(pixels);
    const std::size_t size = static_cast<std::size_t>(count) * 4;
    std::size_t at = 0;
    for (; at + 32 <= size; at += 32) {
        for (int i = 0; i < 4; ++i) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + at + static_cast<std::size_t>(i) * 8, 8);
            lane[i] = (lane[i] ^ word) * kMul;
        }
    }
    for (int i = 0; at < size; at += 4, i = (i + 1) % 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, bytes + at, 4);
        lane[i] = (lane[i] ^ word) * kMul;
    }
    auto h = static_cast<std::uint64_t>(count);
    for (const std::uint64_t l : lane) {
        h = (h ^ (l ^ (l >> 29))) * kMul;
        h ^= h >> 32;
    }
    return h;
}

}  // namespace

std::optional<Rect> ShownDigest::take(const SDL_Surface* frame) {
    if (!holds(frame->w, frame->h)) {
        width_ = frame->w;
        height_ = frame->h;
        per_row_ = (width_ + TILE - 1) / TILE;
        tiles_.assign(static_cast<std::size_t>(per_row_) * static_cast<std::size_t>(height_), 0);
        forgotten_.assign(tiles_.size(), true);
    }
    int x0 = per_row_;
    int x1 = -1;
    int y0 = -1;
    int y1 = -1;
    for (int y = 0; y < height_; ++y) {
        const auto* pixels = reinterpret_cast<const Uint32*>(row(frame, y));
        const std::size_t base = static_cast<std::size_t>(y) * static_cast<std::size_t>(per_row_);
        for (int t = 0; t < per_row_; ++t) {
            const int left = t * TILE;
            const std::uint64_t h = digest_of(pixels + left, std::min(TILE, width_ - left));
            const std::size_t i = base + static_cast<std::size_t>(t);
            if (h == tiles_[i] && !forgotten_[i]) continue;
            tiles_[i] = h;
            forgotten_[i] = false;
            x0 = std::min(x0, t);
            x1 = std::max(x1, t);
            if (y0 < 0) y0 = y;
            y1 = y + 1;
        }
    }
    if (y0 < 0) return std::nullopt;
    const int left = x0 * TILE;
    return Rect{left, y0, std::min(width_, (x1 + 1) * TILE) - left, y1 - y0};
}

void ShownDigest::take_run(int tile, int y, const Uint32* pixels) {
    if (tile < 0 || tile >= per_row_ || y < 0 || y >= height_) return;
    const std::size_t i =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(per_row_) + static_cast<std::size_t>(tile);
    tiles_[i] = digest_of(pixels, std::min(TILE, width_ - tile * TILE));
    forgotten_[i] = false;
}

void ShownDigest::clear() {
    width_ = 0;
    height_ = 0;
    per_row_ = 0;
    tiles_.clear();
    forgotten_.clear();
}

std::optional<Rect> changes_from(const SDL_Surface* frame, Rect area, const std::uint32_t* before, int stride) {
    if (area.empty()) return std::nullopt;
    const std::size_t bytes = static_cast<std::size_t>(area.width) * 4;
    int x0 = area.right();
    int x1 = area.x;
    int y0 = -1;
    int y1 = -1;
    for (int y = area.y; y < area.bottom(); ++y) {
        const Uint32* s = reinterpret_cast<const Uint32*>(row(frame, y)) + area.x;
        const Uint32* d = before + static_cast<std::size_t>(y - area.y) * static_cast<std::size_t>(stride);
        if (std::memcmp(s, d, bytes) == 0) continue;
        // The row's first and last differing pixels widen the rectangle.
        int first = 0;
        while (area.x + first < x0 && s[first] == d[first]) ++first;
        int last = area.width - 1;
        while (area.x + last >= x1 && s[last] == d[last]) --last;
        x0 = std::min(x0, area.x + first);
        x1 = std::max(x1, area.x + last + 1);
        if (y0 < 0) y0 = y;
        y1 = y + 1;
    }
    if (y0 < 0) return std::nullopt;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

Rect scaled_reach(int frame_w, int frame_h, Rect box, Rect changed) {
    if (frame_w <= 0 || frame_h <= 0 || box.width <= 0 || box.height <= 0) return {box.x, box.y, 0, 0};
    // A window pixel i samples the frame around (i + 0.5) × frame / box − 0.5 and
    // reads the pixel below and above that point.
    auto span = [](int c0, int c1, int frame, int target) {
        const double k = static_cast<double>(target) / frame;
        const int lo = static_cast<int>(std::floor((c0 - 0.5) * k - 0.5)) - 2;
        const int hi = static_cast<int>(std::ceil((c1 + 0.5) * k - 0.5)) + 2;
        return std::pair<int, int>{std::clamp(lo, 0, target), std::clamp(hi, 0, target)};
    };
    const auto [x0, x1] = span(changed.x, changed.right(), frame_w, box.width);
    const auto [y0, y1] = span(changed.y, changed.bottom(), frame_h, box.height);
    return {box.x + x0, box.y + y0, x1 - x0, y1 - y0};
}

bool can_scale_part(const SDL_Surface* frame, const SDL_Surface* window) {
#ifdef TALLOWEN_HAVE_PIXMAN
    return frame != nullptr && window != nullptr && frame->format->format == window->format->format &&
           pixman_format_of(frame->format->format).has_value() && !SDL_MUSTLOCK(frame) && !SDL_MUSTLOCK(window);
#else
    (void)frame;
    (void)window;
    return false;
#endif
}

void scale_part(const SDL_Surface* frame, SDL_Surface* window, Rect box, Rect part) {
#ifdef TALLOWEN_HAVE_PIXMAN
    const Rect window_rect{0, 0, window->w, window->h};
    const Rect area = intersect(intersect(part, box), window_rect);
    if (area.width <= 0 || area.height <= 0 || box.width <= 0 || box.height <= 0) return;
    const auto format = pixman_format_of(frame->format->format);
    if (!format) return;
    // pixman only reads the source here; the cast lets it wrap the frame's pixels.
    std::unique_ptr<pixman_image_t, PixmanImageDeleter> src(
        pixman_image_create_bits(*format, frame->w, frame->h, static_cast<uint32_t*>(frame->pixels), frame->pitch));
    std::unique_ptr<pixman_image_t, PixmanImageDeleter> dst(
        pixman_image_create_bits(*format, window->w, window->h, static_cast<uint32_t*>(window->pixels), window->pitch));
    if (!src || !dst) return;
    pixman_transform_t transform;
    pixman_transform_init_scale(&transform, pixman_double_to_fixed(static_cast<double>(frame->w) / box.width),
                                pixman_double_to_fixed(static_cast<double>(frame->h) / box.height));
    pixman_image_set_transform(src.get(), &transform);
    pixman_image_set_filter(src.get(), PIXMAN_FILTER_BILINEAR, nullptr, 0);
    pixman_image_set_repeat(src.get(), PIXMAN_REPEAT_PAD);
    // Source coordinates are the window's, relative to the box, before the transform.
    pixman_image_composite32(PIXMAN_OP_SRC, src.get(), nullptr, dst.get(), area.x - box.x, area.y - box.y, 0, 0, area.x,
                             area.y, area.width, area.height);
#else
    (void)frame;
    (void)window;
    (void)box;
    (void)part;
#endif
}

}  // namespace tallowen
