// Pictures held in memory under a name, beside the icons folder: what a
// question pack brings. The drawing code looks a name up here before it looks
// in the icons folder.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tallowen {

struct HeldPicture {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // the file as it was read
    // How the stored pixels turn upright, 1 to 8 as EXIF numbers them.
    int orientation = 1;
};

// Names a held picture goes by: never a name the icons folder could hold.
inline constexpr std::string_view HELD_PICTURE_PREFIX = "pack:";

// Keeps `picture` under `name` for the rest of the run (a name given again
// takes the new picture).
void hold_picture(const std::string& name, HeldPicture picture);
// nullptr when nothing is held under `name`.
const HeldPicture* held_picture(std::string_view name);

}  // namespace tallowen
