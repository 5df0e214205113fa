#include "ui.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <sstream>
#include <utility>

#include "display.h"
#include "platform_utils.h"
#include "senior_helpers.h"

namespace tallowen {

namespace {

Lines split_lines(const std::string& text) {
    Lines lines;
    std::string current;
    for (char c : text) {
        if (c == '\n') {
            lines.push_back(current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // A final line feed opens no further line.
    if (!current.empty()) {
        lines.push_back(current);
    }
    return lines;
}

}  // namespace

UIRenderer::UIRenderer(SDL_Surface* screen_surface, const LanguageManager& language_manager, const Config& config)
    : screen(screen_surface),
      lang(language_manager),
      font_large(load_ui_font(config.FONT_SIZE_LARGE)),
      font_medium(load_ui_font(config.FONT_SIZE_MEDIUM)),
      font_small(load_ui_font(config.FONT_SIZE_SMALL)),
      width_(config.SCREEN_WIDTH),
      height_(config.SCREEN_HEIGHT) {
    draw_menu = [this] { native_draw_menu(); };
    draw_top_bar = [this](const Lines& l, const std::optional<std::string>& c, const std::optional<Lines>& r) {
        native_draw_top_bar(l, c, r);
    };
    draw_feedback = [this](const std::string& t, Color c) { native_draw_feedback(t, c); };
    draw_level_complete = [this](const Lines& s, bool last) { native_draw_level_complete(s, last); };
    draw_game_complete = [this](const Lines& s) { native_draw_game_complete(s); };
    draw_license = [this](int offset) { native_draw_license(offset); };
}

Rect UIRenderer::text_centered(TTF_Font* font, const std::string& text, Color color, int cx, int cy) {
    Point size = texts_.size(font, text);
    Rect r = rect_centered_at(size.x, size.y, cx, cy);
    texts_.draw(screen, font, text, color, {r.x, r.y});
    return r;
}

void UIRenderer::text_topleft(TTF_Font* font, const std::string& text, Color color, int x, int y) {
    texts_.draw(screen, font, text, color, {x, y});
}

void UIRenderer::text_topright(TTF_Font* font, const std::string& text, Color color, int rx, int y) {
    Point size = texts_.size(font, text);
    texts_.draw(screen, font, text, color, {rx - size.x, y});
}

void UIRenderer::screen_cleared() {
    bare_ = true;
    clear_pending_ = false;
}

void UIRenderer::screen_to_clear(Uint32 pixel) {
    bare_ = true;
    clear_pending_ = true;
    clear_pixel_ = pixel;
}

void UIRenderer::finish_frame() {
    if (std::exchange(clear_pending_, false)) {
        fill_pixels(screen, nullptr, clear_pixel_);
    }
    bare_ = false;
}

bool UIRenderer::take_bare(bool covers) {
    if (std::exchange(clear_pending_, false) && !covers) {
        fill_pixels(screen, nullptr, clear_pixel_);
    }
    return std::exchange(bare_, false);
}

bool UIRenderer::layer_covers_screen() const {
    SDL_Rect clip;
    SDL_GetClipRect(screen, &clip);
    return shortcuts.flat_layers && summaries_here_ && screen->format->BytesPerPixel == 4 && clip.x >= 0 &&
           clip.y >= 0 && clip.x + clip.w <= width_ && clip.y + clip.h <= height_;
}

std::optional<Uint32> UIRenderer::layer_pixel(std::uint8_t alpha) {
    if (!shortcuts.flat_layers || screen->format->BytesPerPixel != 4) {
        return std::nullopt;
    }
    const Color bg = palette::BACKGROUND;
    const Uint32 under = SDL_MapRGB(screen->format, bg.r, bg.g, bg.b);
    LayerPixel& memo = layer_pixels_[alpha == 215 ? 0 : 1];
    if (!memo.valid || memo.alpha != alpha || memo.under != under || memo.format != screen->format->format) {
        // A layer over one flat colour is itself one flat colour: one pixel of
        // the background, blended the same way, gives it.
        SurfacePtr one(SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, screen->format->format));
        if (!one) {
            return std::nullopt;
        }
        SDL_FillRect(one.get(), nullptr, under);
        blend_fill(one.get(), Rect{0, 0, 1, 1}, palette::WHITE, alpha);
        memo = {true, alpha, under, screen->format->format, *static_cast<Uint32*>(one->pixels)};
    }
    return memo.pixel;
}

void UIRenderer::white_layer(std::uint8_t alpha) {
    const Rect all{0, 0, width_, height_};
    const std::optional<Uint32> flat = layer_pixel(alpha);
    if (take_bare(flat.has_value()) && flat) {
        SDL_Rect r{all.x, all.y, all.width, all.height};
        fill_pixels(screen, &r, *flat);
        return;
    }
    blend_fill(screen, all, palette::WHITE, alpha);
}

void UIRenderer::native_draw_menu() {
    take_bare();
    const int w = width_;
    const int h = height_;
    text_centered(font_large.get(), lang.get_title(), palette::BLACK, w / 2, 120);
    text_centered(font_medium.get(), lang.get_subtitle(), palette::DARK_GRAY, w / 2, 190);
    text_centered(font_medium.get(), lang.get_text("press_space"), palette::BLACK, w / 2, h - 170);
    text_centered(font_small.get(), lang.get_text("controls"), palette::DARK_GRAY, w / 2, h - 120);
    text_centered(font_small.get(), lang.get_text("press_i"), palette::DARK_GRAY, w / 2, h - 85);
}

void UIRenderer::native_draw_top_bar(const Lines& left_lines, const std::optional<std::string>& center_line,
                                     const std::optional<Lines>& right_lines) {
    take_bare();
    Rect bar{20, 16, width_ - 40, 96};
    fill_rounded_rect(screen, bar, 18, palette::WHITE);
    outline_rounded_rect(screen, bar, 18, 2, palette::PANEL_BORDER);
    const LeftLines left = top_bar_left_lines(left_lines, bar);
    int y = left.first_y;
    for (const auto& line : left_lines) {
        text_topleft(font_small.get(), line, palette::BLACK, 40, y);
        y += left.step;
    }
    if (center_line && !center_line->empty()) {
        text_centered(font_medium.get(), *center_line, palette::HEADER, width_ / 2, 54);
    }
    if (right_lines) {
        y = 30;
        for (const auto& line : *right_lines) {
            text_topright(font_small.get(), line, palette::BLACK, width_ - 40, y);
            y += 30;
        }
    }
}

void UIRenderer::native_draw_feedback(const std::string& text, Color color) {
    take_bare();
    Point size = texts_.size(font_medium.get(), text);
    Rect text_rect = rect_centered_at(size.x, size.y, width_ / 2, height_ - 52);
    Rect box = text_rect.inflate(36, 20);
    fill_rounded_rect(screen, box, 14, palette::WHITE);
    outline_rounded_rect(screen, box, 14, 3, color);
    texts_.draw(screen, font_medium.get(), text, color, {text_rect.x, text_rect.y});
}

// The two summaries differ only in these numbers.
struct SummaryLayout {
    std::uint8_t alpha;
    const char* title_key;
    int title_dy;
    int first_line_dy;
    const char* hint_key;
    int hint_dy;
};

void UIRenderer::draw_summary(const SummaryLayout& layout, const Lines& summary_lines) {
    const int w = width_;
    const int h = height_;
    white_layer(layout.alpha);
    text_centered(font_large.get(), lang.get_text(layout.title_key), palette::SUCCESS, w / 2, h / 2 + layout.title_dy);
    int y = h / 2 + layout.first_line_dy;
    for (const auto& line : summary_lines) {
        text_centered(font_medium.get(), line, palette::BLACK, w / 2, y);
        y += 42;
    }
    text_centered(font_small.get(), lang.get_text(layout.hint_key), palette::DARK_GRAY, w / 2, h / 2 + layout.hint_dy);
}

void UIRenderer::native_draw_level_complete(const Lines& summary_lines, bool /*is_last_level*/) {
    draw_summary({215, "complete", -80, -20, "next_level", 110}, summary_lines);
}

void UIRenderer::native_draw_game_complete(const Lines& summary_lines) {
    draw_summary({225, "all_complete", -70, -10, "menu", 115}, summary_lines);
}

bool UIRenderer::draw_guide_block(const std::vector<std::pair<std::string, int>>& lines, int scroll_offset,
                                  Rect drawn) {
    if (lines.empty() || screen->format->BytesPerPixel != 4 || screen->pixels == nullptr || SDL_MUSTLOCK(screen)) {
        return false;
    }
    TTF_Font* font = font_small.get();
    const Color bg = palette::BACKGROUND;
    const Uint32 under = SDL_MapRGB(screen->format, bg.r, bg.g, bg.b);
    const Uint32 format = screen->format->format;
    auto row_of = [](SDL_Surface* s, int x, int y) {
        return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + std::ptrdiff_t{y} * s->pitch) + x;
    };
    if (!guide_.valid || guide_.scroll_offset != scroll_offset || guide_.under != under || guide_.format != format) {
        guide_.valid = false;
        // The lines' images, cut to the screen's clip rectangle as blits would cut them.
        SDL_Rect area{};
        bool any = false;
        for (const auto& [text, y] : lines) {
            const SDL_Surface* image = texts_.render(font, text, palette::BLACK);
            if (image == nullptr) {
                continue;
            }
            const SDL_Rect r{42, y, image->w, image->h};
            SDL_Rect cut;
            if (SDL_IntersectRect(&r, &screen->clip_rect, &cut) == SDL_FALSE) {
                continue;
            }
            if (!any) {
                area = cut;
                any = true;
            } else {
                SDL_UnionRect(&area, &cut, &area);
            }
        }
        if (!any) {
            return false;
        }
        SurfacePtr block(SDL_CreateRGBSurfaceWithFormat(0, area.w, area.h, 32, format));
        if (!block) {
            return false;
        }
        SDL_SetSurfaceBlendMode(block.get(), SDL_BLENDMODE_NONE);
        fill_pixels(block.get(), nullptr, under);
        // The very drawing the screen would get, shifted onto the block.
        for (const auto& [text, y] : lines) {
            texts_.draw(block.get(), font, text, palette::BLACK, {42 - area.x, y - area.y});
        }
        std::vector<std::pair<int, int>> ink(static_cast<std::size_t>(area.h), {0, 0});
        for (int y = 0; y < area.h; ++y) {
            const Uint32* row = row_of(block.get(), 0, y);
            int first = 0;
            int end = area.w;
            while (first < end && row[first] == under) ++first;
            while (end > first && row[end - 1] == under) --end;
            ink[static_cast<std::size_t>(y)] = {first, end};
        }
        guide_ = {true, scroll_offset, under, format, area, std::move(block), std::move(ink)};
    }
    // The block holds the lines over the bare background: it may stand in for
    // them only where the screen is still bare. Outside `drawn` it is.
    const SDL_Rect& a = guide_.area;
    const SDL_Rect touched{drawn.x, drawn.y, drawn.width, drawn.height};
    SDL_Rect check;
    if (SDL_IntersectRect(&a, &touched, &check) == SDL_TRUE) {
        for (int y = check.y; y < check.y + check.h; ++y) {
            const Uint32* row = row_of(screen, check.x, y);
            for (int x = 0; x < check.w; ++x) {
                if (row[x] != under) {
                    return false;
                }
            }
        }
    }
    // Where the block holds the background the screen does already.
    for (int y = 0; y < a.h; ++y) {
        const auto [first, end] = guide_.ink[static_cast<std::size_t>(y)];
        if (first < end) {
            std::memcpy(row_of(screen, a.x + first, a.y + y), row_of(guide_.pixels.get(), first, y),
                        static_cast<std::size_t>(end - first) * 4);
        }
    }
    return true;
}

int UIRenderer::guide_line_pitch() const {
    // Lines never closer than the font's own line height, so none prints over the next.
    TTF_Font* font = font_small.get();
    return std::max({24, TTF_FontLineSkip(font), TTF_FontHeight(font)});
}

int UIRenderer::guide_hint_top() {
    const Point size = texts_.size(font_small.get(), lang.get_text("press_esc"));
    return rect_centered_at(size.x, size.y, width_ / 2, height_ - 26).y;
}

int UIRenderer::guide_visible_lines() {
    const int room = guide_hint_top() - TTF_FontHeight(font_small.get()) - 110;
    return room < 0 ? 0 : room / guide_line_pitch() + 1;
}

int UIRenderer::guide_last_offset() {
    const auto lines = static_cast<int>(split_lines(lang.get_license_text()).size());
    return std::max(0, lines - guide_visible_lines());
}

Rect UIRenderer::menu_guide_line() {
    const Point size = texts_.size(font_small.get(), lang.get_text("press_i"));
    return rect_centered_at(size.x, size.y, width_ / 2, height_ - 85);
}

namespace {

// The rows of a text's ink inside its line box, from the font's glyph metrics:
// [top, bottom) measured from the box's top; none for a text without ink.
std::optional<std::pair<int, int>> ink_rows(TTF_Font* font, const std::string& text) {
    const int ascent = TTF_FontAscent(font);
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (std::size_t i = 0; i < text.size();) {
        // UTF-8 decoding of one code point.
        const auto c = static_cast<unsigned char>(text[i]);
        Uint32 cp = c;
        std::size_t n = 1;
        if (c >= 0xF0) {
            cp = c & 0x07u;
            n = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0Fu;
            n = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1Fu;
            n = 2;
        }
        for (std::size_t k = 1; k < n && i + k < text.size(); ++k) {
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        i += n;
        int minx = 0;
        int maxx = 0;
        int miny = 0;
        int maxy = 0;
        int advance = 0;
        if (TTF_GlyphMetrics32(font, cp, &minx, &maxx, &miny, &maxy, &advance) != 0 || maxy <= miny) {
            continue;
        }
        top = std::min(top, ascent - maxy);
        bottom = std::max(bottom, ascent - miny);
    }
    if (top >= bottom) return std::nullopt;
    return std::pair<int, int>{top, bottom};
}

}  // namespace

UIRenderer::LeftLines UIRenderer::top_bar_left_lines(const Lines& left_lines, Rect bar) {
    const LeftLines usual{30, 30};
    if (left_lines.size() < 2) return usual;
    TTF_Font* font = font_small.get();
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (const auto& line : left_lines) {
        if (auto ink = ink_rows(font, line)) {
            top = std::min(top, ink->first);
            bottom = std::max(bottom, ink->second);
        }
    }
    if (top >= bottom) return usual;
    // A gap of a fifth of the font's size between one line's ink and the next.
    const int gap = std::max(2, TTF_FontHeight(font) / 5);
    const int step = (bottom - top) + gap;
    if (step <= usual.step) return usual;
    // The lines move apart, centred in the bar, only while all their ink stays
    // inside its border with a pixel of air.
    const int inside_top = bar.y + 2 + 1;
    const int inside_bottom = bar.bottom() - 2 - 1;
    const auto gaps = static_cast<int>(left_lines.size()) - 1;
    const int total = gaps * step + (bottom - top);
    if (total > inside_bottom - inside_top) return usual;
    return {inside_top + (inside_bottom - inside_top - total) / 2 - top, step};
}

void UIRenderer::native_draw_license(int scroll_offset) {
    const bool bare = take_bare();
    const int w = width_;
    const int h = height_;
    const std::string title_text = lang.get_text("license_title");
    const Rect title_at = text_centered(font_large.get(), title_text, palette::BLACK, w / 2, 54);
    // What the title's image covers, which is all that was drawn on the bare screen so far.
    Rect title{title_at.x, title_at.y, 0, 0};
    if (const SDL_Surface* image =
            texts_.enabled() ? texts_.render(font_large.get(), title_text, palette::BLACK) : nullptr) {
        title.width = image->w;
        title.height = image->h;
    }
    std::vector<std::pair<std::string, int>> lines;
    const int pitch = guide_line_pitch();
    // A line shows when the whole of its box lies between the title's band and the hint.
    const int line_height = TTF_FontHeight(font_small.get());
    const int lowest_bottom = guide_hint_top();
    long long y = 110 - static_cast<long long>(pitch) * scroll_offset;
    for (const auto& line : split_lines(lang.get_license_text())) {
        if (80 <= y && y + line_height <= lowest_bottom) {
            lines.emplace_back(line.empty() ? std::string(" ") : line, static_cast<int>(y));
        }
        y += pitch;
    }
    const bool blocked =
        bare && shortcuts.guide_block && texts_.enabled() && draw_guide_block(lines, scroll_offset, title);
    if (!blocked) {
        for (const auto& [text, line_y] : lines) {
            text_topleft(font_small.get(), text, palette::BLACK, 42, line_y);
        }
    }
    text_centered(font_small.get(), lang.get_text("press_esc"), palette::DARK_GRAY, w / 2, h - 26);
}

}  // namespace tallowen
