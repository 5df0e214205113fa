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

    // Ways of drawing the same pixels for less; each can be turned off to
    // compare against the plain drawing.
    struct Shortcuts {
        // A summary's layer over the bare background is filled with its one colour.
        bool flat_layers = true;
        // The guide's lines over the bare background are kept drawn for the scroll offset.
        bool guide_block = true;
        // The engine's clear leaves out the panels the play screen paints solid (read by the engine).
        bool clear_around_panels = true;
    };
    Shortcuts shortcuts;

    // The caller has just cleared the whole screen to BACKGROUND. Until the
    // next drawing operation the renderer may rely on that: a summary's layer
    // over the bare background is one flat colour and is filled, not blended.
    void screen_cleared();

private:
    // Draws a text anchored by its centre; returns the rectangle it covers.
    Rect text_centered(TTF_Font* font, const std::string& text, Color color, int cx, int cy);
    void text_topleft(TTF_Font* font, const std::string& text, Color color, int x, int y);
    void text_topright(TTF_Font* font, const std::string& text, Color color, int rx, int y);
    void white_layer(std::uint8_t alpha, bool bare);
    // Whether the screen was bare background since screen_cleared(); only the first operation after it may know.
    bool take_bare();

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
    };
    // Draws the lines through the block when the screen under it is bare; false when it cannot.
    bool draw_guide_block(const std::vector<std::pair<std::string, int>>& lines, int scroll_offset);

    TextCache texts_;
    GuideBlock guide_;
    bool bare_ = false;
    LayerPixel layer_pixels_[2];
};

}  // namespace tallowen
