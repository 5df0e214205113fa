#include "render/image_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tallowen {

SurfacePtr scale_smooth(SDL_Surface* source, int width, int height) {
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!out || source == nullptr || source->format->format != SDL_PIXELFORMAT_ARGB8888) {
        return out;
    }
    SDL_LockSurface(source);
    SDL_LockSurface(out.get());
    const double sx = static_cast<double>(source->w) / width;
    const double sy = static_cast<double>(source->h) / height;
    auto src_px = [&](int x, int y) {
        const auto* row =
            static_cast<const std::uint8_t*>(source->pixels) + static_cast<std::ptrdiff_t>(y) * source->pitch;
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    };
    for (int ty = 0; ty < height; ++ty) {
        const double y0 = ty * sy;
        const double y1 = std::min<double>(source->h, (ty + 1) * sy);
        auto* dst_row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out->pixels) +
                                                         static_cast<std::ptrdiff_t>(ty) * out->pitch);
        for (int tx = 0; tx < width; ++tx) {
            const double x0 = tx * sx;
            const double x1 = std::min<double>(source->w, (tx + 1) * sx);
            // Colours are averaged weighted by alpha, so transparent pixels bring no colour fringe.
            double a = 0, r = 0, g = 0, b = 0, area = 0;
            for (int y = static_cast<int>(y0); y < static_cast<int>(std::ceil(y1)); ++y) {
                const double wy = std::min<double>(y + 1, y1) - std::max<double>(y, y0);
                for (int x = static_cast<int>(x0); x < static_cast<int>(std::ceil(x1)); ++x) {
                    const double wx = std::min<double>(x + 1, x1) - std::max<double>(x, x0);
                    const double w = wx * wy;
                    const std::uint32_t p = src_px(x, y);
                    const double pa = ((p >> 24) & 0xFF) * w;
                    a += pa;
                    r += ((p >> 16) & 0xFF) * pa;
                    g += ((p >> 8) & 0xFF) * pa;
                    b += (p & 0xFF) * pa;
                    area += w;
                }
            }
            std::uint32_t pixel = 0;
            if (a > 0) {
                auto ch = [](double v) { return static_cast<std::uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
                pixel = (ch(a / area) << 24) | (ch(r / a) << 16) | (ch(g / a) << 8) | ch(b / a);
            }
            dst_row[tx] = pixel;
        }
    }
    SDL_UnlockSurface(out.get());
    SDL_UnlockSurface(source);
    return out;
}

SurfacePtr orient_upright(SDL_Surface* source, int orientation) {
    if (source == nullptr || source->format->format != SDL_PIXELFORMAT_ARGB8888) return nullptr;
    if (orientation < 1 || orientation > 8) orientation = 1;
    const int w = source->w;
    const int h = source->h;
    const bool swapped = orientation >= 5;
    SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, swapped ? h : w, swapped ? w : h, 32, SDL_PIXELFORMAT_ARGB8888));
    if (!out) return out;
    SDL_LockSurface(source);
    SDL_LockSurface(out.get());
    for (int dy = 0; dy < out->h; ++dy) {
        auto* dst_row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(out->pixels) +
                                                         static_cast<std::ptrdiff_t>(dy) * out->pitch);
        for (int dx = 0; dx < out->w; ++dx) {
            // Where the upright pixel (dx, dy) lies in the stored image.
            int sx = dx;
            int sy = dy;
            switch (orientation) {
                case 2: sx = w - 1 - dx; break;
                case 3:
                    sx = w - 1 - dx;
                    sy = h - 1 - dy;
                    break;
                case 4: sy = h - 1 - dy; break;
                case 5:
                    sx = dy;
                    sy = dx;
                    break;
                case 6:
                    sx = dy;
                    sy = h - 1 - dx;
                    break;
                case 7:
                    sx = w - 1 - dy;
                    sy = h - 1 - dx;
                    break;
                case 8:
                    sx = w - 1 - dy;
                    sy = dx;
                    break;
                default: break;
            }
            const auto* src_row =
                static_cast<const std::uint8_t*>(source->pixels) + static_cast<std::ptrdiff_t>(sy) * source->pitch;
            dst_row[dx] = reinterpret_cast<const std::uint32_t*>(src_row)[sx];
        }
    }
    SDL_UnlockSurface(out.get());
    SDL_UnlockSurface(source);
    return out;
}

}  // namespace tallowen
