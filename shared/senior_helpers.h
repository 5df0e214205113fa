// Drawing primitives shared by every game of the family: rounded panels,
// labelled buttons, word wrapping measured with the font, wrapped text in a
// box and a grid layout. All functions are stateless and draw on the surface
// they are given; nothing is cached between calls.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "sdl_handles.h"

namespace tallowen {

class TextSource;  // renders and measures texts, e.g. a cache (game/text_cache.h)

// ---- Rounded rectangles --------------------------------------------------
//
// A pixel belongs to a rounded rectangle when it lies inside the rectangle
// and, within one of the four radius-sized corner squares, its centre lies
// within the corner circle (distance <= radius). The radius is clipped to
// min(width, height) / 2. Edges are exact; the curve is not anti-aliased.
// Everything is clipped to the surface's clip rectangle.

void fill_rounded_rect(SDL_Surface* screen, Rect rect, int radius, Color color);

// The outline lies inside `rect`: it is the rounded rectangle minus the
// rectangle shrunk by `width` on every side (corner radius reduced by
// `width`). A width of half the smaller side or more fills the shape.
void outline_rounded_rect(SDL_Surface* screen, Rect rect, int radius, int width, Color color);

// Blends `color` over what is already drawn inside `rect`, per channel
// (color * alpha + dst * (255 - alpha)) / 255 rounded to nearest. A
// destination alpha channel is composed the same way, so opaque stays opaque.
void blend_fill(SDL_Surface* screen, Rect rect, Color color, std::uint8_t alpha);

// ---- Text ------------------------------------------------------------------

// Anti-aliased text on a transparent background, as wide as the measured text
// and as tall as the font. Empty text, or a text the font cannot render,
// gives nullptr.
SurfacePtr render_text(TTF_Font* font, std::string_view text, Color color);

// Measured width and the font's height; an empty text is 0 wide.
Point text_size(TTF_Font* font, std::string_view text);

// Draws `image` with its top-left corner at `top_left`, honouring its
// per-pixel transparency. Returns where it landed (before clipping).
Rect blit_image(SDL_Surface* screen, SDL_Surface* image, Point top_left);

// Renders and draws `text` with its top-left corner at `top_left`. Returns the
// area of the text image; an empty text draws nothing and gives an empty
// rect at `top_left`.
Rect blit_text(SDL_Surface* screen, TTF_Font* font, std::string_view text, Color color, Point top_left);

// ---- Family primitives -----------------------------------------------------

// Fill with rounded corners, then the border inside the same rounded edge.
void draw_panel(SDL_Surface* screen, Rect rect, Color fill_color, Color border_color, int radius = 20,
                int border_width = 2);

// A panel of radius 18 and border 3 with `label` centred on it. The label is
// neither wrapped nor clipped: a wide label overhangs both sides equally.
// `texts`, when given, renders and measures (a cache); it must give the very
// images and widths SDL_ttf gives.
void draw_button(SDL_Surface* screen, Rect rect, std::string_view label, TTF_Font* font, Color fill_color,
                 Color border_color, Color text_color, TextSource* texts = nullptr);

// Greedy wrapping at runs of ASCII white space. Each candidate line is
// measured whole, so kerning and shaping across the joining space count.
// A word wider than `max_width` stands alone and is never broken. Always at
// least one line; a blank text gives one empty line.
std::vector<std::string> wrap_text(std::string_view text, TTF_Font* font, int max_width, TextSource* texts = nullptr);

enum class TextAlign { Center, Left };

// Wraps `text` to `rect.width` and draws the block centred vertically in
// `rect`, never starting above its top. Lines are the font's line skip plus
// `line_gap` apart. Nothing is clipped to `rect`.
void draw_wrapped_text(SDL_Surface* screen, std::string_view text, TTF_Font* font, Color color, Rect rect,
                       int line_gap = 8, TextAlign align = TextAlign::Center, TextSource* texts = nullptr);

// `count` equal cells laid out row by row in `columns` columns, `gap` pixels
// apart. Cell height is `item_height` when given, else the area's height
// shared among the rows. Throws std::invalid_argument when `columns` < 1.
std::vector<Rect> get_grid_rects(Rect area_rect, int count, int columns, std::optional<int> item_height = std::nullopt,
                                 int gap = 16);

}  // namespace tallowen
