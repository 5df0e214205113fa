#include "render/text_sink.h"

#include <algorithm>
#include <climits>
#include <map>

#include "platform/platform_utils.h"
#include "senior_helpers.h"

namespace tallowen {

namespace {

constexpr int kLineSpacing = 8;

// A button's panel: its corners and its border, as draw_button draws them.
constexpr int kButtonRadius = 18;
constexpr int kButtonBorder = 3;
// Between a label and the button's border, on either side and above and below.
constexpr int kLabelAirX = 12;
constexpr int kLabelAirY = 2;
constexpr int kLabelMaxLines = 2;
constexpr std::string_view kEllipsis = "\u2026";

// The length in bytes of the UTF-8 sequence that starts with `lead`.
std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

std::vector<std::string_view> code_points(std::string_view text) {
    std::vector<std::string_view> out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = std::min(sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

char32_t decode(std::string_view cp) {
    const auto byte = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(cp[i])); };
    switch (cp.size()) {
        case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        case 4: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
        default: return byte(0);
    }
}

// How far the ink of a line reaches above and below its baseline: the
// highest top and the lowest bottom of its glyphs.
struct InkExtent {
    int above = 0;
    int below = 0;
};

InkExtent ink_extent(TTF_Font* font, std::string_view line) {
    InkExtent ink{INT_MIN, INT_MAX};
    for (std::string_view cp : code_points(line)) {
        int minx = 0;
        int maxx = 0;
        int miny = 0;
        int maxy = 0;
        int advance = 0;
        if (TTF_GlyphMetrics32(font, static_cast<Uint32>(decode(cp)), &minx, &maxx, &miny, &maxy, &advance) != 0 ||
            maxy <= miny) {
            continue;
        }
        ink.above = std::max(ink.above, maxy);
        ink.below = std::min(ink.below, miny);
    }
    if (ink.above == INT_MIN) {
        // No glyph with ink: the font's own ascent and descent.
        return {TTF_FontAscent(font), TTF_FontDescent(font)};
    }
    return ink;
}

int width_of(TextSource& texts, TTF_Font* font, std::string_view text) {
    return texts.width(font, text).value_or(INT_MAX);
}

// Lines wider than `width` broken between characters, as few pieces as fit.
std::vector<std::string> break_wide_lines(const std::vector<std::string>& lines, TTF_Font* font, int width,
                                          TextSource& texts) {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
        if (width_of(texts, font, line) <= width) {
            out.push_back(line);
            continue;
        }
        std::string piece;
        for (std::string_view cp : code_points(line)) {
            std::string longer = piece + std::string(cp);
            if (!piece.empty() && width_of(texts, font, longer) > width) {
                out.push_back(piece);
                piece = cp == " " ? std::string() : std::string(cp);
            } else {
                piece = std::move(longer);
            }
        }
        if (!piece.empty()) out.push_back(piece);
    }
    return out;
}

// `line` shortened from its end until it fits `width` with an ellipsis after it.
std::string with_ellipsis(const std::string& line, TTF_Font* font, int width, TextSource& texts) {
    std::vector<std::string_view> cps = code_points(line);
    for (;;) {
        while (!cps.empty() && cps.back() == " ") cps.pop_back();
        std::string text;
        for (std::string_view cp : cps) text += cp;
        text += kEllipsis;
        if (cps.empty() || width_of(texts, font, text) <= width) return text;
        cps.pop_back();
    }
}

// Places `lines` centred in `room`, their baselines as close as lets the ink of
// each line clear the next by a small gap; false when they do not fit.
bool place_lines(LabelFit& fit, TTF_Font* font, Rect room, TextSource& texts) {
    const int count = static_cast<int>(fit.lines.size());
    std::vector<InkExtent> ink;
    for (const std::string& line : fit.lines) ink.push_back(ink_extent(font, line));
    const int gap = std::max(2, fit.font_size / 10);
    int pitch = 0;
    for (int i = 0; i + 1 < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        pitch = std::max(pitch, ink[k + 1].above - ink[k].below + gap);
    }
    const int block = ink.front().above + (count - 1) * pitch - ink.back().below;
    fit.at.clear();
    bool fits = block <= room.height;
    const int first_baseline = room.y + std::max(0, room.height - block) / 2 + ink.front().above;
    for (int i = 0; i < count; ++i) {
        const int width = width_of(texts, font, fit.lines[static_cast<std::size_t>(i)]);
        fits = fits && width <= room.width;
        fit.at.push_back(Point{room.x + (room.width - std::min(width, room.width)) / 2,
                               first_baseline + i * pitch - TTF_FontAscent(font)});
    }
    return fits;
}

class NativeTextSink final : public TextSink {
public:
    NativeTextSink(SDL_Surface* screen, TextSource* texts) : screen_(screen), texts_(texts) {}

    void begin_frame() override {}

    void text(Rect rect, const std::string& text, TTF_Font* font, const TextStyle& style) override {
        draw_wrapped_text(screen_, text, font, style.color, rect, kLineSpacing, TextAlign::Center, texts_);
    }

    void button(Rect rect, const std::string& label, TTF_Font* font, Color fill, Color border,
                const TextStyle& style) override {
        const Rect room = label_room(rect);
        // A label on one line inside its button is drawn as it always was.
        if (texts_ == nullptr || font == nullptr || label.empty() ||
            texts_->width(font, label).value_or(0) <= room.width) {
            draw_button(screen_, rect, label, font, fill, border, style.color, texts_);
            return;
        }
        draw_panel(screen_, rect, fill, border, kButtonRadius, kButtonBorder);
        const auto font_at = [&](int size) -> TTF_Font* {
            if (size == style.font_size) return font;
            FontPtr& sized = fonts_[size];
            if (!sized) sized = load_ui_font(size);
            return sized.get();
        };
        const LabelFit fit = fit_label(label, style.font_size, font_at, room, *texts_);
        TTF_Font* fitted = fit.lines.empty() ? nullptr : font_at(fit.font_size);
        if (fitted == nullptr) {
            // No smaller font could be opened: the label as it always was, rather than none.
            draw_button(screen_, rect, label, font, fill, border, style.color, texts_);
            return;
        }
        for (std::size_t i = 0; i < fit.lines.size(); ++i) {
            texts_->draw(screen_, fitted, fit.lines[i], style.color, fit.at[i]);
        }
    }

    void stand_in(Rect rect, const std::string& text, TTF_Font* font, Color color) override {
        draw_wrapped_text(screen_, text, font, color, rect, kLineSpacing, TextAlign::Center, texts_);
    }

    const JsonArray& blocks() const override { return none_; }

private:
    SDL_Surface* screen_;
    TextSource* texts_;
    const JsonArray none_;
    // The label's font at the sizes a long label shrank to, kept between frames.
    std::map<int, FontPtr> fonts_;
};

class PageTextSink final : public TextSink {
public:
    PageTextSink(SDL_Surface* screen, TextSource* texts) : screen_(screen), texts_(texts) {}

    void begin_frame() override { blocks_.clear(); }

    void text(Rect rect, const std::string& text, TTF_Font* /*font*/, const TextStyle& style) override {
        add(rect, text, style);
    }

    void button(Rect rect, const std::string& label, TTF_Font* font, Color fill, Color border,
                const TextStyle& style) override {
        draw_button(screen_, rect, std::string_view(), font, fill, border, style.color, texts_);
        add(rect, label, style);
    }

    void stand_in(Rect /*rect*/, const std::string& /*text*/, TTF_Font* /*font*/, Color /*color*/) override {}

    const JsonArray& blocks() const override { return blocks_; }

private:
    void add(Rect rect, std::string_view text, const TextStyle& style) {
        if (text.empty()) {
            return;
        }
        blocks_.emplace_back(JsonObject{{"x", rect.x},
                                        {"y", rect.y},
                                        {"w", rect.width},
                                        {"h", rect.height},
                                        {"text", text},
                                        {"fontSize", style.font_size},
                                        {"fontWeight", style.weight},
                                        {"color", css_color(color_value(style.color))},
                                        {"paddingX", style.padding_x},
                                        {"paddingY", style.padding_y},
                                        {"lineHeight", style.line_height}});
    }

    SDL_Surface* screen_;
    TextSource* texts_;
    JsonArray blocks_;
};

}  // namespace

Rect label_room(Rect button) {
    const int inset_x = kButtonBorder + kLabelAirX;
    const int inset_y = kButtonBorder + kLabelAirY;
    return Rect{button.x + inset_x, button.y + inset_y, std::max(0, button.width - 2 * inset_x),
                std::max(0, button.height - 2 * inset_y)};
}

LabelFit fit_label(std::string_view label, int font_size, const std::function<TTF_Font*(int)>& font_at, Rect room,
                   TextSource& texts) {
    const int smallest = std::max(1, (font_size * 3 + 3) / 4);
    const int step = std::max(1, font_size / 24);
    LabelFit fit;
    for (int size = font_size;; size = std::max(smallest, size - step)) {
        if (TTF_Font* font = font_at(size)) {
            fit.font_size = size;
            fit.lines = wrap_text(label, font, room.width, &texts);
            fit.shortened = false;
            if (static_cast<int>(fit.lines.size()) <= kLabelMaxLines && place_lines(fit, font, room, texts)) {
                return fit;
            }
            if (size == smallest) {
                // The last resort: words broken where they must be, and what two
                // lines cannot hold left out behind an ellipsis.
                std::vector<std::string> lines = break_wide_lines(fit.lines, font, room.width, texts);
                for (int keep = kLabelMaxLines; keep >= 1; --keep) {
                    fit.lines.assign(lines.begin(), lines.begin() + std::min(keep, static_cast<int>(lines.size())));
                    fit.shortened = static_cast<int>(lines.size()) > keep;
                    if (fit.shortened) fit.lines.back() = with_ellipsis(fit.lines.back(), font, room.width, texts);
                    if (place_lines(fit, font, room, texts)) break;
                }
                return fit;
            }
        } else if (size == smallest) {
            return fit;
        }
    }
}

std::unique_ptr<TextSink> make_native_text_sink(SDL_Surface* screen, TextSource* texts) {
    return std::make_unique<NativeTextSink>(screen, texts);
}

std::unique_ptr<TextSink> make_page_text_sink(SDL_Surface* screen, TextSource* texts) {
    return std::make_unique<PageTextSink>(screen, texts);
}

JsonValue color_value(Color c) { return JsonArray{int{c.r}, int{c.g}, int{c.b}}; }

JsonValue css_color(const JsonValue& value) {
    if (!value.is_array()) {
        return value;
    }
    const JsonArray& parts = value.as_array();
    if (parts.size() < 3 ||
        !std::all_of(parts.begin(), parts.begin() + 3, [](const JsonValue& v) { return v.is_number(); })) {
        return value;
    }
    static const char hex[] = "0123456789abcdef";
    std::string text = "#";
    for (int i = 0; i < 3; ++i) {
        int n = static_cast<int>(std::clamp(parts[static_cast<std::size_t>(i)].as_number(), 0.0, 255.0));
        text.push_back(hex[(n >> 4) & 0xF]);
        text.push_back(hex[n & 0xF]);
    }
    return text;
}

}  // namespace tallowen
