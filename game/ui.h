// The fixed screens around the question board: menu, top bar, feedback toast,
// level and game summaries, and the guide. Every screen is a replaceable
// operation, so the browser build can turn each into a capture for the page.
#pragma once

#include <SDL.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "constants.h"
#include "geometry.h"
#include "language.h"
#include "sdl_handles.h"
#include "text_cache.h"

namespace tallowen {

using Lines = std::vector<std::string>;

struct SummaryLayout;

class UIRenderer {
public:
    UIRenderer(SDL_Surface* screen, const LanguageManager& language_manager, const Config& config);

    SDL_Surface* screen;
    const LanguageManager& lang;
    FontPtr font_large;
    FontPtr font_medium;
    FontPtr font_small;

    // The operations the engine calls; each starts as the native drawing below.
    std::function<void()> draw_menu;
    std::function<void(const Lines& left_lines, const std::optional<std::string>& center_line,
                       const std::optional<Lines>& right_lines)>
        draw_top_bar;
    std::function<void(const std::string& text, Color color)> draw_feedback;
    std::function<void(const Lines& summary_lines, bool is_last_level)> draw_level_complete;
    std::function<void(const Lines& summary_lines)> draw_game_complete;
    std::function<void(int scroll_offset)> draw_license;

    void native_draw_menu();
    void native_draw_top_bar(const Lines& left_lines, const std::optional<std::string>& center_line,
                             const std::optional<Lines>& right_lines);
    void native_draw_feedback(const std::string& text, Color color);
    void native_draw_level_complete(const Lines& summary_lines, bool is_last_level);
    void native_draw_game_complete(const Lines& summary_lines);
    void native_draw_license(int scroll_offset);

    TextCache& text_cache() { return texts_; }

    // How far one guide line lies below the one before it.
    int guide_line_pitch() const;
    // The top of the guide's bottom hint; no guide line reaches below it.
    int guide_hint_top();
    // How many guide lines the screen shows at once.
    int guide_visible_lines();
    // The scroll offset that brings the guide's last line to the bottom of the
    // screen (0 when every line fits): a drag scrolls no further.
    int guide_last_offset();
    // Where the menu's guide-key line is drawn.
    Rect menu_guide_line();
    // Where the top bar's left lines go: from y 30, 30 apart, unless their ink
    // would touch and the bar has room for them further apart.
    struct LeftLines {
        int first_y;
        int step;
    };
    LeftLines top_bar_left_lines(const Lines& left_lines, Rect bar);

    // Ways of drawing the same pixels for less; each can be turned off to
    // compare against the plain drawing.
    struct Shortcuts {
        // A summary's layer over the bare background is filled with its one colour.
        bool flat_layers = true;
        // The guide's lines over the bare background are kept drawn for the scroll offset.
        bool guide_block = true;
        // The engine's clear leaves out the panels the play screen paints solid (read by the engine).
        bool clear_around_panels = true;
        // Before a summary whose layer is filled flat the engine does not clear (read by the engine).
        bool no_clear_under_layers = true;
    };
    Shortcuts shortcuts;

    // The caller has just cleared the whole screen to BACKGROUND. Until the
    // next drawing operation the renderer may rely on that: a summary's layer
    // over the bare background is one flat colour and is filled, not blended.
    void screen_cleared();
    // Instead of clearing, the caller leaves the clear to the renderer: the
    // screen counts as bare BACKGROUND (`pixel`), and the first drawing
    // operation clears it, unless it paints every pixel from the background alone.
    void screen_to_clear(Uint32 pixel);
    // The summaries are shown elsewhere (by the page): their operations no
    // longer paint the frame, so the frame is cleared before them as before any screen.
    void summaries_shown_elsewhere() { summaries_here_ = false; }
    // True while a summary paints every pixel of the screen from the
    // background alone (its layer filled flat), so the clear before it can
    // be left to the renderer.
    bool layer_covers_screen() const;
    // Carries out a clear left to the renderer that no drawing has taken up.
    void finish_frame();

private:
    // Draws a text anchored by its centre; returns the rectangle it covers.
    Rect text_centered(TTF_Font* font, const std::string& text, Color color, int cx, int cy);
    void text_topleft(TTF_Font* font, const std::string& text, Color color, int x, int y);
    void text_topright(TTF_Font* font, const std::string& text, Color color, int rx, int y);
    void draw_summary(const SummaryLayout& layout, const Lines& summary_lines);
    void white_layer(std::uint8_t alpha);
    // Whether the screen was bare background since screen_cleared(); only the
    // first operation after it may know. A clear left to the renderer is
    // carried out here, unless the caller paints every pixel from the background (`covers`).
    bool take_bare(bool covers = false);
    // The layer's colour over the bare background, or none when it cannot be worked out.
    std::optional<Uint32> layer_pixel(std::uint8_t alpha);

    struct LayerPixel {
        bool valid = false;
        std::uint8_t alpha = 0;
        Uint32 under = 0;
        Uint32 format = 0;
        Uint32 pixel = 0;
    };

    int width_;
    int height_;
    // The guide's visible lines drawn onto the bare background, for one scroll offset.
    struct GuideBlock {
        bool valid = false;
        int scroll_offset = 0;
        Uint32 under = 0;
        Uint32 format = 0;
        SDL_Rect area{};
        SurfacePtr pixels;
        // Per row of the block, the columns [first, second) that differ from the background.
        std::vector<std::pair<int, int>> ink;
    };
    // Draws the lines through the block on a screen that is bare background
    // except for `drawn` (what was drawn on it since); false when it cannot.
    bool draw_guide_block(const std::vector<std::pair<std::string, int>>& lines, int scroll_offset, Rect drawn);

    TextCache texts_;
    GuideBlock guide_;
    bool summaries_here_ = true;
    bool bare_ = false;
    bool clear_pending_ = false;
    Uint32 clear_pixel_ = 0;
    LayerPixel layer_pixels_[2];
};

}  // namespace tallowen
