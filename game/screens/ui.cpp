#include "screens/ui.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <utility>

#include "content/care_texts.h"
#include "platform/platform_utils.h"
#include "render/display.h"
#include "senior_helpers.h"

namespace tallowen {

namespace {

std::optional<std::pair<int, int>> ink_rows(TTF_Font* font, const std::string& text);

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

Uint32* row_of(SDL_Surface* s, int x, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + std::ptrdiff_t{y} * s->pitch) + x;
}

// The guide blocks kept: the offset shown and one each side of it.
constexpr std::size_t kGuideBlocksKept = 3;

// How much of the white the summaries' layers let through over the screen.
constexpr std::uint8_t kLevelSummaryAlpha = 215;
constexpr std::uint8_t kGameSummaryAlpha = 225;

// The top bar: inset from the screen's sides and top, rounded.
constexpr int kBarInset = 20;
constexpr int kBarTop = 16;
constexpr int kBarHeight = 96;
constexpr int kBarRadius = 18;

// The top bar's texts: 20 pixels inside the bar's sides, the right lines (and
// the left ones, unless they need more room) from y 30, 30 apart, the centre
// line's centre at y 54.
constexpr int kBarBorder = 2;
constexpr int kBarTextInset = 20;
constexpr int kBarLineTop = 30;
constexpr int kBarLineStep = 30;
constexpr int kBarCentreLineY = 54;

// The stop button inside the top bar's right end: its room round the label,
// and how far it stays inside the bar.
constexpr int kStopButtonMinWidth = 168;
constexpr int kStopButtonPadX = 32;
constexpr int kStopButtonInset = 10;

// The menu's lines: the title's and subtitle's centres below the top, the
// others' above the bottom edge.
constexpr int kMenuTitleY = 120;
constexpr int kMenuSubtitleY = 190;
constexpr int kMenuStartLift = 170;
constexpr int kMenuControlsLift = 120;
constexpr int kMenuGuideKeyLift = 85;

// A summary's lines, one below the other.
constexpr int kSummaryLineStep = 42;

// The feedback toast: its text's centre above the bottom edge, and the box round the text.
constexpr int kToastLift = 52;
constexpr int kToastPadX = 36;
constexpr int kToastPadY = 20;
constexpr int kToastRadius = 14;
constexpr int kToastBorder = 3;

// The guide: its lines start below the title's band, and the hint's centre sits above the bottom edge.
constexpr int kGuideFirstLine = 110;
constexpr int kGuideBandTop = 80;
constexpr int kGuideHintLift = 26;
constexpr int kGuideLineX = 42;
// Guide lines are never closer than this, whatever the font.
constexpr int kGuideMinPitch = 24;
constexpr int kGuideTitleY = 54;

// Large text: texts keep this far from the screen's sides and edges, and
// this far from the text above them; the top bar keeps its texts this far
// inside its border.
constexpr int kLargeMargin = 40;
constexpr int kLargeEdge = 12;
constexpr int kLargeGap = 10;
constexpr int kLargeBarPad = 4;
// The level summary's stack sits a little above the middle, the game's a little below it.
constexpr int kLargeLevelSummaryLift = 10;

// Width of the text and the font's height, as the rendered image would be.
Point text_size(TextSource& texts, TTF_Font* font, const std::string& text) {
    if (font == nullptr) {
        return {0, 0};
    }
    return {text.empty() ? 0 : texts.width(font, text).value_or(0), TTF_FontHeight(font)};
}

// Draws a text anchored by its centre; returns the rectangle it covers.
Rect text_centered(const DrawContext& ctx, TTF_Font* font, const std::string& text, Color color, int cx, int cy) {
    const Point size = text_size(ctx.texts, font, text);
    const Rect r = rect_centered_at(size.x, size.y, cx, cy);
    ctx.texts.draw(ctx.frame, font, text, color, {r.x, r.y});
    return r;
}

void text_topleft(const DrawContext& ctx, TTF_Font* font, const std::string& text, Color color, int x, int y) {
    ctx.texts.draw(ctx.frame, font, text, color, {x, y});
}

void text_topright(const DrawContext& ctx, TTF_Font* font, const std::string& text, Color color, int rx, int y) {
    const Point size = text_size(ctx.texts, font, text);
    ctx.texts.draw(ctx.frame, font, text, color, {rx - size.x, y});
}

}  // namespace

UIRenderer::UIRenderer(const LanguageManager& language_manager, const Config& config)
    : width_(config.SCREEN_WIDTH),
      height_(config.SCREEN_HEIGHT),
      large_(config.LARGE_TEXT),
      lang_(language_manager),
      font_large_(load_ui_font(config.FONT_SIZE_LARGE)),
      font_medium_(load_ui_font(config.FONT_SIZE_MEDIUM)),
      font_small_(load_ui_font(config.FONT_SIZE_SMALL)) {}

void UIRenderer::set_config(const Config& config) {
    width_ = config.SCREEN_WIDTH;
    height_ = config.SCREEN_HEIGHT;
    large_ = config.LARGE_TEXT;
    // The cache and the guide's blocks hold images of the old fonts.
    texts_.clear();
    guides_.clear();
    // The guide's rows were broken and measured with the old fonts.
    guide_rows_.clear();
    guide_ink_.reset();
    font_large_ = load_ui_font(config.FONT_SIZE_LARGE);
    font_medium_ = load_ui_font(config.FONT_SIZE_MEDIUM);
    font_small_ = load_ui_font(config.FONT_SIZE_SMALL);
}

DrawContext UIRenderer::context(SDL_Surface* frame, TextSink& sink, FocusStyle focus, const Palette& colors) {
    return DrawContext{.frame = frame,
                       .large = font_large(),
                       .medium = font_medium(),
                       .small = font_small(),
                       .texts = texts_,
                       .sink = sink,
                       .focus = focus,
                       .colors = colors};
}

void UIRenderer::watch_screens(ScreenWatcher* watcher, bool summaries_shown_elsewhere) {
    watcher_ = watcher;
    summaries_here_ = !summaries_shown_elsewhere;
}

void UIRenderer::draw_menu(const DrawContext& ctx) {
    if (watcher_ == nullptr || !watcher_->menu()) {
        native_draw_menu(ctx);
    }
}

void UIRenderer::draw_top_bar(const DrawContext& ctx, const Lines& left_lines,
                              const std::optional<std::string>& center_line, const std::optional<Lines>& right_lines) {
    if (watcher_ == nullptr || !watcher_->top_bar(left_lines, center_line, right_lines)) {
        native_draw_top_bar(ctx, left_lines, center_line, right_lines);
    }
}

void UIRenderer::draw_feedback(const DrawContext& ctx, const std::string& text, Color color,
                               const std::vector<Rect>& keep_clear) {
    if (watcher_ == nullptr || !watcher_->feedback(text, color)) {
        native_draw_feedback(ctx, text, color, keep_clear);
    }
}

void UIRenderer::draw_level_complete(const DrawContext& ctx, const Lines& summary_lines, bool is_last_level) {
    if (watcher_ == nullptr || !watcher_->level_complete(summary_lines, is_last_level)) {
        native_draw_level_complete(ctx, summary_lines, is_last_level);
    }
}

void UIRenderer::draw_game_complete(const DrawContext& ctx, const Lines& summary_lines) {
    if (watcher_ == nullptr || !watcher_->game_complete(summary_lines)) {
        native_draw_game_complete(ctx, summary_lines);
    }
}

void UIRenderer::draw_license(const DrawContext& ctx, int scroll_offset) {
    if (watcher_ == nullptr || !watcher_->license(scroll_offset)) {
        native_draw_license(ctx, scroll_offset);
    }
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

void UIRenderer::finish_frame(const DrawContext& ctx) {
    if (std::exchange(clear_pending_, false)) {
        fill_pixels(ctx.frame, nullptr, clear_pixel_);
    }
    bare_ = false;
}

bool UIRenderer::take_bare(const DrawContext& ctx, bool covers) {
    if (std::exchange(clear_pending_, false) && !covers) {
        fill_pixels(ctx.frame, nullptr, clear_pixel_);
    }
    return std::exchange(bare_, false);
}

bool UIRenderer::layer_covers_screen(const DrawContext& ctx) const {
    SDL_Rect clip;
    SDL_GetClipRect(ctx.frame, &clip);
    return shortcuts_.flat_layers && summaries_here_ && ctx.frame->format->BytesPerPixel == 4 && clip.x >= 0 &&
           clip.y >= 0 && clip.x + clip.w <= width_ && clip.y + clip.h <= height_;
}

std::optional<Uint32> UIRenderer::layer_pixel(const SDL_Surface* frame, std::uint8_t alpha) {
    if (!shortcuts_.flat_layers || frame->format->BytesPerPixel != 4) {
        return std::nullopt;
    }
    const Color bg = palette::BACKGROUND;
    const Uint32 under = SDL_MapRGB(frame->format, bg.r, bg.g, bg.b);
    LayerPixel& memo = layer_pixels_[alpha == kLevelSummaryAlpha ? 0 : 1];
    if (!memo.valid || memo.alpha != alpha || memo.under != under || memo.format != frame->format->format) {
        // A layer over one flat colour is itself one flat colour: one pixel of
        // the background, blended the same way, gives it.
        SurfacePtr one(SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, frame->format->format));
        if (!one) {
            return std::nullopt;
        }
        SDL_FillRect(one.get(), nullptr, under);
        blend_fill(one.get(), Rect{0, 0, 1, 1}, palette::WHITE, alpha);
        memo = {true, alpha, under, frame->format->format, *static_cast<Uint32*>(one->pixels)};
    }
    return memo.pixel;
}

std::optional<Uint32> UIRenderer::summary_layer_colour(const DrawContext& ctx, bool game_summary) {
    return layer_pixel(ctx.frame, game_summary ? kGameSummaryAlpha : kLevelSummaryAlpha);
}

void UIRenderer::white_layer(const DrawContext& ctx, std::uint8_t alpha) {
    const Rect all{0, 0, width_, height_};
    const std::optional<Uint32> flat = layer_pixel(ctx.frame, alpha);
    if (take_bare(ctx, flat.has_value()) && flat) {
        SDL_Rect r{all.x, all.y, all.width, all.height};
        fill_pixels(ctx.frame, &r, *flat);
        return;
    }
    blend_fill(ctx.frame, all, palette::WHITE, alpha);
}

std::vector<UIRenderer::StackedLine> UIRenderer::stack_lines(const std::vector<StackPart>& parts, const Palette& colors,
                                                             int gap, std::optional<int> top, std::optional<int> bottom,
                                                             int centre_y) {
    std::vector<StackedLine> lines;
    int y = 0;
    for (const StackPart& part : parts) {
        if (!lines.empty()) y += gap;
        const Color color = part.ink == Ink::Title       ? colors.SUCCESS
                            : part.ink == Ink::Secondary ? colors.DARK_GRAY
                                                         : colors.BLACK;
        const int height = TTF_FontHeight(part.font);
        bool first = true;
        for (const std::string& line : wrap_text(part.text, part.font, width_ - 2 * kLargeMargin, &texts_)) {
            if (!first) y += std::max(0, TTF_FontLineSkip(part.font) - height);
            first = false;
            const Point size = text_size(texts_, part.font, line);
            lines.push_back({part.font, line, color, Rect{width_ / 2 - size.x / 2, y, size.x, height}});
            y += height;
        }
    }
    const int shift = top ? *top : bottom ? *bottom - y : centre_y - y / 2;
    for (StackedLine& line : lines) line.box.y += shift;
    return lines;
}

void UIRenderer::draw_stack(const DrawContext& ctx, const std::vector<StackedLine>& lines) {
    for (const StackedLine& line : lines) {
        ctx.texts.draw(ctx.frame, line.font, line.text, line.color, {line.box.x, line.box.y});
    }
}

std::vector<UIRenderer::StackedLine> UIRenderer::large_menu(const Palette& colors) {
    // The title and subtitle from the top, the start prompt, the controls and
    // the guide key up from the bottom.
    std::vector<StackedLine> lines = stack_lines(
        {{font_large(), lang_.get_title(), Ink::Text}, {font_medium(), lang_.get_subtitle(), Ink::Secondary}}, colors,
        kLargeGap, 2 * kLargeEdge, std::nullopt, 0);
    std::vector<StackedLine> bottom = stack_lines({{font_medium(), lang_.get_text("press_space"), Ink::Text},
                                                   {font_small(), lang_.get_text("controls"), Ink::Secondary},
                                                   {font_small(), lang_.get_text("press_i"), Ink::Secondary}},
                                                  colors, kLargeGap, std::nullopt, height_ - 2 * kLargeEdge, 0);
    lines.insert(lines.end(), bottom.begin(), bottom.end());
    return lines;
}

void UIRenderer::native_draw_menu(const DrawContext& ctx) {
    take_bare(ctx);
    if (large_) {
        draw_stack(ctx, large_menu(ctx.colors));
        return;
    }
    const int w = width_;
    const int h = height_;
    text_centered(ctx, ctx.large, lang_.get_title(), ctx.colors.BLACK, w / 2, kMenuTitleY);
    text_centered(ctx, ctx.medium, lang_.get_subtitle(), ctx.colors.DARK_GRAY, w / 2, kMenuSubtitleY);
    text_centered(ctx, ctx.medium, lang_.get_text("press_space"), ctx.colors.BLACK, w / 2, h - kMenuStartLift);
    text_centered(ctx, ctx.small, lang_.get_text("controls"), ctx.colors.DARK_GRAY, w / 2, h - kMenuControlsLift);
    text_centered(ctx, ctx.small, lang_.get_text("press_i"), ctx.colors.DARK_GRAY, w / 2, h - kMenuGuideKeyLift);
}

void UIRenderer::native_draw_top_bar(const DrawContext& ctx, const Lines& left_lines,
                                     const std::optional<std::string>& center_line,
                                     const std::optional<Lines>& right_lines) {
    take_bare(ctx);
    const Rect bar = top_bar_area();
    fill_rounded_rect(ctx.frame, bar, kBarRadius, palette::WHITE);
    outline_rounded_rect(ctx.frame, bar, kBarRadius, kBarBorder, ctx.colors.PANEL_BORDER);
    if (large_) {
        // Each side's lines one under the other, centred in the bar's height;
        // the centre line in the middle of the room the sides leave.
        const int line = TTF_FontHeight(ctx.small);
        const auto side = [&](const Lines& lines, bool right) {
            int widest = 0;
            int y = bar.centery() - static_cast<int>(lines.size()) * line / 2;
            const int right_edge =
                stop_button_shown_ ? stop_button_area().x - kBarTextInset : bar.right() - kBarTextInset;
            const int left_edge =
                repeat_button_shown_ ? repeat_button_area().right() + kBarTextInset : bar.x + kBarTextInset;
            for (const auto& text : lines) {
                const int x = right ? right_edge : left_edge;
                if (right) {
                    text_topright(ctx, ctx.small, text, ctx.colors.BLACK, x, y);
                } else {
                    text_topleft(ctx, ctx.small, text, ctx.colors.BLACK, x, y);
                }
                widest = std::max(widest, text_size(ctx.texts, ctx.small, text).x);
                y += line;
            }
            return widest;
        };
        const int left_end =
            (repeat_button_shown_ ? repeat_button_area().right() : bar.x) + kBarTextInset + side(left_lines, false);
        const int right_end = stop_button_shown_ ? stop_button_area().x - kBarTextInset : bar.right() - kBarTextInset;
        const int right_start = right_end - (right_lines ? side(*right_lines, true) : 0);
        if (center_line && !center_line->empty()) {
            text_centered(ctx, ctx.medium, *center_line, ctx.colors.HEADER, (left_end + right_start) / 2,
                          bar.centery());
        }
        if (stop_button_shown_) {
            draw_stop_button(ctx);
        }
        if (repeat_button_shown_) {
            draw_repeat_button(ctx);
        }
        return;
    }
    const LeftLines left = top_bar_left_lines(left_lines, bar);
    int y = left.first_y;
    const int left_x = repeat_button_shown_ ? repeat_button_area().right() + kBarTextInset : bar.x + kBarTextInset;
    for (const auto& line : left_lines) {
        text_topleft(ctx, ctx.small, line, ctx.colors.BLACK, left_x, y);
        y += left.step;
    }
    if (center_line && !center_line->empty()) {
        text_centered(ctx, ctx.medium, *center_line, ctx.colors.HEADER, width_ / 2, kBarCentreLineY);
    }
    if (right_lines) {
        y = kBarLineTop;
        int step = kBarLineStep;
        // Two lines on the right (a resident's name over the score) sit as the left's two do.
        if (right_lines->size() > 1) {
            const LeftLines two = top_bar_left_lines(*right_lines, bar);
            y = two.first_y;
            step = two.step;
        }
        const int right = stop_button_shown_ ? stop_button_area().x - kBarTextInset : bar.right() - kBarTextInset;
        for (const auto& line : *right_lines) {
            text_topright(ctx, ctx.small, line, ctx.colors.BLACK, right, y);
            y += step;
        }
    }
    if (stop_button_shown_) {
        draw_stop_button(ctx);
    }
    if (repeat_button_shown_) {
        draw_repeat_button(ctx);
    }
}

Rect UIRenderer::top_bar_area() const {
    int height = kBarHeight;
    if (large_) {
        // Two of the side lines, or the centre line, inside the border with some air.
        const int lines = std::max(2 * TTF_FontHeight(font_small()), TTF_FontHeight(font_medium()));
        height = std::max(kBarHeight, lines + 2 * (kBarBorder + kLargeBarPad));
    }
    return Rect{kBarInset, kBarTop, width_ - 2 * kBarInset, height};
}

Rect UIRenderer::stop_button_area() {
    // As tall as the bar leaves inside it, and wide enough for a finger and the word.
    const int label = texts_.size(font_small(), std::string(STOP_BUTTON_LABEL)).x;
    const int width = std::max(kStopButtonMinWidth, label + 2 * kStopButtonPadX);
    const Rect bar = top_bar_area();
    return Rect{bar.right() - kStopButtonInset - width, bar.y + kStopButtonInset, width,
                bar.height - 2 * kStopButtonInset};
}

void UIRenderer::draw_stop_button(const DrawContext& ctx) {
    take_bare(ctx);
    draw_button(ctx.frame, stop_button_area(), STOP_BUTTON_LABEL, ctx.small, palette::SOFT_BLUE,
                ctx.colors.PANEL_BORDER, ctx.colors.BLACK, &ctx.texts);
}

Rect UIRenderer::repeat_button_area() {
    const int label = texts_.size(font_small(), std::string(REPEAT_BUTTON_LABEL)).x;
    const int width = std::max(kStopButtonMinWidth, label + 2 * kStopButtonPadX);
    const Rect bar = top_bar_area();
    return Rect{bar.x + kStopButtonInset, bar.y + kStopButtonInset, width, bar.height - 2 * kStopButtonInset};
}

void UIRenderer::draw_repeat_button(const DrawContext& ctx) {
    take_bare(ctx);
    draw_button(ctx.frame, repeat_button_area(), REPEAT_BUTTON_LABEL, ctx.small, palette::SOFT_BLUE,
                ctx.colors.PANEL_BORDER, ctx.colors.BLACK, &ctx.texts);
}

Rect UIRenderer::large_toast_box() {
    // With large text the options reach down to the bottom edge: the toast
    // takes the top bar's place while it shows (all of it but the stop button).
    Rect box = top_bar_area();
    if (stop_button_shown_) box.width = stop_button_area().x - kStopButtonInset - box.x;
    if (repeat_button_shown_) {
        const int left = repeat_button_area().right() + kStopButtonInset;
        box.width -= left - box.x;
        box.x = left;
    }
    return box;
}

bool UIRenderer::toast_covers(Point text_size, const std::vector<Rect>& keep_clear) const {
    const Point usual{width_ / 2, height_ - kToastLift};
    const Rect box = rect_centered_at(text_size.x, text_size.y, usual.x, usual.y).inflate(kToastPadX, kToastPadY);
    return std::any_of(keep_clear.begin(), keep_clear.end(),
                       [&](const Rect& r) { return !intersection(r, box).empty(); });
}

bool UIRenderer::toast_takes_bar(Point text_size, const std::vector<Rect>& keep_clear) {
    // With the repeat button the bar has no room beside its lines: over the bar,
    // the toast takes the bar's place between the two buttons, as with large text.
    return large_ || (repeat_button_shown_ && toast_covers(text_size, keep_clear));
}

Point UIRenderer::toast_centre(Point text_size, const std::vector<Rect>& keep_clear) {
    if (toast_takes_bar(text_size, keep_clear)) return large_toast_box().center();
    const Point usual{width_ / 2, height_ - kToastLift};
    // On a short screen the last options reach down to where the toast goes:
    // it says its words over the top bar instead, clear of the question and
    // every option (and of the stop button at the bar's end).
    return toast_covers(text_size, keep_clear) ? top_bar_area().center() : usual;
}

Rect UIRenderer::feedback_area(const std::string& text, const std::vector<Rect>& keep_clear) {
    const Point size = large_ ? Point{} : texts_.size(font_medium(), text);
    if (toast_takes_bar(size, keep_clear)) return large_toast_box();
    const Point at = toast_centre(size, keep_clear);
    return rect_centered_at(size.x, size.y, at.x, at.y).inflate(kToastPadX, kToastPadY);
}

void UIRenderer::native_draw_feedback(const DrawContext& ctx, const std::string& text, Color specified,
                                      const std::vector<Rect>& keep_clear) {
    take_bare(ctx);
    const Color color = ctx.colors.of(specified);
    Point size = text_size(ctx.texts, ctx.medium, text);
    const Point at = toast_centre(size, keep_clear);
    Rect text_rect = rect_centered_at(size.x, size.y, at.x, at.y);
    Rect box = toast_takes_bar(size, keep_clear) ? large_toast_box() : text_rect.inflate(kToastPadX, kToastPadY);
    fill_rounded_rect(ctx.frame, box, kToastRadius, palette::WHITE);
    outline_rounded_rect(ctx.frame, box, kToastRadius, kToastBorder, color);
    ctx.texts.draw(ctx.frame, ctx.medium, text, color, {text_rect.x, text_rect.y});
}

// The two summaries differ only in these: where the title, the first line and
// the hint sit, as offsets of their centres from the screen's middle.
struct SummaryLayout {
    std::uint8_t alpha;
    const char* title_key;
    int title_dy;
    int first_line_dy;
    const char* hint_key;
    int hint_dy;
};

void UIRenderer::draw_summary(const DrawContext& ctx, const SummaryLayout& layout, const Lines& summary_lines) {
    const int w = width_;
    const int h = height_;
    white_layer(ctx, layout.alpha);
    if (large_) {
        std::vector<StackPart> parts{{ctx.large, lang_.get_text(layout.title_key), Ink::Title}};
        for (const auto& line : summary_lines) parts.push_back({ctx.medium, line, Ink::Text});
        parts.push_back({ctx.small, lang_.get_text(layout.hint_key), Ink::Secondary});
        const int centre = h / 2 + (layout.alpha == kLevelSummaryAlpha ? -kLargeLevelSummaryLift : 0);
        draw_stack(ctx, stack_lines(parts, ctx.colors, kLargeGap, std::nullopt, std::nullopt, centre));
        return;
    }
    text_centered(ctx, ctx.large, lang_.get_text(layout.title_key), ctx.colors.SUCCESS, w / 2, h / 2 + layout.title_dy);
    int y = h / 2 + layout.first_line_dy;
    for (const auto& line : summary_lines) {
        text_centered(ctx, ctx.medium, line, ctx.colors.BLACK, w / 2, y);
        y += kSummaryLineStep;
    }
    text_centered(ctx, ctx.small, lang_.get_text(layout.hint_key), ctx.colors.DARK_GRAY, w / 2, h / 2 + layout.hint_dy);
}

void UIRenderer::native_draw_level_complete(const DrawContext& ctx, const Lines& summary_lines,
                                            bool /*is_last_level*/) {
    draw_summary(ctx,
                 {.alpha = kLevelSummaryAlpha,
                  .title_key = "complete",
                  .title_dy = -80,
                  .first_line_dy = -20,
                  .hint_key = "next_level",
                  .hint_dy = 110},
                 summary_lines);
}

void UIRenderer::native_draw_game_complete(const DrawContext& ctx, const Lines& summary_lines) {
    draw_summary(ctx,
                 {.alpha = kGameSummaryAlpha,
                  .title_key = "all_complete",
                  .title_dy = -70,
                  .first_line_dy = -10,
                  .hint_key = "menu",
                  .hint_dy = 115},
                 summary_lines);
}

bool UIRenderer::build_guide_block(const SDL_Surface* frame, GuideBlock& out,
                                   const std::vector<std::pair<std::string, int>>& lines, int scroll_offset) {
    TTF_Font* font = font_small();
    const Color bg = palette::BACKGROUND;
    const Uint32 under = SDL_MapRGB(frame->format, bg.r, bg.g, bg.b);
    const Uint32 format = frame->format->format;
    // The lines' images, cut to the screen as blits would cut them; the
    // clip rectangle cuts only the copy, so the block serves any clip.
    const SDL_Rect whole{0, 0, frame->w, frame->h};
    SDL_Rect area{};
    bool any = false;
    for (const auto& [text, y] : lines) {
        const SDL_Surface* image = texts_.render(font, text, palette::BLACK);
        if (image == nullptr) {
            continue;
        }
        const SDL_Rect r{kGuideLineX, y, image->w, image->h};
        SDL_Rect cut;
        if (SDL_IntersectRect(&r, &whole, &cut) == SDL_FALSE) {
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
    // The very drawing the screen would get, shifted onto the block; not a text of the frame.
    std::vector<TextCache::Drawn>* noted = texts_.noting();
    texts_.note_drawn(nullptr);
    for (const auto& [text, y] : lines) {
        texts_.draw(block.get(), font, text, palette::BLACK, {kGuideLineX - area.x, y - area.y});
    }
    texts_.note_drawn(noted);
    std::vector<std::pair<int, int>> ink(static_cast<std::size_t>(area.h), {0, 0});
    for (int y = 0; y < area.h; ++y) {
        const Uint32* row = row_of(block.get(), 0, y);
        int first = 0;
        int end = area.w;
        while (first < end && row[first] == under) ++first;
        while (end > first && row[end - 1] == under) --end;
        ink[static_cast<std::size_t>(y)] = {first, end};
    }
    out = {true, scroll_offset, under, format, area, std::move(block), std::move(ink)};
    return true;
}

UIRenderer::GuideBlock* UIRenderer::guide_block(const SDL_Surface* frame,
                                                const std::vector<std::pair<std::string, int>>& lines,
                                                int scroll_offset) {
    const Color bg = palette::BACKGROUND;
    const Uint32 under = SDL_MapRGB(frame->format, bg.r, bg.g, bg.b);
    const Uint32 format = frame->format->format;
    for (GuideBlock& block : guides_) {
        if (block.valid && block.scroll_offset == scroll_offset && block.under == under && block.format == format) {
            return &block;
        }
    }
    // Room for the offset shown and one each side: the one farthest from this offset goes.
    if (guides_.size() >= kGuideBlocksKept) {
        auto far = std::max_element(guides_.begin(), guides_.end(), [&](const GuideBlock& a, const GuideBlock& b) {
            return std::abs(a.scroll_offset - scroll_offset) < std::abs(b.scroll_offset - scroll_offset);
        });
        guides_.erase(far);
    }
    GuideBlock block;
    if (!build_guide_block(frame, block, lines, scroll_offset)) {
        return nullptr;
    }
    guides_.push_back(std::move(block));
    return &guides_.back();
}

bool UIRenderer::prepare_guide(const DrawContext& ctx, bool shown, int scroll_offset) {
    if (!shown || !shortcuts_.guide_block || !texts_.enabled() || ctx.frame->format->BytesPerPixel != 4) {
        return false;
    }
    // One block for each neighbour of the offset shown, one a frame.
    for (const int offset : {scroll_offset + 1, scroll_offset - 1}) {
        if (offset < 0) {
            continue;
        }
        const bool kept = std::any_of(guides_.begin(), guides_.end(),
                                      [&](const GuideBlock& b) { return b.valid && b.scroll_offset == offset; });
        if (!kept) {
            const std::vector<std::pair<std::string, int>> lines = guide_lines(offset);
            if (lines.empty()) {
                return false;
            }
            // A block that cannot be made is tried again at the next frame with nothing to draw.
            return guide_block(ctx.frame, lines, offset) != nullptr;
        }
    }
    return false;
}

bool UIRenderer::draw_guide_block(SDL_Surface* frame, const std::vector<std::pair<std::string, int>>& lines,
                                  int scroll_offset, Rect drawn) {
    if (lines.empty() || frame->format->BytesPerPixel != 4 || frame->pixels == nullptr || SDL_MUSTLOCK(frame)) {
        return false;
    }
    const GuideBlock* found = guide_block(frame, lines, scroll_offset);
    if (found == nullptr) {
        return false;
    }
    const GuideBlock& guide = *found;
    const Uint32 under = guide.under;
    // The block holds the lines over the bare background: it may stand in for
    // them only where the screen is still bare. Outside `drawn` it is; outside
    // the clip rectangle nothing is drawn.
    const SDL_Rect& a = guide.area;
    SDL_Rect clip;
    SDL_GetClipRect(frame, &clip);
    const Rect clipped =
        intersection(intersection(drawn, Rect{a.x, a.y, a.w, a.h}), Rect{clip.x, clip.y, clip.w, clip.h});
    const SDL_Rect check{clipped.x, clipped.y, clipped.width, clipped.height};
    if (!clipped.empty()) {
        for (int y = check.y; y < check.y + check.h; ++y) {
            const Uint32* row = row_of(frame, check.x, y);
            for (int x = 0; x < check.w; ++x) {
                if (row[x] != under) {
                    return false;
                }
            }
        }
    }
    // Where the block holds the background the screen does already.
    const int y0 = std::max(0, clip.y - a.y);
    const int y1 = std::min(a.h, clip.y + clip.h - a.y);
    const int x0 = clip.x - a.x;
    const int x1 = clip.x + clip.w - a.x;
    for (int y = y0; y < y1; ++y) {
        const auto [ink_first, ink_end] = guide.ink[static_cast<std::size_t>(y)];
        const int first = std::max(ink_first, x0);
        const int end = std::min(ink_end, x1);
        if (first < end) {
            std::memcpy(row_of(frame, a.x + first, a.y + y), row_of(guide.pixels.get(), first, y),
                        static_cast<std::size_t>(end - first) * 4);
        }
    }
    return true;
}

int UIRenderer::guide_comfortable_pitch() const {
    // Lines never closer than the font's own line height, so none prints over the next.
    TTF_Font* font = font_small();
    return std::max({kGuideMinPitch, TTF_FontLineSkip(font), TTF_FontHeight(font)});
}

const Lines& UIRenderer::guide_rows() {
    if (guide_rows_width_ == width_ && !guide_rows_.empty()) {
        return guide_rows_;
    }
    guide_rows_.clear();
    guide_ink_.reset();
    TTF_Font* font = font_small();
    const int room = std::max(1, width_ - 2 * kGuideLineX);
    // A line too wide for the screen breaks at its spaces, as many words to a
    // row as fit; a single word wider than the screen keeps a row of its own.
    for (const std::string& line : split_lines(lang_.get_license_text())) {
        std::string row;
        std::size_t start = 0;
        while (start <= line.size()) {
            std::size_t space = line.find(' ', start);
            if (space == std::string::npos) space = line.size();
            const std::string word = line.substr(start, space - start);
            std::string longer = row;
            if (!longer.empty()) longer += ' ';
            longer += word;
            if (!row.empty() && texts_.size(font, longer).x > room) {
                guide_rows_.push_back(row);
                row = word;
            } else {
                row = std::move(longer);
            }
            start = space + 1;
        }
        guide_rows_.push_back(row);
    }
    guide_rows_width_ = width_;
    return guide_rows_;
}

std::pair<int, int> UIRenderer::guide_ink() {
    // The rows of a guide line's box its glyphs can ink, over all the lines.
    const Lines& rows = guide_rows();
    if (guide_ink_) return *guide_ink_;
    TTF_Font* font = font_small();
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (const std::string& row : rows) {
        if (auto ink = ink_rows(font, row)) {
            top = std::min(top, ink->first);
            bottom = std::max(bottom, ink->second);
        }
    }
    guide_ink_ = top < bottom ? std::pair<int, int>{top, bottom} : std::pair<int, int>{0, TTF_FontHeight(font)};
    return *guide_ink_;
}

int UIRenderer::guide_line_pitch() {
    // The rows move closer, down to their ink and a gap of a tenth of the
    // font's size, until all of them fit; one row's ink never meets the next.
    const int comfortable = guide_comfortable_pitch();
    const auto [ink_top, ink_bottom] = guide_ink();
    const int gap = std::max(2, TTF_FontHeight(font_small()) / 10);
    const int tightest = std::min(comfortable, std::max(kGuideMinPitch, ink_bottom - ink_top + gap));
    const auto rows = static_cast<int>(guide_rows().size());
    const int room = guide_hint_top() - ink_bottom - guide_first_line();
    if (rows <= 1 || room <= 0) {
        return comfortable;
    }
    return std::clamp(room / (rows - 1), tightest, comfortable);
}

int UIRenderer::guide_title_y() {
    // Large text: the title's image from a little below the top edge.
    return large_ ? kLargeEdge + TTF_FontHeight(font_large()) / 2 : kGuideTitleY;
}

int UIRenderer::guide_band_top() {
    return large_ ? guide_title_y() + (TTF_FontHeight(font_large()) + 1) / 2 + kLargeGap : kGuideBandTop;
}

int UIRenderer::guide_first_line() {
    if (large_) return guide_band_top();
    // Below the title's ink with the rows' own gap, where a large title reaches
    // further down than usual.
    TTF_Font* large = font_large();
    const auto title_ink = ink_rows(large, lang_.get_text("license_title"));
    if (!title_ink) return kGuideFirstLine;
    const int title_bottom = kGuideTitleY - TTF_FontHeight(large) / 2 + title_ink->second;
    const int gap = std::max(2, TTF_FontHeight(font_small()) / 10);
    return std::max(kGuideFirstLine, title_bottom + gap - guide_ink().first);
}

int UIRenderer::guide_hint_y() {
    return large_ ? height_ - kLargeEdge - (TTF_FontHeight(font_small()) + 1) / 2 : height_ - kGuideHintLift;
}

int UIRenderer::guide_hint_top() {
    const Point size = texts_.size(font_small(), lang_.get_text("press_esc"));
    return rect_centered_at(size.x, size.y, width_ / 2, guide_hint_y()).y;
}

Rect UIRenderer::guide_lines_area() { return Rect{0, guide_band_top(), width_, guide_hint_top() - guide_band_top()}; }

int UIRenderer::guide_slots() {
    const int room = guide_hint_top() - guide_ink().second - guide_first_line();
    return room < 0 ? 0 : room / guide_line_pitch() + 1;
}

int UIRenderer::guide_visible_lines() {
    const int slots = guide_slots();
    // A guide taller than the screen gives its lowest row to the cue that more follows.
    if (static_cast<int>(guide_rows().size()) <= slots) {
        return slots;
    }
    return std::max(1, slots - 1);
}

int UIRenderer::guide_last_offset() {
    const auto rows = static_cast<int>(guide_rows().size());
    return std::max(0, rows - guide_visible_lines());
}

Rect UIRenderer::guide_more_area(int scroll_offset) {
    if (scroll_offset >= guide_last_offset()) {
        return Rect{};
    }
    const int top = guide_first_line() + guide_line_pitch() * guide_visible_lines();
    return Rect{0, top, width_, std::max(TTF_FontHeight(font_small()), guide_hint_top() - top)};
}

Rect UIRenderer::menu_guide_line() {
    if (large_) {
        return large_menu(GAME_PALETTE).back().box;
    }
    const Point size = texts_.size(font_small(), lang_.get_text("press_i"));
    return rect_centered_at(size.x, size.y, width_ / 2, height_ - kMenuGuideKeyLift);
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
    const LeftLines usual{kBarLineTop, kBarLineStep};
    if (left_lines.size() < 2) return usual;
    TTF_Font* font = font_small();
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
    const int inside_top = bar.y + kBarBorder + 1;
    const int inside_bottom = bar.bottom() - kBarBorder - 1;
    const auto gaps = static_cast<int>(left_lines.size()) - 1;
    const int total = gaps * step + (bottom - top);
    if (total > inside_bottom - inside_top) return usual;
    return {inside_top + (inside_bottom - inside_top - total) / 2 - top, step};
}

std::vector<std::pair<std::string, int>> UIRenderer::guide_lines(int scroll_offset) {
    std::vector<std::pair<std::string, int>> lines;
    const int pitch = guide_line_pitch();
    // A line shows when its box starts below the title's band and its ink ends
    // above the hint, or above the cue that more follows while that is shown.
    const int line_height = guide_ink().second;
    const Rect more = guide_more_area(scroll_offset);
    const int lowest_bottom = more.empty() ? guide_hint_top() : more.y;
    const int band_top = guide_band_top();
    long long y = guide_first_line() - static_cast<long long>(pitch) * scroll_offset;
    for (const auto& line : guide_rows()) {
        if (band_top <= y && y + line_height <= lowest_bottom) {
            lines.emplace_back(line.empty() ? std::string(" ") : line, static_cast<int>(y));
        }
        y += pitch;
    }
    return lines;
}

void UIRenderer::native_draw_license(const DrawContext& ctx, int scroll_offset) {
    const bool bare = take_bare(ctx);
    const int w = width_;
    const std::string title_text = lang_.get_text("license_title");
    const Rect title_at = text_centered(ctx, ctx.large, title_text, ctx.colors.BLACK, w / 2, guide_title_y());
    // What the title's image covers, which is all that was drawn on the bare screen so far.
    Rect title{title_at.x, title_at.y, 0, 0};
    if (const SDL_Surface* image =
            texts_.enabled() ? texts_.render(ctx.large, title_text, ctx.colors.BLACK) : nullptr) {
        title.width = image->w;
        title.height = image->h;
    }
    const std::vector<std::pair<std::string, int>> lines = guide_lines(scroll_offset);
    const bool blocked =
        bare && shortcuts_.guide_block && texts_.enabled() && draw_guide_block(ctx.frame, lines, scroll_offset, title);
    if (!blocked) {
        for (const auto& [text, line_y] : lines) {
            text_topleft(ctx, ctx.small, text, ctx.colors.BLACK, kGuideLineX, line_y);
        }
    }
    const Rect more = guide_more_area(scroll_offset);
    if (!more.empty()) {
        text_centered(ctx, ctx.small, std::string(GUIDE_MORE_LABEL), ctx.colors.DARK_GRAY, w / 2,
                      more.y + TTF_FontHeight(ctx.small) / 2);
    }
    text_centered(ctx, ctx.small, lang_.get_text("press_esc"), ctx.colors.DARK_GRAY, w / 2, guide_hint_y());
}

}  // namespace tallowen
