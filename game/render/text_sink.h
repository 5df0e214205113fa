// Where the play screen's texts go: drawn into the frame on the desktop, or
// recorded as content blocks that the browser page lays out as HTML.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "text_source.h"
#include "util/json.h"

namespace tallowen {

// How a text block is set; the page reads every field, the frame only the colour.
struct TextStyle {
    int font_size = 0;
    int weight = 800;
    int padding_x = 16;
    int padding_y = 10;
    double line_height = 1.25;
    Color color{};
};

class TextSink {
public:
    virtual ~TextSink() = default;

    // A frame starts: the texts of the previous one are gone.
    virtual void begin_frame() = 0;
    // A text wrapped to `rect` and centred in it.
    virtual void text(Rect rect, const std::string& text, TTF_Font* font, const TextStyle& style) = 0;
    // A button: its panel, and its label as a text.
    virtual void button(Rect rect, const std::string& label, TTF_Font* font, Color fill, Color border,
                        const TextStyle& style) = 0;
    // A text in place of a picture that cannot be shown; the page shows none.
    virtual void stand_in(Rect rect, const std::string& text, TTF_Font* font, Color color) = 0;
    // The content blocks recorded since the frame started (none when drawing natively).
    virtual const JsonArray& blocks() const = 0;
};

// How a button's label is set inside it. A label that fits on one line at
// its own size is drawn as it always was. A longer one wraps at spaces onto
// two lines at its own size; only when two lines cannot hold it does its
// font shrink, step by step, to three quarters of its size at the least;
// past that its words are broken where they must be and its second line
// ends in an ellipsis. Large type in two lines reads best for older eyes:
// shrinking further would defeat large text, and an ellipsis hides words
// the player may need, so both come last.
struct LabelFit {
    int font_size = 0;
    std::vector<std::string> lines;
    // Some of the label did not fit and ends in an ellipsis.
    bool shortened = false;
    // Where each line's image goes, its top-left corner.
    std::vector<Point> at;
};

// The inside of a button that its label may take: within its border, with a
// little air on either side.
Rect label_room(Rect button);

// Lays `label` out in `room`; `font_at(size)` gives the label's font at a size
// (nullptr when it cannot be opened).
LabelFit fit_label(std::string_view label, int font_size, const std::function<TTF_Font*(int)>& font_at, Rect room,
                   TextSource& texts);

// Texts drawn into `screen` through `texts`.
std::unique_ptr<TextSink> make_native_text_sink(SDL_Surface* screen, TextSource* texts);
// Texts recorded for the page; the panels still go into `screen`.
std::unique_ptr<TextSink> make_page_text_sink(SDL_Surface* screen, TextSource* texts);

// An [r, g, b] colour value as the page reads it.
JsonValue color_value(Color c);
// An [r, g, b, ...] array of numbers as a CSS hex colour; anything else unchanged.
JsonValue css_color(const JsonValue& value);

}  // namespace tallowen
