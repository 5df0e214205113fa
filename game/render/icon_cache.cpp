#include "render/icon_cache.h"

#include <SDL_image.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <utility>

#include "content/pictures.h"
#include "platform/platform_utils.h"
#include "render/image_scale.h"
#include "sdl_handles.h"

namespace tallowen {

namespace {

struct IconCache {
    std::map<std::pair<std::string, int>, SurfacePtr> entries;
    std::size_t loads = 0;
};

IconCache& icon_cache() {
    static IconCache cache;  // one table for the whole program, never emptied
    return cache;
}

}  // namespace

SDL_Surface* load_icon(const std::string& file_name, int max_size) {
    IconCache& cache = icon_cache();
    auto key = std::make_pair(file_name, max_size);
    if (auto it = cache.entries.find(key); it != cache.entries.end()) {
        return it->second.get();
    }
    ++cache.loads;
    SurfacePtr image;
    if (const HeldPicture* held = held_picture(file_name)) {
        // A pack's picture, from memory, turned upright before it is scaled.
        SDL_RWops* rw = SDL_RWFromConstMem(held->bytes->data(), static_cast<int>(held->bytes->size()));
        if (SurfacePtr loaded{rw != nullptr ? IMG_Load_RW(rw, 1) : nullptr}) {
            SurfacePtr argb{SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0)};
            image = held->orientation == 1 ? std::move(argb) : orient_upright(argb.get(), held->orientation);
        }
    } else {
        std::filesystem::path path = get_resource_path("assets/icons/" + file_name);
        // SDL takes UTF-8 file names on every platform.
        const std::u8string utf8_path = path.u8string();
        if (SurfacePtr loaded{IMG_Load(reinterpret_cast<const char*>(utf8_path.c_str()))}) {
            image.reset(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
        }
    }
    if (image && image->w > 0 && image->h > 0) {
        const double scale =
            std::min({static_cast<double>(max_size) / image->w, static_cast<double>(max_size) / image->h, 1.0});
        if (scale < 1.0) {
            const int w = std::max(1, static_cast<int>(image->w * scale));
            const int h = std::max(1, static_cast<int>(image->h * scale));
            SurfacePtr scaled = scale_smooth(image.get(), w, h);
            image = std::move(scaled);
        }
    } else {
        image.reset();
    }
    SDL_Surface* raw = image.get();
    cache.entries.emplace(std::move(key), std::move(image));
    return raw;
}

std::size_t icon_loads() { return icon_cache().loads; }

}  // namespace tallowen
