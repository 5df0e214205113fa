#include "text_cache.h"

#include <functional>

namespace tallowen {

std::size_t TextCache::KeyHash::operator()(const Key& k) const noexcept {
    std::size_t h = std::hash<std::string>{}(k.text);
    h ^= std::hash<const void*>{}(k.font) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    h ^= std::hash<std::uint32_t>{}(k.rgb) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

void TextCache::clear() {
    map_.clear();
    lru_.clear();
    uncached_.reset();
}

SDL_Surface* TextCache::render(TTF_Font* font, std::string_view text, Color color) {
    if (font == nullptr || text.empty()) {
        return nullptr;
    }
    std::string owned(text);
    SDL_Color c{color.r, color.g, color.b, 255};
    if (!enabled_) {
        uncached_.reset(TTF_RenderUTF8_Blended(font, owned.c_str(), c));
        return uncached_.get();
    }
    Key key{font, owned, (std::uint32_t{color.r} << 16) | (std::uint32_t{color.g} << 8) | color.b};
    if (auto it = map_.find(key); it != map_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second.order);
        return it->second.surface.get();
    }
    SurfacePtr surface(TTF_RenderUTF8_Blended(font, owned.c_str(), c));
    if (!surface) {
        return nullptr;
    }
    if (map_.size() >= capacity_) {
        map_.erase(lru_.back());
        lru_.pop_back();
    }
    lru_.push_front(key);
    SDL_Surface* raw = surface.get();
    map_.emplace(std::move(key), Entry{std::move(surface), lru_.begin()});
    return raw;
}

Point TextCache::size(TTF_Font* font, std::string_view text) {
    if (font == nullptr) {
        return {0, 0};
    }
    int w = 0;
    int h = 0;
    if (!text.empty()) {
        std::string owned(text);
        TTF_SizeUTF8(font, owned.c_str(), &w, &h);
    }
    return {w, TTF_FontHeight(font)};
}

}  // namespace tallowen
