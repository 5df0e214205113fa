// What a picture file is, read from its first bytes without decoding it: the
// format, the size in pixels and, for a JPEG, the EXIF orientation a camera
// wrote (how the stored pixels must be turned to stand upright).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace tallowen {

enum class PictureFormat { Png, Jpeg };

struct PictureInfo {
    PictureFormat format = PictureFormat::Png;
    int width = 0;  // as stored, before the orientation is applied
    int height = 0;
    // 1 (upright) to 8, as EXIF numbers them; 1 when the file says nothing.
    int orientation = 1;
};

// nullopt when the bytes are neither a PNG nor a JPEG with a readable size.
std::optional<PictureInfo> read_picture_info(std::span<const std::uint8_t> bytes);

}  // namespace tallowen
