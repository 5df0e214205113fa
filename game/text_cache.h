// Rendered texts kept between frames: the screens draw the same few texts every
// frame, and rendering Hangul anti-aliased costs far more than copying it.
#pragma once

#include <SDL_ttf.h>

#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>

#include "geometry.h"
#include "sdl_handles.h"

namespace tallowen {

class TextCache {
public:
    explicit TextCache(std::size_t capacity = 256) : capacity_(capacity) {}

    // The text rendered anti-aliased on a transparent background, or nullptr for an
    // empty text (or a font that cannot render it). The surface stays owned by the cache.
    SDL_Surface* render(TTF_Font* font, std::string_view text, Color color);

    // Width of the text and the font's height, as the rendered image would be.
    Point size(TTF_Font* font, std::string_view text);

    void set_enabled(bool enabled) { enabled_ = enabled; clear(); }
    void clear();
    std::size_t entries() const { return map_.size(); }

private:
    struct Key {
        TTF_Font* font;
        std::string text;
        std::uint32_t rgb;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    struct Entry {
        SurfacePtr surface;
        std::list<Key>::iterator order;
    };

    std::size_t capacity_;
    bool enabled_ = true;
    std::list<Key> lru_;
    std::unordered_map<Key, Entry, KeyHash> map_;
    SurfacePtr uncached_;
};

}  // namespace tallowen
