#include "packs/picture_info.h"

#include <array>
#include <cstddef>

namespace tallowen {

namespace {

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (static_cast<std::uint32_t>(b[at]) << 24) | (static_cast<std::uint32_t>(b[at + 1]) << 16) |
           (static_cast<std::uint32_t>(b[at + 2]) << 8) | b[at + 3];
}

std::optional<PictureInfo> png_info(std::span<const std::uint8_t> b) {
    static constexpr std::array<std::uint8_t, 8> SIGNATURE = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (b.size() < 33) return std::nullopt;
    for (std::size_t i = 0; i < SIGNATURE.size(); ++i) {
        if (b[i] != SIGNATURE[i]) return std::nullopt;
    }
    if (be32(b, 8) != 13 || b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return std::nullopt;
    const std::uint32_t w = be32(b, 16);
    const std::uint32_t h = be32(b, 20);
    if (w == 0 || h == 0 || w > 0x7FFFFFFFU || h > 0x7FFFFFFFU) return std::nullopt;
    return PictureInfo{PictureFormat::Png, static_cast<int>(w), static_cast<int>(h), 1};
}

// The orientation tag of an EXIF block (the APP1 segment after "Exif\0\0"), or 1.
int exif_orientation(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8) return 1;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I';
    if (!little && !(tiff[0] == 'M' && tiff[1] == 'M')) return 1;
    auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? static_cast<std::uint32_t>(tiff[at] | (tiff[at + 1] << 8))
                      : static_cast<std::uint32_t>((tiff[at] << 8) | tiff[at + 1]);
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? (u16(at) | (u16(at + 2) << 16)) : ((u16(at) << 16) | u16(at + 2));
    };
    if (u16(2) != 42) return 1;
    const std::uint32_t ifd = u32(4);
    if (ifd > tiff.size() || tiff.size() - ifd < 2) return 1;
    const std::uint32_t entries = u16(ifd);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t at = ifd + 2 + std::size_t{i} * 12;
        if (at + 12 > tiff.size()) return 1;
        // Tag 0x0112, one SHORT, held in the entry itself.
        if (u16(at) == 0x0112 && u16(at + 2) == 3) {
            const std::uint32_t value = u16(at + 8);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
        }
    }
    return 1;
}

std::optional<PictureInfo> jpeg_info(std::span<const std::uint8_t> b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
    int orientation = 1;
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xFF) {  // fill bytes before a marker
            ++at;
            continue;
        }
        if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // the image data came before a frame header
        const auto length = static_cast<std::size_t>((b[at + 2] << 8) | b[at + 3]);
        if (length < 2 || at + 2 + length > b.size()) return std::nullopt;
        const std::span<const std::uint8_t> segment = b.subspan(at + 4, length - 2);
        if (marker == 0xE1 && segment.size() > 6 && segment[0] == 'E' && segment[1] == 'x' && segment[2] == 'i' &&
            segment[3] == 'f' && segment[4] == 0 && segment[5] == 0) {
            orientation = exif_orientation(segment.subspan(6));
        }
        // Every start-of-frame marker but DHT (C4), JPG (C8) and DAC (CC).
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (segment.size() < 5) return std::nullopt;
            const int h = (segment[1] << 8) | segment[2];
            const int w = (segment[3] << 8) | segment[4];
            if (w == 0 || h == 0) return std::nullopt;
            return PictureInfo{PictureFormat::Jpeg, w, h, orientation};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureInfo> read_picture_info(std::span<const std::uint8_t> bytes) {
    if (auto png = png_info(bytes)) return png;
    return jpeg_info(bytes);
}

}  // namespace tallowen
