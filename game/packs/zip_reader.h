// A .zip archive read from memory: the central directory, stored and deflated
// entries, and every size checked against limits before anything is inflated.
// Inflating never writes past the size an entry declares, so an archive that
// lies about its sizes is stopped at the limit all the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tallowen {

struct ZipLimits {
    // The sum of every entry's unpacked size.
    std::size_t max_total = std::size_t{50} * 1024 * 1024;
    std::size_t max_entries = 2000;
    // Unpacked size over packed size, for entries past `ratio_floor` bytes:
    // pictures barely shrink and text shrinks tenfold, so a hundredfold
    // entry is a bomb.
    std::uint64_t max_ratio = 100;
    std::size_t ratio_floor = std::size_t{1024} * 1024;
};

struct ZipEntry {
    std::string name;  // as the archive spells it, '/' between folders
    bool is_folder = false;
    bool is_link = false;  // a symbolic link, as Unix zip tools store one
    std::uint64_t packed_size = 0;
    std::uint64_t size = 0;
    std::uint16_t method = 0;  // 0 stored, 8 deflated
    std::uint32_t crc = 0;
    std::uint64_t local_offset = 0;
};

struct ZipIndex {
    std::vector<ZipEntry> entries;
    // Empty when the directory was read; else why not, in Korean.
    std::string error;
};

// The archive's directory, with the limits applied to the sizes it declares.
ZipIndex read_zip_index(std::span<const std::uint8_t> archive, const ZipLimits& limits);

struct ZipData {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty on success, else why not, in Korean
};

// One entry's contents; the unpacked bytes must come to exactly the declared size.
ZipData read_zip_entry(std::span<const std::uint8_t> archive, const ZipEntry& entry);

// Raw DEFLATE data (no zlib or gzip header) unpacked; nullopt when the data is
// broken or would unpack to more than `max_size` bytes.
std::optional<std::vector<std::uint8_t>> inflate_raw(std::span<const std::uint8_t> data, std::size_t max_size);

}  // namespace tallowen
