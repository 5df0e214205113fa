#include "screens/who_screen.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "keyboard_nav.h"
#include "render/icon_cache.h"
#include "senior_helpers.h"

namespace tallowen {

namespace {

constexpr int kMargin = 40;
constexpr int kGap = 24;
constexpr int kTileMax = 400;
constexpr int kPad = 14;
constexpr int kPageButtonHeight = 96;
constexpr int kPageButtonWidth = 240;

void centred_text(const DrawContext& ctx, TTF_Font* font, std::string_view text, Color color, int cx, int top) {
    const int w = ctx.texts.width(font, text).value_or(0);
    ctx.texts.draw(ctx.frame, font, text, color, Point{cx - w / 2, top});
}

struct Grid {
    int columns = 1;
    int rows = 1;
    int width = 0;
    int height = 0;
};

}  // namespace

WhoScreen::WhoScreen(const Config& cfg, std::vector<WhoTile> tiles, int title_height, int name_height)
    : cfg_(cfg), tiles_(std::move(tiles)), title_height_(title_height), name_height_(name_height) {}

WhoLayout WhoScreen::layout() const {
    WhoLayout out;
    const int w = cfg_.SCREEN_WIDTH;
    const int h = cfg_.SCREEN_HEIGHT;
    out.title = Rect{kMargin, kMargin / 2, w - 2 * kMargin, title_height_ + name_height_ + kGap};
    const int count = std::max(1, static_cast<int>(tiles_.size()));
    // A tile holds a photo above two lines: the name and its note.
    const int min_height = std::max(TILE_MIN_HEIGHT, 2 * name_height_ + 3 * kPad + 96);
    const int min_width = std::max(TILE_MIN_WIDTH, min_height * 3 / 4);
    const int area_w = w - 2 * kMargin;
    const int top = out.title.bottom() + kGap / 2;
    int area_h = h - top - kMargin / 2;

    std::optional<Grid> best;
    for (int columns = 1; columns <= count; ++columns) {
        const int rows = (count + columns - 1) / columns;
        const int tile_w = std::min(kTileMax, (area_w - kGap * (columns - 1)) / columns);
        const int tile_h = std::min(kTileMax, (area_h - kGap * (rows - 1)) / rows);
        if (tile_w < min_width || tile_h < min_height) continue;
        if (!best || std::min(tile_w, tile_h) > std::min(best->width, best->height)) {
            best = Grid{columns, rows, tile_w, tile_h};
        }
    }
    out.per_page = count;
    if (!best) {
        // Too many for one screen at a size that is still easy to hit: a page at a time.
        area_h -= kPageButtonHeight + kGap;
        Grid grid;
        grid.columns = std::max(1, (area_w + kGap) / (min_width + kGap));
        grid.rows = std::max(1, (area_h + kGap) / (min_height + kGap));
        grid.width = std::min(kTileMax, (area_w - kGap * (grid.columns - 1)) / grid.columns);
        grid.height = min_height;
        out.per_page = grid.columns * grid.rows;
        out.pages = (count + out.per_page - 1) / out.per_page;
        best = grid;
        const int buttons_top = h - kMargin / 2 - kPageButtonHeight;
        out.previous = Rect{kMargin, buttons_top, kPageButtonWidth, kPageButtonHeight};
        out.next = Rect{w - kMargin - kPageButtonWidth, buttons_top, kPageButtonWidth, kPageButtonHeight};
    }
    const int page = std::clamp(focus_, 0, count - 1) / out.per_page;
    out.first = page * out.per_page;
    const int on_page = std::min(out.per_page, static_cast<int>(tiles_.size()) - out.first);
    const int used_rows = std::max(1, std::min(best->rows, (on_page + best->columns - 1) / best->columns));
    const int grid_h = used_rows * best->height + (used_rows - 1) * kGap;
    const int grid_top = top + std::max(0, (area_h - grid_h) / 2);
    for (int i = 0; i < on_page; ++i) {
        const int row = i / best->columns;
        const int column = i % best->columns;
        // Each row centred on its own, the last one too when it is short.
        const int in_row = std::min(best->columns, on_page - row * best->columns);
        const int row_w = in_row * best->width + (in_row - 1) * kGap;
        const int left = (w - row_w) / 2;
        out.tiles.push_back(Rect{left + column * (best->width + kGap), grid_top + row * (best->height + kGap),
                                 best->width, best->height});
    }
    return out;
}

WhoScreen::Outcome WhoScreen::handle(const Input& input) {
    const int count = static_cast<int>(tiles_.size());
    if (count == 0) return Outcome::Ignored;
    const WhoLayout shown = layout();
    switch (input.kind) {
        case InputKind::Move: {
            // Left and right go one tile back or on, in reading order, across the pages;
            // up and down move over the page's grid and on to the page before or after.
            int target = focus_;
            if (input.direction == FocusKey::Left) target = focus_ - 1;
            if (input.direction == FocusKey::Right) target = focus_ + 1;
            if (input.direction == FocusKey::Up || input.direction == FocusKey::Down) {
                const int local = focus_ - shown.first;
                target = shown.first + move_rect_focus(shown.tiles, local, input.direction);
                if (target == focus_ && input.direction == FocusKey::Down && shown.first + shown.per_page < count) {
                    target = shown.first + shown.per_page;
                }
                if (target == focus_ && input.direction == FocusKey::Up && shown.first > 0) {
                    target = shown.first - 1;
                }
            }
            target = std::clamp(target, 0, count - 1);
            if (target == focus_) return Outcome::Ignored;
            focus_ = target;
            return Outcome::Moved;
        }
        case InputKind::Confirm: chosen_ = focus_; return Outcome::Chosen;
        case InputKind::Press: {
            for (std::size_t i = 0; i < shown.tiles.size(); ++i) {
                if (shown.tiles[i].contains(input.point)) {
                    focus_ = shown.first + static_cast<int>(i);
                    chosen_ = focus_;
                    return Outcome::Chosen;
                }
            }
            if (shown.pages > 1 && shown.previous.contains(input.point) && shown.first > 0) {
                focus_ = shown.first - shown.per_page;
                return Outcome::Moved;
            }
            if (shown.pages > 1 && shown.next.contains(input.point) && shown.first + shown.per_page < count) {
                focus_ = shown.first + shown.per_page;
                return Outcome::Moved;
            }
            return Outcome::Ignored;
        }
        default: return Outcome::Ignored;
    }
}

void WhoScreen::draw(const DrawContext& ctx) const {
    const WhoLayout shown = layout();
    centred_text(ctx, ctx.large, WHO_TITLE, ctx.colors.BLACK, shown.title.centerx(), shown.title.y);
    centred_text(ctx, ctx.small, WHO_HINT, ctx.colors.DARK_GRAY, shown.title.centerx(),
                 shown.title.y + title_height_ + kGap / 2);
    const int name_h = TTF_FontHeight(ctx.medium);
    const int note_h = TTF_FontHeight(ctx.small);
    for (std::size_t i = 0; i < shown.tiles.size(); ++i) {
        const Rect tile = shown.tiles[i];
        const WhoTile& who = tiles_[shown.first + i];
        const bool guest = shown.first + static_cast<int>(i) == static_cast<int>(tiles_.size()) - 1;
        draw_panel(ctx.frame, tile, guest ? palette::SOFT_BLUE : palette::WHITE, ctx.colors.PANEL_BORDER, 20, 3);
        const int lines_h = name_h + (who.note.empty() ? 0 : note_h);
        const int photo_room = std::max(0, std::min(tile.width - 2 * kPad, tile.height - lines_h - 3 * kPad));
        if (SDL_Surface* photo = who.photo.empty() ? nullptr : load_icon(who.photo, photo_room)) {
            blit_image(ctx.frame, photo,
                       Point{tile.centerx() - photo->w / 2, tile.y + kPad + (photo_room - photo->h) / 2});
        } else {
            // No photo: the name's first letter, large, in its place.
            const Rect disc{tile.centerx() - photo_room / 2, tile.y + kPad, photo_room, photo_room};
            fill_rounded_rect(ctx.frame, disc, photo_room / 2, guest ? palette::WHITE : palette::SOFT_BLUE);
            std::string_view initial = who.name;
            std::size_t len = 1;
            if (!initial.empty()) {
                const auto c = static_cast<unsigned char>(initial[0]);
                len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            }
            initial = initial.substr(0, std::min(len, initial.size()));
            centred_text(ctx, ctx.large, initial, ctx.colors.BLACK, disc.centerx(),
                         disc.centery() - TTF_FontHeight(ctx.large) / 2);
        }
        const int name_top = tile.bottom() - kPad - lines_h;
        // A name too wide for its tile is cut short rather than run over the edge.
        std::string name = who.name;
        const int room = tile.width - 2 * kPad;
        if (ctx.texts.width(ctx.medium, name).value_or(0) > room) {
            while (!name.empty() && ctx.texts.width(ctx.medium, name + "…").value_or(0) > room) {
                // One whole letter off the end.
                while (!name.empty() && (static_cast<unsigned char>(name.back()) & 0xC0) == 0x80) name.pop_back();
                if (!name.empty()) name.pop_back();
            }
            name += "…";
        }
        centred_text(ctx, ctx.medium, name, ctx.colors.BLACK, tile.centerx(), name_top);
        if (!who.note.empty()) {
            centred_text(ctx, ctx.small, who.note, ctx.colors.DARK_GRAY, tile.centerx(), name_top + name_h);
        }
        if (shown.first + static_cast<int>(i) == focus_) {
            draw_rect_focus(ctx.frame, tile, ctx.focus.color, ctx.focus.padding, ctx.focus.width);
        }
    }
    if (shown.pages > 1) {
        const int page = shown.first / shown.per_page;
        draw_button(ctx.frame, shown.previous, "이전", ctx.medium, page > 0 ? palette::WHITE : palette::BACKGROUND,
                    ctx.colors.PANEL_BORDER, ctx.colors.BLACK, &ctx.texts);
        draw_button(ctx.frame, shown.next, "다음", ctx.medium,
                    page + 1 < shown.pages ? palette::WHITE : palette::BACKGROUND, ctx.colors.PANEL_BORDER,
                    ctx.colors.BLACK, &ctx.texts);
        const std::string pages = std::to_string(page + 1) + " / " + std::to_string(shown.pages);
        centred_text(ctx, ctx.medium, pages, ctx.colors.BLACK, cfg_.SCREEN_WIDTH / 2,
                     shown.previous.centery() - name_h / 2);
    }
}

}  // namespace tallowen
