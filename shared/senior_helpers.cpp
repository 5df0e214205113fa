#include "senior_helpers.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "fast_fill.h"
#include "text_source.h"

namespace tallowen {

namespace {

Uint32 map_color(const SDL_Surface* screen, Color color) {
    return SDL_MapRGB(screen->format, color.r, color.g, color.b);
}

// How many pixels of a corner row fall outside the corner circle, for the row
// `row` pixels in from the straight edge (0 = the outermost row). Works in
// doubled coordinates so that the pixel-centre test stays exact in integers:
// a pixel k in from the side is inside when (2r-2k-1)^2 + (2r-2row-1)^2 <= 4r^2.
int corner_inset(int radius, int row) {
    const long long r2 = 2LL * radius;
    const long long dy = r2 - 2LL * row - 1;
    const long long limit = r2 * r2 - dy * dy;
    const auto inside = [&](int k) {
        const long long dx = r2 - 2LL * k - 1;
        return dx * dx <= limit;
    };
    // The float estimate is off by at most one either way; the integer test settles it.
    int k = std::max(0, static_cast<int>(std::ceil(radius - 0.5 - std::sqrt(static_cast<double>(limit)) / 2.0)));
    while (k > 0 && inside(k - 1)) {
        --k;
    }
    while (k < radius && !inside(k)) {
        ++k;
    }
    return k;
}

int clip_radius(Rect rect, int radius) { return std::clamp(radius, 0, std::min(rect.width, rect.height) / 2); }

// Inset of row `py` of a rounded rect on each side (same on the left and the right).
int row_inset(Rect rect, int radius, int py) {
    const int band = std::min(py - rect.y, rect.bottom() - 1 - py);
    return band < radius ? corner_inset(radius, band) : 0;
}

struct RowSpans {
    int left0 = 0;
    int right0 = 0;
    int left1 = 0;
    int right1 = 0;
    friend bool operator==(const RowSpans&, const RowSpans&) = default;
};

// Collects up to two horizontal spans per row and merges runs of rows with the
// same spans into one SDL_FillRect each, so a large panel costs a few dozen
// fills (the corner rows plus one block per straight stretch) per frame.
class SpanPainter {
public:
    SpanPainter(SDL_Surface* screen, Uint32 pixel) : screen_(screen), pixel_(pixel) {}
    SpanPainter(const SpanPainter&) = delete;
    SpanPainter& operator=(const SpanPainter&) = delete;
    ~SpanPainter() { flush(); }

    void add(int row, RowSpans spans) {
        if (rows_ > 0 && spans == spans_ && row == first_row_ + rows_) {
            ++rows_;
            return;
        }
        flush();
        first_row_ = row;
        rows_ = 1;
        spans_ = spans;
    }

private:
    void fill(int left, int right) {
        if (left >= right) {
            return;
        }
        SDL_Rect r{left, first_row_, right - left, rows_};
        fill_pixels(screen_, &r, pixel_);
    }

    void flush() {
        if (rows_ == 0) {
            return;
        }
        fill(spans_.left0, spans_.right0);
        fill(spans_.left1, spans_.right1);
        rows_ = 0;
    }

    SDL_Surface* screen_;
    Uint32 pixel_;
    int first_row_ = 0;
    int rows_ = 0;
    RowSpans spans_;
};

// Rows of `rect` that the clip rectangle lets through; columns are left to
// SDL_FillRect, which clips them itself.
std::pair<int, int> visible_rows(SDL_Surface* screen, Rect rect) {
    SDL_Rect clip;
    SDL_GetClipRect(screen, &clip);
    return {std::max(rect.y, clip.y), std::min(rect.bottom(), clip.y + clip.h)};
}

// The four 8-bit lanes of a 32-bit pixel, when every channel the format uses
// sits on a byte boundary (all the window and image formats SDL hands out).
bool has_byte_lanes(const SDL_PixelFormat* format) {
    if (format->BytesPerPixel != 4) {
        return false;
    }
    for (Uint32 mask : {format->Rmask, format->Gmask, format->Bmask, format->Amask}) {
        if (mask != 0 && mask != 0xFFu && mask != 0xFF00u && mask != 0xFF0000u && mask != 0xFF000000u) {
            return false;
        }
    }
    return true;
}

// Two channels at once, 16 bits apart: each lane holds
// src * alpha + dst * (255 - alpha) + 127 <= 65152, so nothing carries into
// the next lane, and (v + 1 + (v >> 8)) >> 8 equals v / 255 exactly there.
Uint32 blend_lanes(Uint32 dst_lanes, Uint32 src_part, Uint32 inverse) {
    const Uint32 v = dst_lanes * inverse + src_part;
    return ((v + 0x00010001u + ((v >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

bool is_white_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_white_space(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !is_white_space(text[i])) {
            ++i;
        }
        if (i > start) {
            words.push_back(text.substr(start, i - start));
        }
    }
    return words;
}

// Renders and measures every text anew with SDL_ttf: what the helpers use when
// the caller gives no source of its own.
class DirectText final : public TextSource {
public:
    SDL_Surface* render(TTF_Font* font, std::string_view text, Color color) override {
        // The helpers render a text to measure it and then draw it: keep the last one.
        if (!(font == last_font_ && text == last_text_ && color == last_color_)) {
            last_ = render_text(font, text, color);
            last_font_ = font;
            last_text_ = std::string(text);
            last_color_ = color;
        }
        return last_.get();
    }
    std::optional<int> width(TTF_Font* font, std::string_view text) override {
        int w = 0;
        const std::string terminated(text);
        if (font == nullptr || TTF_SizeUTF8(font, terminated.c_str(), &w, nullptr) != 0) {
            return std::nullopt;
        }
        return w;
    }
    void draw(SDL_Surface* screen, TTF_Font* font, std::string_view text, Color color, Point top_left) override {
        blit_image(screen, render(font, text, color), top_left);
    }

private:
    SurfacePtr last_;
    TTF_Font* last_font_ = nullptr;
    std::string last_text_;
    Color last_color_;
};

bool fits(TTF_Font* font, const std::string& candidate, int max_width, TextSource& source) {
    const std::optional<int> measured = source.width(font, candidate);
    return measured && *measured <= max_width;
}

}  // namespace

void fill_rounded_rect(SDL_Surface* screen, Rect rect, int radius, Color color) {
    if (screen == nullptr || rect.width <= 0 || rect.height <= 0) {
        return;
    }
    const int r = clip_radius(rect, radius);
    SpanPainter painter(screen, map_color(screen, color));
    const auto [first, last] = visible_rows(screen, rect);
    for (int py = first; py < last; ++py) {
        const int inset = row_inset(rect, r, py);
        painter.add(py, {rect.x + inset, rect.right() - inset, 0, 0});
    }
}

void outline_rounded_rect(SDL_Surface* screen, Rect rect, int radius, int width, Color color) {
    if (screen == nullptr || rect.width <= 0 || rect.height <= 0 || width <= 0) {
        return;
    }
    const Rect inner{rect.x + width, rect.y + width, rect.width - 2 * width, rect.height - 2 * width};
    if (inner.width <= 0 || inner.height <= 0) {
        fill_rounded_rect(screen, rect, radius, color);
        return;
    }
    const int r = clip_radius(rect, radius);
    // Concentric corners: the inner curve shares the outer curve's centre, so
    // the ring keeps its width around the corner.
    const int inner_r = clip_radius(inner, r - width);
    SpanPainter painter(screen, map_color(screen, color));
    const auto [first, last] = visible_rows(screen, rect);
    for (int py = first; py < last; ++py) {
        const int outer_left = rect.x + row_inset(rect, r, py);
        const int outer_right = rect.right() - row_inset(rect, r, py);
        if (py < inner.y || py >= inner.bottom()) {
            painter.add(py, {outer_left, outer_right, 0, 0});
            continue;
        }
        const int hole = row_inset(inner, inner_r, py);
        painter.add(py, {outer_left, inner.x + hole, inner.right() - hole, outer_right});
    }
}

void blend_fill(SDL_Surface* screen, Rect rect, Color color, std::uint8_t alpha) {
    if (screen == nullptr || rect.width <= 0 || rect.height <= 0 || alpha == 0) {
        return;
    }
    const SDL_Rect wanted{rect.x, rect.y, rect.width, rect.height};
    SDL_Rect clip;
    SDL_GetClipRect(screen, &clip);
    SDL_Rect area;
    if (SDL_IntersectRect(&wanted, &clip, &area) == SDL_FALSE) {
        return;
    }
    if (alpha == 255) {
        SDL_FillRect(screen, &area, map_color(screen, color));
        return;
    }

    const SDL_PixelFormat* format = screen->format;
    if (!has_byte_lanes(format)) {
        // Formats the game never draws on: let SDL blend a solid layer instead.
        SurfacePtr layer = make_rgb_surface(area.w, area.h);
        if (!layer) {
            return;
        }
        SDL_FillRect(layer.get(), nullptr, map_color(layer.get(), color));
        SDL_SetSurfaceBlendMode(layer.get(), SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceAlphaMod(layer.get(), alpha);
        SDL_BlitSurface(layer.get(), nullptr, screen, &area);
        return;
    }

    // Full-screen layers run every frame of a summary, so all four byte lanes
    // are blended at once. SDL_MapRGB makes the source opaque, so an alpha
    // lane composes to alpha + dst_alpha * (255 - alpha) / 255 and opaque
    // stays opaque.
    const Uint32 src = map_color(screen, color);
    const Uint32 inverse = 255u - alpha;
    const Uint32 src_even = (src & 0x00FF00FFu) * alpha + 0x007F007Fu;
    const Uint32 src_odd = ((src >> 8) & 0x00FF00FFu) * alpha + 0x007F007Fu;

    if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) != 0) {
        return;
    }
    // Plain locals for the bounds: the pixel stores could alias `area`, which
    // would stop the compiler from vectorising the inner loop.
    auto* base = static_cast<Uint8*>(screen->pixels);
    const std::ptrdiff_t pitch = screen->pitch;
    const int width = area.w;
    const int bottom = area.y + area.h;
    const auto blend = [=](Uint32 p) {
        const Uint32 even = blend_lanes(p & 0x00FF00FFu, src_even, inverse);
        const Uint32 odd = blend_lanes((p >> 8) & 0x00FF00FFu, src_odd, inverse);
        return even | (odd << 8);
    };
    for (int y = area.y; y < bottom; ++y) {
        auto* row = reinterpret_cast<Uint32*>(base + y * pitch) + area.x;
        int x = 0;
        // Groups of four independent pixels let -O2 pack them into vector registers.
        for (; x + 4 <= width; x += 4) {
            const Uint32 p0 = row[x];
            const Uint32 p1 = row[x + 1];
            const Uint32 p2 = row[x + 2];
            const Uint32 p3 = row[x + 3];
            row[x] = blend(p0);
            row[x + 1] = blend(p1);
            row[x + 2] = blend(p2);
            row[x + 3] = blend(p3);
        }
        for (; x < width; ++x) {
            row[x] = blend(row[x]);
        }
    }
    if (SDL_MUSTLOCK(screen)) {
        SDL_UnlockSurface(screen);
    }
}

SurfacePtr render_text(TTF_Font* font, std::string_view text, Color color) {
    if (font == nullptr || text.empty()) {
        return nullptr;
    }
    const std::string terminated(text);
    return SurfacePtr(TTF_RenderUTF8_Blended(font, terminated.c_str(), SDL_Color{color.r, color.g, color.b, 255}));
}

Point text_size(TTF_Font* font, std::string_view text) {
    if (font == nullptr) {
        return {};
    }
    const int height = TTF_FontHeight(font);
    if (text.empty()) {
        return {0, height};
    }
    const std::string terminated(text);
    int width = 0;
    if (TTF_SizeUTF8(font, terminated.c_str(), &width, nullptr) != 0) {
        return {0, height};
    }
    return {width, height};
}

Rect blit_image(SDL_Surface* screen, SDL_Surface* image, Point top_left) {
    if (image == nullptr) {
        return {top_left.x, top_left.y, 0, 0};
    }
    if (screen != nullptr) {
        // SDL_BlitSurface overwrites the destination rect with the clipped area.
        SDL_Rect dst{top_left.x, top_left.y, image->w, image->h};
        SDL_BlitSurface(image, nullptr, screen, &dst);
    }
    return {top_left.x, top_left.y, image->w, image->h};
}

Rect blit_text(SDL_Surface* screen, TTF_Font* font, std::string_view text, Color color, Point top_left) {
    const SurfacePtr image = render_text(font, text, color);
    return blit_image(screen, image.get(), top_left);
}

void draw_panel(SDL_Surface* screen, Rect rect, Color fill_color, Color border_color, int radius, int border_width) {
    fill_rounded_rect(screen, rect, radius, fill_color);
    outline_rounded_rect(screen, rect, radius, border_width, border_color);
}

void draw_button(SDL_Surface* screen, Rect rect, std::string_view label, TTF_Font* font, Color fill_color,
                 Color border_color, Color text_color, TextSource* texts) {
    draw_panel(screen, rect, fill_color, border_color, 18, 3);
    DirectText direct;
    TextSource& source = texts != nullptr ? *texts : direct;
    if (const SDL_Surface* image = source.render(font, label, text_color)) {
        const Rect at = rect_centered_at(image->w, image->h, rect.centerx(), rect.centery());
        source.draw(screen, font, label, text_color, {at.x, at.y});
    }
}

std::vector<std::string> wrap_text(std::string_view text, TTF_Font* font, int max_width, TextSource* texts) {
    DirectText direct;
    TextSource& source = texts != nullptr ? *texts : direct;
    const std::vector<std::string_view> words = split_words(text);
    if (words.empty()) {
        return {std::string()};
    }
    std::vector<std::string> lines;
    std::string current(words.front());
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string candidate = current;
        candidate += ' ';
        candidate += words[i];
        if (fits(font, candidate, max_width, source)) {
            current = std::move(candidate);
        } else {
            lines.push_back(std::move(current));
            current = std::string(words[i]);
        }
    }
    lines.push_back(std::move(current));
    return lines;
}

void draw_wrapped_text(SDL_Surface* screen, std::string_view text, TTF_Font* font, Color color, Rect rect, int line_gap,
                       TextAlign align, TextSource* texts) {
    if (screen == nullptr || font == nullptr) {
        return;
    }
    DirectText direct;
    TextSource& source = texts != nullptr ? *texts : direct;
    const std::vector<std::string> lines = wrap_text(text, font, rect.width, &source);
    const int line_height = TTF_FontLineSkip(font) + line_gap;
    const int block_height = static_cast<int>(lines.size()) * line_height - line_gap;
    // Only a non-negative slack is halved, so truncation equals rounding down.
    int y = rect.y + std::max(0, rect.height - block_height) / 2;
    for (const std::string& line : lines) {
        if (const SDL_Surface* image = source.render(font, line, color)) {
            const int x = align == TextAlign::Left ? rect.x : rect.centerx() - image->w / 2;
            source.draw(screen, font, line, color, {x, y});
        }
        y += line_height;
    }
}

std::vector<Rect> get_grid_rects(Rect area_rect, int count, int columns, std::optional<int> item_height, int gap) {
    if (columns < 1) {
        throw std::invalid_argument("get_grid_rects: columns must be at least 1");
    }
    std::vector<Rect> rects;
    if (count <= 0) {
        return rects;
    }
    const int rows = std::max(1, (count + columns - 1) / columns);
    // C++ division truncates toward zero, which is the integer part asked for
    // even when the gaps leave a negative width.
    const int cell_width = (area_rect.width - gap * (columns - 1)) / columns;
    const int cell_height = item_height.value_or((area_rect.height - gap * (rows - 1)) / rows);
    rects.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const int column = i % columns;
        const int row = i / columns;
        rects.push_back({area_rect.x + column * (cell_width + gap), area_rect.y + row * (cell_height + gap), cell_width,
                         cell_height});
    }
    return rects;
}

}  // namespace tallowen
