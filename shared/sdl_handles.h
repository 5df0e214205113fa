// Owning handles for SDL, SDL_ttf and SDL_image resources.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <memory>

namespace tallowen {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const noexcept { SDL_FreeSurface(s); }
};
struct FontDeleter {
    void operator()(TTF_Font* f) const noexcept {
        // Fonts may outlive TTF_Quit at program exit; closing then would be a use after free.
        if (TTF_WasInit() != 0) {
            TTF_CloseFont(f);
        }
    }
};
struct WindowDeleter {
    void operator()(SDL_Window* w) const noexcept { SDL_DestroyWindow(w); }
};

using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;

// A 32-bit surface with per-pixel alpha in the layout the window surface uses on every target.
inline SurfacePtr make_rgb_surface(int w, int h) {
    return SurfacePtr(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888));
}

}  // namespace tallowen
