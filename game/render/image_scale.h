// Smooth down-scaling of images: each target pixel averages the source area it covers.
#pragma once

#include <SDL.h>

#include "sdl_handles.h"

namespace tallowen {

// A new ARGB8888 image of the given size; the source must be ARGB8888 too.
SurfacePtr scale_smooth(SDL_Surface* source, int width, int height);

// A new ARGB8888 image of the source (ARGB8888 too) turned upright as an EXIF
// orientation says (1 to 8; 5 to 8 swap width and height). Any other value
// copies it as it stands.
SurfacePtr orient_upright(SDL_Surface* source, int orientation);

}  // namespace tallowen
