// Where rendered texts come from: the drawing helpers take any source, the
// game hands them its cache.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <optional>
#include <string_view>

#include "geometry.h"

namespace tallowen {

// Where the family's drawing helpers (draw_button, wrap_text, draw_wrapped_text)
// can take their texts from. Without one they render and measure every text
// anew; a source must give the very same images and widths.
class TextSource {
public:
    // The text as TTF_RenderUTF8_Blended renders it (owned by the source), or
    // nullptr for an empty text or one the font cannot render.
    virtual SDL_Surface* render(TTF_Font* font, std::string_view text, Color color) = 0;
    // The width TTF_SizeUTF8 measures, or none when it fails.
    virtual std::optional<int> width(TTF_Font* font, std::string_view text) = 0;
    // Draws render(font, text, color) with its top-left corner at `top_left`,
    // pixel for pixel as SDL_BlitSurface would.
    virtual void draw(SDL_Surface* screen, TTF_Font* font, std::string_view text, Color color, Point top_left) = 0;

protected:
    ~TextSource() = default;
};

}  // namespace tallowen
