#include "packs/zip_reader.h"

#include <algorithm>
#include <array>

namespace tallowen {

namespace {

constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t CENTRAL_SIGNATURE = 0x02014b50;
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::size_t END_SIZE = 22;
constexpr std::size_t CENTRAL_SIZE = 46;
constexpr std::size_t LOCAL_SIZE = 30;
constexpr std::size_t MAX_COMMENT = 0xFFFF;

constexpr std::string_view NOT_A_ZIP = "zip 압축 파일이 아니거나 손상되었습니다";
constexpr std::string_view DAMAGED = "압축 파일이 손상되었습니다";

std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

std::array<std::uint32_t, 256> make_crc_table() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

std::uint32_t crc32(std::span<const std::uint8_t> data) {
    static const std::array<std::uint32_t, 256> table = make_crc_table();
    std::uint32_t c = 0xFFFFFFFFU;
    for (std::uint8_t byte : data) c = table[(c ^ byte) & 0xFFU] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

// --- inflate -------------------------------------------------------------------

constexpr int MAX_BITS = 15;

// A canonical Huffman code: how many codes of each length, and the symbols in
// code order.
struct Huffman {
    std::array<int, MAX_BITS + 1> count{};
    std::vector<int> symbol;
};

// False when the lengths describe more codes than bits allow.
bool build_huffman(Huffman& h, std::span<const int> lengths) {
    h.count.fill(0);
    for (int len : lengths) ++h.count[static_cast<std::size_t>(len)];
    int left = 1;
    for (int len = 1; len <= MAX_BITS; ++len) {
        left <<= 1;
        left -= h.count[static_cast<std::size_t>(len)];
        if (left < 0) return false;
    }
    std::array<int, MAX_BITS + 2> offset{};
    for (int len = 1; len <= MAX_BITS; ++len) {
        offset[static_cast<std::size_t>(len) + 1] =
            offset[static_cast<std::size_t>(len)] + h.count[static_cast<std::size_t>(len)];
    }
    h.symbol.assign(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0)
            h.symbol[static_cast<std::size_t>(offset[static_cast<std::size_t>(lengths[s])]++)] = static_cast<int>(s);
    }
    return true;
}

class Inflater {
public:
    Inflater(std::span<const std::uint8_t> in, std::size_t max_size) : in_(in), max_size_(max_size) {}

    bool run() {
        bool last = false;
        while (!last) {
            last = bits(1) == 1;
            const int type = bits(2);
            bool ok = false;
            if (type == 0) {
                ok = stored();
            } else if (type == 1) {
                ok = fixed();
            } else if (type == 2) {
                ok = dynamic();
            }
            if (!ok || failed_) return false;
        }
        return true;
    }

    std::vector<std::uint8_t> out;

private:
    int bits(int need) {
        std::uint32_t value = bit_buffer_;
        while (bit_count_ < need) {
            if (pos_ >= in_.size()) {
                failed_ = true;
                return 0;
            }
            value |= static_cast<std::uint32_t>(in_[pos_++]) << bit_count_;
            bit_count_ += 8;
        }
        bit_buffer_ = value >> need;
        bit_count_ -= need;
        return static_cast<int>(value & ((1U << need) - 1U));
    }

    bool put(std::uint8_t byte) {
        if (out.size() >= max_size_) return false;
        out.push_back(byte);
        return true;
    }

    bool stored() {
        bit_buffer_ = 0;
        bit_count_ = 0;
        if (pos_ + 4 > in_.size()) return false;
        const unsigned len = in_[pos_] | (in_[pos_ + 1] << 8);
        const unsigned nlen = in_[pos_ + 2] | (in_[pos_ + 3] << 8);
        pos_ += 4;
        if (len != (~nlen & 0xFFFFU) || pos_ + len > in_.size()) return false;
        if (out.size() + len > max_size_) return false;
        out.insert(out.end(), in_.begin() + static_cast<std::ptrdiff_t>(pos_),
                   in_.begin() + static_cast<std::ptrdiff_t>(pos_ + len));
        pos_ += len;
        return true;
    }

    int decode(const Huffman& h) {
        int code = 0;
        int first = 0;
        int index = 0;
        for (int len = 1; len <= MAX_BITS; ++len) {
            code |= bits(1);
            if (failed_) return -1;
            const int count = h.count[static_cast<std::size_t>(len)];
            if (code - count < first)
                return h.symbol[static_cast<std::size_t>(index) + static_cast<std::size_t>(code - first)];
            index += count;
            first += count;
            first <<= 1;
            code <<= 1;
        }
        return -1;
    }

    bool codes(const Huffman& literal, const Huffman& distance) {
        static constexpr std::array<int, 29> LENGTH_BASE = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                            15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                            67, 83, 99, 115, 131, 163, 195, 227, 258};
        static constexpr std::array<int, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                             2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr std::array<int, 30> DIST_BASE = {
            1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
            193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
        static constexpr std::array<int, 30> DIST_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int symbol = decode(literal);
            if (symbol < 0) return false;
            if (symbol < 256) {
                if (!put(static_cast<std::uint8_t>(symbol))) return false;
                continue;
            }
            if (symbol == 256) return true;
            symbol -= 257;
            if (symbol >= 29) return false;
            const auto at = static_cast<std::size_t>(symbol);
            const int length_extra = bits(LENGTH_EXTRA[at]);
            const auto length = static_cast<std::size_t>(LENGTH_BASE[at]) + static_cast<std::size_t>(length_extra);
            const int dsym = decode(distance);
            if (dsym < 0 || dsym >= 30) return false;
            const auto dat = static_cast<std::size_t>(dsym);
            const int dist_extra = bits(DIST_EXTRA[dat]);
            const auto dist = static_cast<std::size_t>(DIST_BASE[dat]) + static_cast<std::size_t>(dist_extra);
            if (failed_ || dist > out.size() || out.size() + length > max_size_) return false;
            const std::size_t from = out.size() - dist;
            for (std::size_t i = 0; i < length; ++i) out.push_back(out[from + i]);
        }
    }

    bool fixed() {
        static const std::pair<Huffman, Huffman> tables = [] {
            std::array<int, 288> lit{};
            for (std::size_t s = 0; s < lit.size(); ++s) lit[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
            std::array<int, 30> dist{};
            dist.fill(5);
            std::pair<Huffman, Huffman> t;
            build_huffman(t.first, lit);
            build_huffman(t.second, dist);
            return t;
        }();
        return codes(tables.first, tables.second);
    }

    bool dynamic() {
        static constexpr std::array<std::size_t, 19> ORDER = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                              11, 4,  12, 3, 13, 2, 14, 1, 15};
        const int nlen = bits(5) + 257;
        const int ndist = bits(5) + 1;
        const int ncode = bits(4) + 4;
        if (failed_ || nlen > 286 || ndist > 30) return false;
        std::array<int, 19> code_lengths{};
        for (int i = 0; i < ncode; ++i) code_lengths[ORDER[static_cast<std::size_t>(i)]] = bits(3);
        Huffman lencode;
        if (failed_ || !build_huffman(lencode, code_lengths)) return false;
        std::vector<int> lengths(static_cast<std::size_t>(nlen + ndist), 0);
        std::size_t index = 0;
        while (index < lengths.size()) {
            const int symbol = decode(lencode);
            if (symbol < 0) return false;
            if (symbol < 16) {
                lengths[index++] = symbol;
                continue;
            }
            int value = 0;
            int repeat = 0;
            if (symbol == 16) {
                if (index == 0) return false;
                value = lengths[index - 1];
                repeat = 3 + bits(2);
            } else if (symbol == 17) {
                repeat = 3 + bits(3);
            } else {
                repeat = 11 + bits(7);
            }
            if (failed_ || index + static_cast<std::size_t>(repeat) > lengths.size()) return false;
            for (int r = 0; r < repeat; ++r) lengths[index++] = value;
        }
        // A block with no end-of-block code could never end.
        if (lengths[256] == 0) return false;
        Huffman literal;
        Huffman distance;
        const std::span<const int> all(lengths);
        if (!build_huffman(literal, all.subspan(0, static_cast<std::size_t>(nlen))) ||
            !build_huffman(distance, all.subspan(static_cast<std::size_t>(nlen)))) {
            return false;
        }
        return codes(literal, distance);
    }

    std::span<const std::uint8_t> in_;
    std::size_t max_size_;
    std::size_t pos_ = 0;
    std::uint32_t bit_buffer_ = 0;
    int bit_count_ = 0;
    bool failed_ = false;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> inflate_raw(std::span<const std::uint8_t> data, std::size_t max_size) {
    Inflater inflater(data, max_size);
    if (!inflater.run()) return std::nullopt;
    return std::move(inflater.out);
}

ZipIndex read_zip_index(std::span<const std::uint8_t> archive, const ZipLimits& limits) {
    ZipIndex index;
    if (archive.size() < END_SIZE) {
        index.error = NOT_A_ZIP;
        return index;
    }
    // The end record sits before a comment of at most 64 KiB.
    std::optional<std::size_t> end;
    const std::size_t lowest = archive.size() > END_SIZE + MAX_COMMENT ? archive.size() - END_SIZE - MAX_COMMENT : 0;
    for (std::size_t at = archive.size() - END_SIZE + 1; at-- > lowest;) {
        if (u32(archive, at) == END_SIGNATURE && at + END_SIZE + u16(archive, at + 20) == archive.size()) {
            end = at;
            break;
        }
    }
    if (!end) {
        index.error = NOT_A_ZIP;
        return index;
    }
    const std::size_t count = u16(archive, *end + 10);
    const std::uint32_t dir_size = u32(archive, *end + 12);
    const std::uint32_t dir_offset = u32(archive, *end + 16);
    if (u16(archive, *end + 4) != 0 || u16(archive, *end + 6) != 0 || count != u16(archive, *end + 8)) {
        index.error = "여러 조각으로 나뉜 압축 파일은 읽을 수 없습니다";
        return index;
    }
    if (count == 0xFFFF || dir_offset == 0xFFFFFFFFU || dir_size == 0xFFFFFFFFU) {
        index.error = "ZIP64 형식은 읽을 수 없습니다";
        return index;
    }
    if (count > limits.max_entries) {
        index.error = "압축 파일에 든 파일이 " + std::to_string(limits.max_entries) + "개가 넘습니다";
        return index;
    }
    if (static_cast<std::uint64_t>(dir_offset) + dir_size > *end) {
        index.error = DAMAGED;
        return index;
    }
    std::uint64_t total = 0;
    std::size_t at = dir_offset;
    for (std::size_t i = 0; i < count; ++i) {
        if (at + CENTRAL_SIZE > *end || u32(archive, at) != CENTRAL_SIGNATURE) {
            index.error = DAMAGED;
            return index;
        }
        const std::uint16_t made_by = u16(archive, at + 4);
        const std::uint16_t flags = u16(archive, at + 8);
        ZipEntry entry;
        entry.method = u16(archive, at + 10);
        entry.crc = u32(archive, at + 16);
        entry.packed_size = u32(archive, at + 20);
        entry.size = u32(archive, at + 24);
        const std::size_t name_len = u16(archive, at + 28);
        const std::size_t extra_len = u16(archive, at + 30);
        const std::size_t comment_len = u16(archive, at + 32);
        const std::uint32_t external = u32(archive, at + 38);
        entry.local_offset = u32(archive, at + 42);
        if (at + CENTRAL_SIZE + name_len + extra_len + comment_len > *end) {
            index.error = DAMAGED;
            return index;
        }
        entry.name.assign(reinterpret_cast<const char*>(archive.data() + at + CENTRAL_SIZE), name_len);
        at += CENTRAL_SIZE + name_len + extra_len + comment_len;
        entry.is_folder = !entry.name.empty() && (entry.name.back() == '/' || entry.name.back() == '\\');
        constexpr std::uint32_t UNIX_TYPE = 0170000;
        constexpr std::uint32_t UNIX_LINK = 0120000;
        entry.is_link = (made_by >> 8) == 3 && ((external >> 16) & UNIX_TYPE) == UNIX_LINK;
        if ((flags & 1U) != 0) {
            index.error = "암호가 걸린 압축 파일은 읽을 수 없습니다 (" + entry.name + ")";
            return index;
        }
        if (entry.method != 0 && entry.method != 8) {
            index.error = "지원하지 않는 압축 방식입니다 (" + entry.name + "): 보통의 zip으로 다시 압축해 주세요";
            return index;
        }
        if (entry.size == 0xFFFFFFFFU || entry.packed_size == 0xFFFFFFFFU || entry.local_offset == 0xFFFFFFFFU) {
            index.error = "ZIP64 형식은 읽을 수 없습니다";
            return index;
        }
        total += entry.size;
        if (total > limits.max_total) {
            index.error =
                "압축을 풀면 " + std::to_string(limits.max_total / (std::size_t{1024} * 1024)) + "MB가 넘습니다";
            return index;
        }
        if (entry.size > limits.ratio_floor && entry.size > entry.packed_size * limits.max_ratio) {
            index.error = "압축이 지나치게 많이 된 파일이 있어 풀지 않았습니다 (" + entry.name + ")";
            return index;
        }
        if (entry.method == 0 && entry.size != entry.packed_size) {
            index.error = DAMAGED;
            return index;
        }
        index.entries.push_back(std::move(entry));
    }
    return index;
}

ZipData read_zip_entry(std::span<const std::uint8_t> archive, const ZipEntry& entry) {
    ZipData data;
    const std::uint64_t local = entry.local_offset;
    if (local + LOCAL_SIZE > archive.size() || u32(archive, static_cast<std::size_t>(local)) != LOCAL_SIGNATURE) {
        data.error = DAMAGED;
        return data;
    }
    const auto at = static_cast<std::size_t>(local);
    const std::uint64_t start = local + LOCAL_SIZE + u16(archive, at + 26) + u16(archive, at + 28);
    if (start + entry.packed_size > archive.size()) {
        data.error = DAMAGED;
        return data;
    }
    const std::span<const std::uint8_t> packed =
        archive.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(entry.packed_size));
    if (entry.method == 0) {
        data.bytes.assign(packed.begin(), packed.end());
    } else {
        auto unpacked = inflate_raw(packed, static_cast<std::size_t>(entry.size));
        if (!unpacked) {
            data.error = std::string(DAMAGED) + " (" + entry.name + ")";
            return data;
        }
        data.bytes = std::move(*unpacked);
    }
    // The central directory's CRC is the one a streamed entry is sure to have.
    if (data.bytes.size() != entry.size || crc32(data.bytes) != entry.crc) {
        data.bytes.clear();
        data.error = std::string(DAMAGED) + " (" + entry.name + ")";
    }
    return data;
}

}  // namespace tallowen
