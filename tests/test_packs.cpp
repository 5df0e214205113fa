// Question packs: the zip reader and its inflate, picture headers, the loader's
// rules and limits over folders and zips built here, and the bank a game
// draws from.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#ifdef TALLOWEN_TEST_HAVE_ZLIB
#include <zlib.h>
#endif

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content/levels.h"
#include "content/pictures.h"
#include "desktop_packs.h"
#include "engine_fixture.h"
#include "packs/pack.h"
#include "packs/pack_shelf.h"
#include "packs/picture_info.h"
#include "packs/zip_reader.h"
#include "platform/platform_utils.h"
#include "render/icon_cache.h"
#include "sdl_handles.h"

namespace tallowen {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// --- fixtures built in code -------------------------------------------------------

#ifdef TALLOWEN_TEST_HAVE_ZLIB
std::string deflate_raw(std::string_view data, int level, int strategy = Z_DEFAULT_STRATEGY) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}
#endif

// DEFLATE written by hand, where no zlib is at hand (the Windows build):
// the data in stored blocks, which any inflate must take.
std::string deflate_stored(std::string_view data) {
    std::string out;
    std::size_t at = 0;
    do {
        const std::size_t len = std::min<std::size_t>(0xFFFF, data.size() - at);
        const bool last = at + len == data.size();
        out += static_cast<char>(last ? 1 : 0);
        out += static_cast<char>(len & 0xFF);
        out += static_cast<char>(len >> 8);
        out += static_cast<char>(~len & 0xFF);
        out += static_cast<char>((~len >> 8) & 0xFF);
        out += data.substr(at, len);
        at += len;
    } while (at < data.size());
    return out;
}

// One fixed-code block of a zero and `copies` copies of the 258 bytes before:
// 13 bits for every 258 zeros, the shape of a zip bomb. Without the zero, the
// first copy reaches before the start.
std::string deflate_zeros(std::size_t copies, bool first_zero = true) {
    std::string out;
    std::uint32_t buffer = 0;
    int count = 0;
    auto bits = [&](std::uint32_t value, int n) {  // least significant bit first
        buffer |= value << count;
        count += n;
        while (count >= 8) {
            out += static_cast<char>(buffer & 0xFF);
            buffer >>= 8;
            count -= 8;
        }
    };
    auto code = [&](std::uint32_t value, int n) {  // Huffman codes go most significant bit first
        for (int i = n - 1; i >= 0; --i) bits((value >> i) & 1U, 1);
    };
    bits(1, 1);                     // the last block
    bits(1, 2);                     // fixed codes
    if (first_zero) code(0x30, 8);  // literal 0
    for (std::size_t i = 0; i < copies; ++i) {
        code(0xC5, 8);  // length 258 (symbol 285)
        code(0, 5);     // distance 1
    }
    code(0, 7);  // end of block
    bits(0, 7);
    return out;
}

std::uint32_t crc_of(std::string_view data) {
    std::uint32_t c = 0xFFFFFFFFU;
    for (char ch : data) {
        c ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k) c = (c & 1U) != 0 ? 0xEDB88320U ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFU;
}

struct ZipItem {
    std::string name;
    std::string data;
    bool deflated = true;
    std::optional<std::uint32_t> declared_size;  // a lie about the unpacked size
    bool symlink = false;
    std::optional<std::string> packed;  // DEFLATE data of its own, for `data`
};

std::string deflated(std::string_view data) {
#ifdef TALLOWEN_TEST_HAVE_ZLIB
    return deflate_raw(data, 9);
#else
    return deflate_stored(data);
#endif
}

void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

std::string make_zip(const std::vector<ZipItem>& items) {
    std::string out;
    std::string central;
    for (const ZipItem& item : items) {
        const std::string packed = item.packed ? *item.packed : item.deflated ? deflated(item.data) : item.data;
        const std::uint32_t crc = crc_of(item.data);
        const std::uint32_t size = item.declared_size.value_or(static_cast<std::uint32_t>(item.data.size()));
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint16_t method = item.deflated ? 8 : 0;
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0x0800);  // UTF-8 names
        put16(out, method);
        put32(out, 0);
        put32(out, crc);
        put32(out, static_cast<std::uint32_t>(packed.size()));
        put32(out, size);
        put16(out, static_cast<std::uint32_t>(item.name.size()));
        put16(out, 0);
        out += item.name;
        out += packed;

        put32(central, 0x02014b50);
        put16(central, (3 << 8) | 20);  // made on Unix
        put16(central, 20);
        put16(central, 0x0800);
        put16(central, method);
        put32(central, 0);
        put32(central, crc);
        put32(central, static_cast<std::uint32_t>(packed.size()));
        put32(central, size);
        put16(central, static_cast<std::uint32_t>(item.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, (item.symlink ? 0120777U : 0100644U) << 16);
        put32(central, offset);
        central += item.name;
    }
    const auto dir_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(items.size()));
    put16(out, static_cast<std::uint32_t>(items.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, dir_offset);
    put16(out, 0);
    return out;
}

// Four quadrants of distinct colours: whichever way a picture is turned, its
// corners tell.
constexpr std::array<Color, 4> QUADRANT = {Color{220, 30, 30}, Color{30, 200, 30}, Color{30, 30, 220},
                                           Color{230, 220, 40}};

using Grid = std::function<Color(int x, int y)>;

SurfacePtr surface_of(int w, int h, const Grid& colour) {
    SurfacePtr s = make_rgb_surface(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Color c = colour(x, y);
            SDL_Rect px{x, y, 1, 1};
            SDL_FillRect(s.get(), &px, SDL_MapRGB(s->format, c.r, c.g, c.b));
        }
    }
    return s;
}

Color colour_at(SDL_Surface* s, int x, int y) {
    Uint8 r = 0;
    Uint8 g = 0;
    Uint8 b = 0;
    const auto* row = static_cast<const std::uint8_t*>(s->pixels) + static_cast<std::ptrdiff_t>(y) * s->pitch;
    SDL_GetRGB(reinterpret_cast<const std::uint32_t*>(row)[x], s->format, &r, &g, &b);
    return {r, g, b};
}

void put_be32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
}

// A PNG of the surface, written here: SDL_image saves none in every build.
std::string png_bytes(SDL_Surface* s) {
    std::string raw;
    for (int y = 0; y < s->h; ++y) {
        raw += '\0';  // no filter
        for (int x = 0; x < s->w; ++x) {
            const Color c = colour_at(s, x, y);
            raw += static_cast<char>(c.r);
            raw += static_cast<char>(c.g);
            raw += static_cast<char>(c.b);
        }
    }
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (char ch : raw) {
        a = (a + static_cast<unsigned char>(ch)) % 65521;
        b = (b + a) % 65521;
    }
    std::string zlib_stream = "\x78\x01" + deflate_stored(raw);
    put_be32(zlib_stream, (b << 16) | a);
    auto chunk = [](std::string& out, const char* kind, const std::string& body) {
        put_be32(out, static_cast<std::uint32_t>(body.size()));
        const std::string typed = std::string(kind) + body;
        out += typed;
        put_be32(out, crc_of(typed));
    };
    std::string header;
    put_be32(header, static_cast<std::uint32_t>(s->w));
    put_be32(header, static_cast<std::uint32_t>(s->h));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    std::string out("\x89PNG\r\n\x1a\n", 8);
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", zlib_stream);
    chunk(out, "IEND", "");
    return out;
}

// A JPEG of the surface through SDL_image, or empty where it saves none (the
// Windows and browser builds decode JPEG but cannot write it).
std::string jpeg_bytes(SDL_Surface* s) {
    std::vector<char> buffer(std::size_t{4} << 20);
    SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
    const int status = IMG_SaveJPG_RW(s, rw, 0, 95);
    const auto size = static_cast<std::size_t>(SDL_RWtell(rw));
    SDL_RWclose(rw);
    return status == 0 ? std::string(buffer.data(), size) : std::string();
}

std::string encoded(SDL_Surface* s, bool jpeg) { return jpeg ? jpeg_bytes(s) : png_bytes(s); }

std::string png_of(int w, int h) {
    SurfacePtr s = surface_of(w, h, [](int, int) { return Color{200, 180, 150}; });
    return encoded(s.get(), false);
}

// A PNG signature and header naming a size, with nothing after: enough for
// anything that reads only the header.
std::string png_header_claiming(std::uint32_t w, std::uint32_t h) {
    std::string out("\x89PNG\r\n\x1a\n", 8);
    auto be32 = [&](std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
    };
    be32(13);
    out += "IHDR";
    be32(w);
    be32(h);
    out += std::string("\x08\x06\x00\x00\x00", 5);
    be32(0);
    return out;
}

// A JPEG with an EXIF block whose orientation tag says `orientation`.
std::string with_exif(const std::string& jpeg, int orientation, bool little_endian) {
    std::string tiff;
    auto p16 = [&](std::uint32_t v) {
        if (little_endian) {
            tiff += static_cast<char>(v & 0xFF);
            tiff += static_cast<char>(v >> 8);
        } else {
            tiff += static_cast<char>(v >> 8);
            tiff += static_cast<char>(v & 0xFF);
        }
    };
    auto p32 = [&](std::uint32_t v) {
        if (little_endian) {
            p16(v & 0xFFFF);
            p16(v >> 16);
        } else {
            p16(v >> 16);
            p16(v & 0xFFFF);
        }
    };
    tiff += little_endian ? "II" : "MM";
    p16(42);
    p32(8);
    p16(2);  // two entries: a resolution unit first, then the orientation
    p16(0x0128);
    p16(3);
    p32(1);
    p16(2);
    p16(0);
    p16(0x0112);
    p16(3);
    p32(1);
    p16(static_cast<std::uint32_t>(orientation));
    p16(0);
    p32(0);
    std::string segment = std::string("Exif\0\0", 6) + tiff;
    std::string app1 = "\xFF\xE1";
    app1 += static_cast<char>(((segment.size() + 2) >> 8) & 0xFF);
    app1 += static_cast<char>((segment.size() + 2) & 0xFF);
    app1 += segment;
    return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

using Files = std::map<std::string, std::string>;

// A path from UTF-8 text on every system (a narrow string is the ANSI code page on Windows).
fs::path u8path(std::string_view text) { return {std::u8string(text.begin(), text.end())}; }

std::string u8text(const fs::path& p) {
    const std::u8string text = p.u8string();
    return {text.begin(), text.end()};
}

void write_file(const fs::path& path, const std::string& data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << data;
}

fs::path write_folder(const fs::path& dir, const Files& files) {
    for (const auto& [name, data] : files) write_file(dir / u8path(name), data);
    return dir;
}

std::string zip_of(const Files& files, const std::string& top = "") {
    std::vector<ZipItem> items;
    for (const auto& [name, data] : files) items.push_back({top + name, data, true, std::nullopt, false, {}});
    return make_zip(items);
}

struct Q {
    std::string prompt;
    std::string answer;
    std::vector<std::string> wrong;
    std::string extra;  // more TOML lines for the question
};

std::string toml_text(const std::string& quoted) { return "\"" + quoted + "\""; }

std::string toml_pack(const std::vector<Q>& questions, const std::string& head = "format = 1\n") {
    std::string out = head + "title = \"우리 가족\"\nauthor = \"김보호\"\ndescription = \"  우리 집 사진과 이야기 \"\n";
    for (const Q& q : questions) {
        out += "\n[[question]]\nprompt = " + toml_text(q.prompt) + "\nanswer = " + toml_text(q.answer) + "\nwrong = [";
        for (std::size_t i = 0; i < q.wrong.size(); ++i) out += (i == 0 ? "" : ", ") + toml_text(q.wrong[i]);
        out += "]\n" + q.extra;
    }
    return out;
}

std::vector<Q> five_questions() {
    return {
        {"우리 집 강아지 이름은?", "바둑이", {"누렁이", "흰둥이", "메리"}, ""},
        {"", "고향 마을", {"서울 시내", "바닷가"}, "image = \"photos/마을.png\"\n"},
        {"첫 손주 이름은?", "민준", {"서준"}, ""},
        {"결혼한 해는?", "1968년", {"1972년", "1965년"}, "study_text = \"봄에 결혼했어요\"\n"},
        {"좋아하던 노래는?",
         "동백 아가씨",
         {"섬마을 선생님", "목포의 눈물"},
         "option_images = [\"a.png\", \"b.png\", \"c.png\"]\n"},
    };
}

Files valid_files() {
    return {{"pack.toml", toml_pack(five_questions())},
            {"photos/마을.png", png_of(40, 30)},
            {"a.png", png_of(20, 20)},
            {"b.png", png_of(20, 20)},
            {"c.png", png_of(20, 20)}};
}

std::string csv_text() {
    return "prompt,answer,wrong1,wrong2,wrong3,image\r\n"
           "우리 집 강아지 이름은?,바둑이,누렁이,흰둥이,메리,\r\n"
           "\"쉼표, 그리고 \"\"따옴표\"\"\",정답,오답,,,\r\n"
           ",고향 마을,서울 시내,바닷가,,photos/마을.png\r\n";
}

// --- the table of the loader ---------------------------------------------------------

struct LoaderCase {
    std::string name;
    std::function<fs::path(const fs::path& dir)> make;  // writes the pack, returns its path
    std::string problem;                                // a part of the message; empty: the pack loads
};

fs::path folder_case(const fs::path& dir, const Files& files) { return write_folder(dir / "pack", files); }

fs::path zip_case(const fs::path& dir, const std::string& zip) {
    fs::path file = dir / "pack.zip";
    write_file(file, zip);
    return file;
}

Files with(Files files, const std::string& name, const std::string& data) {
    files[name] = data;
    return files;
}

Files without(Files files, const std::string& name) {
    files.erase(name);
    return files;
}

std::string toml_with_question(std::size_t at, const Q& q) {
    std::vector<Q> questions = five_questions();
    questions[at] = q;
    return toml_pack(questions);
}

std::vector<LoaderCase> loader_cases() {
    return {
        {"valid TOML folder", [](const fs::path& d) { return folder_case(d, valid_files()); }, ""},
        {"valid TOML zip of one folder",
         [](const fs::path& d) { return zip_case(d, zip_of(valid_files(), "우리 가족/")); }, ""},
        {"a zip made on a Mac, its resource forks beside the folder",
         [](const fs::path& d) {
             std::vector<ZipItem> items;
             for (const auto& [name, data] : valid_files()) {
                 items.push_back({"사진/" + name, data, true, std::nullopt, false, {}});
                 items.push_back(
                     {"__MACOSX/사진/._" + name, std::string("\x00\x05\x16\x07", 4), true, std::nullopt, false, {}});
             }
             return zip_case(d, make_zip(items));
         },
         ""},
        {"valid CSV",
         [](const fs::path& d) {
             return folder_case(d, {{"questions.csv", csv_text()}, {"photos/마을.png", png_of(10, 10)}});
         },
         ""},
        {"CSV with a byte-order mark",
         [](const fs::path& d) {
             return folder_case(d, {{"questions.csv", "\xEF\xBB\xBF" + csv_text()}, {"photos/마을.png", png_of(8, 8)}});
         },
         ""},
        {"CSV in CP949",
         [](const fs::path& d) {
             // "정답" and "오답" as a Korean spreadsheet saves them by default.
             return folder_case(d,
                                {{"questions.csv", "prompt,answer,wrong1\r\n\xC1\xA4\xB4\xE4,\xBF\xC0\xB4\xE4,x\r\n"}});
         },
         "questions.csv: UTF-8로 저장된 파일이 아닙니다. 엑셀에서는 '다른 이름으로 저장'에서 파일 형식을 'CSV UTF-8"},
        {"CSV without its header line",
         [](const fs::path& d) {
             return folder_case(d, {{"questions.csv", "질문,정답,오답\r\n"}});
         },
         "첫 줄은 제목 줄 prompt,answer,wrong1,wrong2,wrong3,image"},
        {"answer equal to a wrong answer",
         [](const fs::path& d) {
             return folder_case(d, with(valid_files(), "pack.toml",
                                        toml_with_question(2, {"첫 손주 이름은?", "민준", {"서준", "민준"}, ""})));
         },
         "pack: pack.toml: 3번 문제: 정답이 오답과 같습니다"},
        {"the same wrong answer twice",
         [](const fs::path& d) {
             return folder_case(d, with(valid_files(), "pack.toml",
                                        toml_with_question(0, {"강아지?", "바둑이", {"메리", "메리"}, ""})));
         },
         "1번 문제: 같은 오답이 두 번 있습니다 (메리)"},
        {"no wrong answer",
         [](const fs::path& d) {
             return folder_case(
                 d, with(valid_files(), "pack.toml", toml_with_question(3, {"결혼한 해는?", "1968년", {}, ""})));
         },
         "4번 문제: 오답(wrong)이 없습니다"},
        {"four wrong answers",
         [](const fs::path& d) {
             return folder_case(d, with(valid_files(), "pack.toml",
                                        toml_with_question(3, {"해는?", "1968년", {"1", "2", "3", "4"}, ""})));
         },
         "4번 문제: 오답(wrong)이 4개입니다"},
        {"a CSV row whose answer is a wrong answer",
         [](const fs::path& d) {
             return folder_case(d, {{"questions.csv", "prompt,answer,wrong1,wrong2\n물음,같음,다름,같음\n"}});
         },
         "questions.csv: 1번 문제 (2번째 줄): 정답이 오답과 같습니다"},
        {"an empty prompt without a picture",
         [](const fs::path& d) {
             return folder_case(d,
                                with(valid_files(), "pack.toml", toml_with_question(0, {"", "바둑이", {"메리"}, ""})));
         },
         "1번 문제: 질문(prompt)이 없습니다"},
        {"a missing picture",
         [](const fs::path& d) { return folder_case(d, without(valid_files(), "photos/마을.png")); },
         "2번 문제: 그림(image) 파일이 꾸러미에 없습니다: photos/마을.png"},
        {"a picture that is not an image",
         [](const fs::path& d) { return folder_case(d, with(valid_files(), "b.png", "이건 그림이 아닙니다")); },
         "5번 문제: 보기 그림(option_images) 파일이 PNG나 JPEG 그림이 아닙니다: b.png"},
        {"option images not one per option",
         [](const fs::path& d) {
             return folder_case(
                 d, with(valid_files(), "pack.toml",
                         toml_with_question(4, {"노래?", "가", {"나", "다"}, "option_images = [\"a.png\"]\n"})));
         },
         "5번 문제: 보기 그림(option_images)이 1개입니다"},
        {"a 9-megapixel picture",
         [](const fs::path& d) {
             return folder_case(d, with(valid_files(), "a.png", png_header_claiming(3000, 3000)));
         },
         "5번 문제: 보기 그림(option_images) 사진이 너무 큽니다 (3000×3000)"},
        {"an 8-megapixel picture",
         [](const fs::path& d) {
             return folder_case(d, with(valid_files(), "a.png", png_header_claiming(4000, 2000)));
         },
         ""},
        {"a picture named with ../",
         [](const fs::path& d) {
             write_file(d / "outside.png", png_of(4, 4));
             return folder_case(d, with(valid_files(), "pack.toml",
                                        toml_with_question(0, {"", "가", {"나"}, "image = \"../outside.png\"\n"})));
         },
         "1번 문제: 그림(image) 파일 이름이 꾸러미 밖을 가리킵니다: ../outside.png"},
        {"a picture named by an absolute path",
         [](const fs::path& d) {
             write_file(d / "outside.png", png_of(4, 4));
             const std::string abs = (d / "outside.png").generic_string();
             return folder_case(d, with(valid_files(), "pack.toml",
                                        toml_with_question(0, {"", "가", {"나"}, "image = \"" + abs + "\"\n"})));
         },
         "1번 문제: 그림(image) 파일 이름이 꾸러미 밖을 가리킵니다"},
        {"a zip entry with ../",
         [](const fs::path& d) {
             Files files = valid_files();
             files["../evil.txt"] = "x";
             return zip_case(d, zip_of(files));
         },
         "꾸러미 밖으로 풀리는 파일 이름이 있습니다: ../evil.txt"},
        {"a zip entry with an absolute name",
         [](const fs::path& d) {
             Files files = valid_files();
             files["/etc/evil"] = "x";
             return zip_case(d, zip_of(files));
         },
         "꾸러미 밖으로 풀리는 파일 이름이 있습니다: /etc/evil"},
        {"a zip entry with a drive name",
         [](const fs::path& d) {
             Files files = valid_files();
             files["C:\\evil"] = "x";
             return zip_case(d, zip_of(files));
         },
         "꾸러미 밖으로 풀리는 파일 이름이 있습니다"},
        {"a link in a zip",
         [](const fs::path& d) {
             std::vector<ZipItem> items;
             for (const auto& [name, data] : valid_files())
                 items.push_back({name, data, true, std::nullopt, false, {}});
             items.push_back({"link.png", "/etc/passwd", false, std::nullopt, true, {}});
             return zip_case(d, make_zip(items));
         },
         "꾸러미 밖을 가리킬 수 있는 링크가 있습니다: link.png"},
#ifndef _WIN32
        {"a link out of a folder",
         [](const fs::path& d) {
             fs::path pack = folder_case(d, without(valid_files(), "a.png"));
             write_file(d / "secret.png", png_of(4, 4));
             fs::create_symlink(d / "secret.png", pack / "a.png");
             return pack;
         },
         "pack: 꾸러미 밖을 가리키는 링크가 있습니다: a.png"},
        {"a link inside a folder",
         [](const fs::path& d) {
             fs::path pack = folder_case(d, without(valid_files(), "a.png"));
             fs::create_symlink(pack / "b.png", pack / "a.png");
             return pack;
         },
         ""},
#endif
        {"a 60 MB folder",
         [](const fs::path& d) {
             fs::path pack = folder_case(d, valid_files());
             std::ofstream(pack / "video.bin", std::ios::binary).put('x');
             fs::resize_file(pack / "video.bin", std::uintmax_t{60} << 20);
             return pack;
         },
         "pack: 꾸러미가 50MB보다 큽니다"},
        {"a 60 MB zip",
         [](const fs::path& d) {
             fs::path file = zip_case(d, zip_of(valid_files()));
             fs::resize_file(file, std::uintmax_t{60} << 20);
             return file;
         },
         "pack.zip: 꾸러미가 50MB보다 큽니다"},
        {"a zip bomb",
         [](const fs::path& d) {
             std::vector<ZipItem> items;
             for (const auto& [name, data] : valid_files())
                 items.push_back({name, data, true, std::nullopt, false, {}});
             constexpr std::size_t COPIES = 150000;  // 38 MB of zeros from 240 KB
             items.push_back(
                 {"zeros.bin", std::string(1 + COPIES * 258, '\0'), true, std::nullopt, false, deflate_zeros(COPIES)});
             return zip_case(d, make_zip(items));
         },
         "압축이 지나치게 많이 된 파일이 있어 풀지 않았습니다 (zeros.bin)"},
        {"a zip whose entries add up past 50 MB",
         [](const fs::path& d) {
             std::vector<ZipItem> items;
             for (const auto& [name, data] : valid_files())
                 items.push_back({name, data, true, std::nullopt, false, {}});
             // Each part claims 20 MB from 300 KB that does not shrink: no bomb alone, too much together.
             std::mt19937 rng(1);
             std::string noise(std::size_t{300} * 1024, '\0');
             for (char& c : noise) c = static_cast<char>(rng());
             for (int i = 0; i < 3; ++i) {
                 items.push_back({"part" + std::to_string(i), noise, true, std::uint32_t{20} << 20, false, {}});
             }
             return zip_case(d, make_zip(items));
         },
         "압축을 풀면 50MB가 넘습니다"},
        {"a zip entry that unpacks past its declared size",
         [](const fs::path& d) {
             std::vector<ZipItem> items;
             for (const auto& [name, data] : valid_files()) {
                 const bool lie = name == "pack.toml";
                 items.push_back({name, data, true, lie ? std::optional<std::uint32_t>(100) : std::nullopt, false, {}});
             }
             return zip_case(d, make_zip(items));
         },
         "압축 파일이 손상되었습니다 (pack.toml)"},
        {"not a zip at all", [](const fs::path& d) { return zip_case(d, "PK 이건 zip이 아닙니다"); },
         "pack.zip: zip 압축 파일이 아니거나 손상되었습니다"},
        {"501 questions",
         [](const fs::path& d) {
             std::vector<Q> many;
             many.reserve(501);
             for (int i = 0; i < 501; ++i) many.push_back({"물음 " + std::to_string(i), "가", {"나"}, ""});
             return folder_case(d, {{"pack.toml", toml_pack(many)}});
         },
         "pack.toml: 문제가 501개입니다 (500개까지 넣을 수 있습니다)"},
        {"500 questions",
         [](const fs::path& d) {
             std::vector<Q> many;
             many.reserve(500);
             for (int i = 0; i < 500; ++i) many.push_back({"물음 " + std::to_string(i), "가", {"나"}, ""});
             return folder_case(d, {{"pack.toml", toml_pack(many)}});
         },
         ""},
        {"neither pack.toml nor questions.csv",
         [](const fs::path& d) {
             return folder_case(d, {{"readme.txt", "hello"}});
         },
         "pack: pack.toml도 questions.csv도 없습니다"},
        {"TOML that does not parse",
         [](const fs::path& d) {
             return folder_case(d, {{"pack.toml", "format = 1\n[[question]\nprompt = \"x\"\n"}});
         },
         "pack.toml: 2번째 줄: TOML 문법에 맞지 않습니다"},
        {"another format",
         [](const fs::path& d) {
             return folder_case(d, {{"pack.toml", toml_pack(five_questions(), "format = 2\n")}});
         },
         "pack.toml: 이 게임이 읽을 수 없는 형식입니다"},
        {"a wrong answer that is not text",
         [](const fs::path& d) {
             return folder_case(
                 d, {{"pack.toml", "format = 1\n[[question]]\nprompt = \"x\"\nanswer = \"y\"\nwrong = [1, 2]\n"}});
         },
         "pack.toml: 1번 문제: wrong은(는) 따옴표로 감싼 글이어야 합니다"},
        {"TOML nested deeper than any pack",
         [](const fs::path& d) {
             return folder_case(d,
                                {{"pack.toml", "format = 1\nx = " + std::string(5000, '[') + std::string(5000, ']')}});
         },
         "pack.toml: 괄호가 너무 깊게 겹쳐 있어 읽지 않았습니다"},
    };
}

class PackLoader : public ::testing::Test {};

TEST_F(PackLoader, each_case_loads_or_gives_its_message) {
    const std::vector<LoaderCase> cases = loader_cases();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const LoaderCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path dir = testing::fresh_dir("packs_case_" + std::to_string(i));
        const PackLoad load = load_pack(c.make(dir));
        if (c.problem.empty()) {
            EXPECT_TRUE(load.pack.has_value()) << load.problem;
            EXPECT_EQ(load.problem, "");
        } else {
            EXPECT_FALSE(load.pack.has_value());
            EXPECT_NE(load.problem.find(c.problem), std::string::npos) << load.problem;
            EXPECT_EQ(load.problem.find('\n'), std::string::npos) << "one line: " << load.problem;
        }
    }
}

TEST_F(PackLoader, a_toml_pack_keeps_every_field_and_names_its_pictures_by_pack) {
    const fs::path dir = testing::fresh_dir("packs_fields");
    const PackLoad load = load_pack(zip_case(dir, zip_of(valid_files(), "우리 가족/")));
    ASSERT_TRUE(load.pack) << load.problem;
    const Pack& pack = *load.pack;
    EXPECT_EQ(pack.name, "pack.zip");
    EXPECT_EQ(pack.title, "우리 가족");
    EXPECT_EQ(pack.author, "김보호");
    EXPECT_EQ(pack.description, "우리 집 사진과 이야기") << "trimmed";
    ASSERT_EQ(pack.questions.size(), 5u);
    EXPECT_EQ(pack.questions[1].prompt, "");
    EXPECT_EQ(pack.questions[1].image, "pack:pack.zip/photos/마을.png");
    EXPECT_EQ(pack.questions[2].wrong, std::vector<std::string>{"서준"});
    EXPECT_EQ(pack.questions[3].study_text, "봄에 결혼했어요");
    EXPECT_EQ(pack.questions[4].option_images,
              (std::vector<std::string>{"pack:pack.zip/a.png", "pack:pack.zip/b.png", "pack:pack.zip/c.png"}));
    // Each picture once, with the bytes of its file.
    std::set<std::string> names;
    for (const auto& [name, picture] : pack.pictures) {
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(*picture.bytes, bytes_of(valid_files().at(name.substr(std::string("pack:pack.zip/").size()))));
    }
    EXPECT_EQ(names.size(), 4u);
}

TEST_F(PackLoader, a_csv_pack_reads_quoted_cells_and_leaves_empty_wrong_cells_out) {
    const fs::path dir = testing::fresh_dir("packs_csv");
    const PackLoad load = load_pack(
        write_folder(dir / u8path("손주 사진"), {{"questions.csv", csv_text()}, {"photos/마을.png", png_of(8, 8)}}));
    ASSERT_TRUE(load.pack) << load.problem;
    EXPECT_EQ(load.pack->title, "손주 사진");
    ASSERT_EQ(load.pack->questions.size(), 3u);
    EXPECT_EQ(load.pack->questions[0].wrong, (std::vector<std::string>{"누렁이", "흰둥이", "메리"}));
    EXPECT_EQ(load.pack->questions[1].prompt, "쉼표, 그리고 \"따옴표\"");
    EXPECT_EQ(load.pack->questions[1].wrong, std::vector<std::string>{"오답"});
    EXPECT_EQ(load.pack->questions[2].image, "pack:손주 사진/photos/마을.png");
}

TEST_F(PackLoader, characters_the_font_lacks_are_named_and_the_pack_still_loads) {
    const fs::path dir = testing::fresh_dir("packs_font");
    Files files = valid_files();
    files["pack.toml"] = toml_with_question(0, {"똠양꿍 맛은?", "뷁", {"맛", "똠"}, ""});
    PackLoadOptions options;
    options.has_glyph = [](char32_t c) { return c != U'똠' && c != U'뷁'; };
    const PackLoad load = load_pack(folder_case(dir, files), options);
    ASSERT_TRUE(load.pack) << load.problem;
    ASSERT_EQ(load.warnings.size(), 1u);
    EXPECT_EQ(load.warnings[0], "pack: 글꼴에 없는 글자가 있어 네모로 보일 수 있습니다: 똠 뷁");
}

TEST_F(PackLoader, packs_in_lists_folders_and_zips_by_name) {
    const fs::path dir = testing::fresh_dir("packs_listing");
    write_folder(dir / u8path("나 폴더"), {{"pack.toml", ""}});
    write_file(dir / u8path("가.ZIP"), "x");
    write_file(dir / "notes.txt", "x");
    write_folder(dir / ".hidden", {{"pack.toml", ""}});
    std::vector<std::string> names;
    for (const fs::path& p : packs_in(dir)) names.push_back(u8text(p.filename()));
    EXPECT_EQ(names, (std::vector<std::string>{"가.ZIP", "나 폴더"}));
    EXPECT_TRUE(packs_in(dir / "none").empty());
    // A folder given with its trailing slash is named as the folder.
    write_folder(dir / u8path("손주"), valid_files());
    const PackLoad slash = load_pack(dir / u8path("손주") / "");
    ASSERT_TRUE(slash.pack) << slash.problem;
    EXPECT_EQ(slash.pack->name, "손주");
}

// --- the zip reader --------------------------------------------------------------------

#ifdef TALLOWEN_TEST_HAVE_ZLIB
TEST(ZipReader, inflate_matches_zlib_over_every_kind_of_block) {
    std::mt19937 rng(7);
    std::string random(200000, '\0');
    for (char& c : random) c = static_cast<char>(rng());
    std::string text;
    while (text.size() < 300000) text += "다듬이돌은 무엇을 할 때 쓰던 물건인가요? " + std::to_string(text.size());
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"empty", ""}, {"one byte", "x"}, {"random", random}, {"text", text}, {"long run", std::string(100000, 'a')}};
    struct Mode {
        const char* name;
        int level;
        int strategy;
    };
    // Stored blocks, fixed codes, dynamic codes, and matches only.
    const std::array<Mode, 5> modes = {{{"stored", 0, Z_DEFAULT_STRATEGY},
                                        {"fixed", 6, Z_FIXED},
                                        {"fast", 1, Z_DEFAULT_STRATEGY},
                                        {"best", 9, Z_DEFAULT_STRATEGY},
                                        {"huffman only", 6, Z_HUFFMAN_ONLY}}};
    for (const auto& [name, data] : inputs) {
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string(name) + " / " + mode.name);
            const std::string packed = deflate_raw(data, mode.level, mode.strategy);
            auto out = inflate_raw(bytes_of(packed), data.size());
            ASSERT_TRUE(out.has_value());
            EXPECT_TRUE(*out == bytes_of(data));
            if (!data.empty()) {
                EXPECT_FALSE(inflate_raw(bytes_of(packed), data.size() - 1).has_value()) << "one byte past the cap";
                EXPECT_FALSE(inflate_raw(bytes_of(packed.substr(0, packed.size() / 2)), data.size()).has_value())
                    << "cut short";
            }
        }
    }
}

#endif

// Blocks written by hand, so every build (zlib or none) checks its inflate: stored
// blocks across the 64 KiB a block may hold, and a run copied from itself.
TEST(ZipReader, hand_written_blocks_inflate_and_stop_at_the_cap) {
    std::string text;
    while (text.size() < 150000) text += "호롱불 " + std::to_string(text.size());
    for (const std::string& data : {std::string(), std::string("x"), text}) {
        auto out = inflate_raw(bytes_of(deflate_stored(data)), data.size());
        ASSERT_TRUE(out.has_value()) << data.size();
        EXPECT_TRUE(*out == bytes_of(data)) << data.size();
    }
    const std::string zeros = deflate_zeros(1000);
    constexpr std::size_t UNPACKED = 1 + std::size_t{1000} * 258;
    auto out = inflate_raw(bytes_of(zeros), UNPACKED);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(out->size(), UNPACKED);
    EXPECT_EQ(std::count(out->begin(), out->end(), 0), static_cast<std::ptrdiff_t>(out->size()));
    EXPECT_FALSE(inflate_raw(bytes_of(zeros), UNPACKED - 1).has_value()) << "a byte past the cap";
    EXPECT_FALSE(inflate_raw(bytes_of(zeros.substr(0, zeros.size() - 2)), UNPACKED).has_value()) << "cut short";
    // A distance before the first byte, and a block type that does not exist.
    EXPECT_FALSE(inflate_raw(bytes_of(deflate_zeros(1, false)), 1000).has_value());
    EXPECT_FALSE(inflate_raw(bytes_of(std::string("\x07\x00", 2)), 100).has_value());
}

TEST(ZipReader, a_flipped_byte_is_caught_by_the_checksum) {
    std::string zip = make_zip({{"a.txt", "hello world, hello world", false, std::nullopt, false, {}}});
    const ZipIndex index = read_zip_index(bytes_of(zip), ZipLimits{});
    ASSERT_EQ(index.error, "");
    ASSERT_EQ(index.entries.size(), 1u);
    EXPECT_EQ(read_zip_entry(bytes_of(zip), index.entries[0]).error, "");
    zip[30 + 5 + 3] ^= 0x20;  // inside the stored data
    EXPECT_NE(read_zip_entry(bytes_of(zip), index.entries[0]).error, "");
}

// --- pictures ----------------------------------------------------------------------------

TEST(PictureInfo, headers_give_format_size_and_orientation) {
    SurfacePtr s = surface_of(48, 20, [](int, int) { return Color{1, 2, 3}; });
    const std::string png = encoded(s.get(), false);
    auto p = read_picture_info(bytes_of(png));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->format, PictureFormat::Png);
    EXPECT_EQ(p->width, 48);
    EXPECT_EQ(p->height, 20);
    EXPECT_FALSE(read_picture_info(bytes_of("GIF89a........")));
    const std::string jpeg = encoded(s.get(), true);
    if (jpeg.empty()) GTEST_SKIP() << "this build's SDL_image writes no JPEG";
    for (bool little : {true, false}) {
        for (int o = 1; o <= 8; ++o) {
            auto j = read_picture_info(bytes_of(with_exif(jpeg, o, little)));
            ASSERT_TRUE(j) << o;
            EXPECT_EQ(j->format, PictureFormat::Jpeg);
            EXPECT_EQ(j->width, 48);
            EXPECT_EQ(j->height, 20);
            EXPECT_EQ(j->orientation, o);
        }
    }
    EXPECT_EQ(read_picture_info(bytes_of(with_exif(jpeg, 9, true)))->orientation, 1) << "out of range: as stored";
    EXPECT_EQ(read_picture_info(bytes_of(jpeg))->orientation, 1);
    EXPECT_FALSE(read_picture_info(bytes_of(jpeg.substr(0, 40)))) << "cut before its frame header";
}

// How a camera stores an upright picture under each orientation, told with
// turns and mirrors of the whole picture.
SurfacePtr stored_for(int orientation, int w, int h, const Grid& upright) {
    switch (orientation) {
        case 2: return surface_of(w, h, [&](int x, int y) { return upright(w - 1 - x, y); });          // mirrored
        case 3: return surface_of(w, h, [&](int x, int y) { return upright(w - 1 - x, h - 1 - y); });  // upside down
        case 4:
            return surface_of(w, h, [&](int x, int y) { return upright(x, h - 1 - y); });  // flipped
        // Turned a quarter left: the upright picture's right edge is the stored top row.
        case 6: return surface_of(h, w, [&](int x, int y) { return upright(w - 1 - y, x); });
        // Turned a quarter right: its left edge is the stored top row.
        case 8: return surface_of(h, w, [&](int x, int y) { return upright(y, h - 1 - x); });
        case 5: return surface_of(h, w, [&](int x, int y) { return upright(y, x); });  // mirrored across the diagonal
        case 7: return surface_of(h, w, [&](int x, int y) { return upright(w - 1 - y, h - 1 - x); });
        default: return surface_of(w, h, upright);
    }
}

TEST(PackPictures, every_exif_orientation_is_drawn_upright) {
    constexpr int W = 64;
    constexpr int H = 32;
    const Grid upright = [](int x, int y) {
        return QUADRANT[static_cast<std::size_t>((y >= H / 2) * 2 + (x >= W / 2))];
    };
    if (encoded(make_rgb_surface(8, 8).get(), true).empty()) GTEST_SKIP() << "this build's SDL_image writes no JPEG";
    for (int o = 1; o <= 8; ++o) {
        SCOPED_TRACE("orientation " + std::to_string(o));
        SurfacePtr stored = stored_for(o, W, H, upright);
        const fs::path dir = testing::fresh_dir("packs_exif_" + std::to_string(o));
        Files files = valid_files();
        files["photos/마을.png"] = with_exif(encoded(stored.get(), true), o, o % 2 == 0);
        const PackLoad load = load_pack(write_folder(dir / ("exif" + std::to_string(o)), files));
        ASSERT_TRUE(load.pack) << load.problem;
        hold_pack_pictures(*load.pack);
        SDL_Surface* shown = load_icon(load.pack->questions[1].image, 1000);
        ASSERT_NE(shown, nullptr);
        ASSERT_EQ(shown->w, W);
        ASSERT_EQ(shown->h, H);
        for (int qy = 0; qy < 2; ++qy) {
            for (int qx = 0; qx < 2; ++qx) {
                const Color want = QUADRANT[(static_cast<std::size_t>(qy) * 2) + static_cast<std::size_t>(qx)];
                const Color got = colour_at(shown, qx * W / 2 + W / 4, qy * H / 2 + H / 4);
                EXPECT_NEAR(got.r, want.r, 40) << qx << "," << qy;
                EXPECT_NEAR(got.g, want.g, 40) << qx << "," << qy;
                EXPECT_NEAR(got.b, want.b, 40) << qx << "," << qy;
            }
        }
    }
}

TEST(PackPictures, a_large_photo_is_scaled_once_to_the_size_asked_for) {
    const fs::path dir = testing::fresh_dir("packs_scaled");
    Files files = valid_files();
    SurfacePtr big = surface_of(800, 400, [](int x, int) { return x < 400 ? Color{250, 0, 0} : Color{0, 0, 250}; });
    files["photos/마을.png"] = encoded(big.get(), false);
    const PackLoad load = load_pack(write_folder(dir / "scaled", files));
    ASSERT_TRUE(load.pack) << load.problem;
    hold_pack_pictures(*load.pack);
    const std::size_t before = icon_loads();
    SDL_Surface* shown = load_icon(load.pack->questions[1].image, 200);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->w, 200);
    EXPECT_EQ(shown->h, 100);
    EXPECT_EQ(colour_at(shown, 50, 50), (Color{250, 0, 0}));
    EXPECT_EQ(colour_at(shown, 150, 50), (Color{0, 0, 250}));
    EXPECT_EQ(load_icon(load.pack->questions[1].image, 200), shown);
    EXPECT_EQ(icon_loads(), before + 1);
}

// --- the bank a game draws from --------------------------------------------------------------

Pack pack_of(std::size_t count, std::size_t wrong_count) {
    Pack pack;
    pack.name = "p";
    for (std::size_t i = 0; i < count; ++i) {
        Question q;
        q.prompt = "꾸러미 문제 " + std::to_string(i);
        q.answer = "정답 " + std::to_string(i);
        for (std::size_t w = 0; w < wrong_count; ++w)
            q.wrong.push_back("오답 " + std::to_string(i) + "-" + std::to_string(w));
        pack.questions.push_back(q);
    }
    return pack;
}

TEST(QuestionBank, the_builtin_questions_join_when_asked_or_when_the_packs_are_too_few) {
    const std::size_t builtin = builtin_questions().size();
    const Pack three = pack_of(3, 3);
    const Pack eight = pack_of(8, 3);
    struct Case {
        std::vector<const Pack*> packs;
        bool with_builtin;
        std::size_t size;
    };
    const std::vector<Case> cases = {
        {{}, false, builtin}, {{&three}, true, 3 + builtin}, {{&three}, false, 3 + builtin},
        {{&eight}, false, 8}, {{&eight}, true, 8 + builtin}, {{&three, &three}, false, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(question_bank(c.packs, c.with_builtin).size(), c.size) << c.packs.size() << " " << c.with_builtin;
    }
}

TEST(QuestionBank, levels_over_a_pack_show_as_many_options_as_it_has_wrong_answers) {
    for (std::size_t wrong = 1; wrong <= 3; ++wrong) {
        const Pack pack = pack_of(6, wrong);
        LevelManager levels(question_bank({&pack}, false), 99);
        for (int level = 0; level < TOTAL_LEVELS; ++level) {
            levels.start_level(level);
            const int option_count = get_level_config(level).option_count;
            std::set<std::string> prompts;
            for (const Trial& t : levels.trials()) {
                prompts.insert(t.prompt);
                EXPECT_EQ(t.options.size(), std::min<std::size_t>(static_cast<std::size_t>(option_count), wrong + 1));
                EXPECT_EQ(t.options[static_cast<std::size_t>(t.correct_index)], t.answer);
                EXPECT_EQ(std::set<std::string>(t.options.begin(), t.options.end()).size(), t.options.size());
            }
            EXPECT_EQ(prompts.size(), 5u) << "five distinct questions";
        }
    }
}

TEST(QuestionBank, option_pictures_follow_their_options_through_the_shuffle) {
    Question q;
    q.prompt = "어느 사진일까요?";
    q.answer = "가";
    q.wrong = {"나", "다", "라"};
    q.option_images = {"pack:p/가.png", "pack:p/나.png", "pack:p/다.png", "pack:p/라.png"};
    LevelManager levels(std::vector<Question>(5, q), 3);
    for (int level = 0; level < TOTAL_LEVELS; ++level) {
        levels.start_level(level);
        for (const Trial& t : levels.trials()) {
            ASSERT_TRUE(t.option_images);
            ASSERT_EQ(t.option_images->size(), t.options.size());
            for (std::size_t i = 0; i < t.options.size(); ++i) {
                EXPECT_EQ((*t.option_images)[i], "pack:p/" + t.options[i] + ".png");
            }
        }
    }
}

TEST(QuestionBank, a_new_bank_replaces_a_level_drawn_ahead_from_the_old_one) {
    const Pack pack = pack_of(6, 2);
    LevelManager levels(7);
    levels.start_level(0);
    ASSERT_NE(levels.prepare_next_level(), nullptr);
    levels.set_bank(question_bank({&pack}, false));
    levels.next_level();
    levels.start_level(levels.current_level());
    for (const Trial& t : levels.trials()) EXPECT_EQ(t.prompt.rfind("꾸러미 문제 ", 0), 0u) << t.prompt;
}

// --- the desktop's packs ----------------------------------------------------------------------

TEST(DesktopPacks, the_first_folder_wins_a_name_and_the_settings_or_pack_option_choose_the_bank) {
    const fs::path dir = testing::fresh_dir("packs_desktop");
    Files other = valid_files();
    other["pack.toml"] = toml_pack({{"다른 문제", "가", {"나"}, ""}});
    write_folder(dir / "user" / "family", valid_files());
    write_folder(dir / "user" / "broken", without(valid_files(), "a.png"));
    write_folder(dir / "shipped" / "family", other);
    write_folder(dir / "shipped" / "extra", other);
    const std::vector<fs::path> folders = {dir / "user", dir / "shipped"};

    std::ostringstream messages;
    const DesktopPacks packs = load_desktop_packs(folders, std::nullopt, {}, messages);
    std::vector<std::string> names;
    for (const PackChoice& c : packs.choices) names.push_back(c.name);
    EXPECT_EQ(names, (std::vector<std::string>{"broken", "family", "extra"}));
    EXPECT_EQ(packs.choices[1].questions, 5) << "the user's own copy, not the shipped one";
    EXPECT_NE(packs.choices[0].problem.find("broken: pack.toml: 5번 문제"), std::string::npos);
    EXPECT_EQ(messages.str(), "tallowen: 꾸러미를 빼고 시작합니다: " + packs.choices[0].problem + "\n");

    const std::size_t builtin = builtin_questions().size();
    struct Case {
        std::vector<std::string> chosen;
        bool with_builtin;
        std::optional<std::size_t> bank;  // none: the game keeps its own bank
    };
    const std::vector<Case> cases = {
        {{}, true, std::nullopt},        {{"broken"}, true, std::nullopt}, {{"gone"}, false, std::nullopt},
        {{"family"}, true, 5 + builtin}, {{"family"}, false, 5},           {{"family", "extra"}, false, 6},
        {{"extra"}, false, 1 + builtin},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.packs = c.chosen;
        settings.builtin_questions = c.with_builtin;
        const auto bank = desktop_bank(packs, settings);
        SCOPED_TRACE(::testing::PrintToString(c.chosen));
        ASSERT_EQ(bank.has_value(), c.bank.has_value());
        if (bank) {
            EXPECT_EQ(bank->size(), *c.bank);
        }
    }

    Settings chosen;
    chosen.packs = {"family", "gone"};
    std::ostringstream missing;
    tell_missing_packs(packs, chosen, folders, missing);
    EXPECT_EQ(missing.str(), "tallowen: 설정의 꾸러미 'gone'을(를) 찾을 수 없어 빼고 시작합니다 (꾸러미 폴더: " +
                                 (dir / "user").string() + ")\n");

    // --pack takes the place of the settings' packs for the run, even when it cannot play.
    std::ostringstream one_run_messages;
    const DesktopPacks one = load_desktop_packs(folders, dir / "shipped" / "extra", {}, one_run_messages);
    EXPECT_EQ(desktop_bank(one, chosen)->size(), 1 + builtin);
    const DesktopPacks bad = load_desktop_packs({}, dir / "user" / "broken", {}, one_run_messages);
    EXPECT_FALSE(desktop_bank(bad, chosen).has_value());
}

// The page's shelf: the shipped packs and the imported .zip files, each read
// once; a file replaced is read again only once forgotten, a file gone goes.
TEST(PackShelf, keeps_each_pack_until_forgotten_and_lists_what_the_page_needs) {
    const fs::path dir = testing::fresh_dir("packs_shelf");
    Files other = valid_files();
    other["pack.toml"] = toml_pack({{"다른 문제", "가", {"나"}, ""}});
    write_folder(dir / "shipped" / "theme", other);
    write_file(dir / "imported" / "family.zip", zip_of(valid_files(), "family/"));
    write_folder(dir / "imported" / "theme", valid_files());  // a name the shipped pack holds
    write_file(dir / "imported" / "bad.zip", "not a zip at all");
    PackShelf shelf({{.path = dir / "shipped", .shipped = true}, {.path = dir / "imported"}}, {});
    shelf.refresh();

    std::vector<std::string> names;
    for (const ShelfPack& p : shelf.packs()) names.push_back(p.name + (p.shipped ? "*" : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"theme*", "bad.zip", "family.zip"}));
    const std::string json = shelf.list_json();
    EXPECT_NE(json.find("{\"name\": \"family.zip\", \"shipped\": false, \"title\": "), std::string::npos) << json;
    EXPECT_NE(json.find("\"questions\": 5, \"problem\": \"\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"name\": \"bad.zip\""), std::string::npos);
    EXPECT_FALSE(shelf.packs()[1].load.problem.empty());
    EXPECT_EQ(shelf.packs()[1].load.problem.rfind("bad.zip: ", 0), 0U) << shelf.packs()[1].load.problem;

    const std::size_t builtin = builtin_questions().size();
    struct Case {
        std::vector<std::string> chosen;
        bool with_builtin;
        std::optional<std::size_t> bank;
    };
    const std::vector<Case> cases = {
        {{}, true, std::nullopt},
        {{"bad.zip", "gone.zip"}, false, std::nullopt},
        {{"family.zip"}, false, 5},
        {{"family.zip"}, true, 5 + builtin},
        {{"theme", "family.zip"}, false, 6},
        {{"theme"}, false, 1 + builtin},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.chosen));
        const auto bank = shelf.bank(c.chosen, c.with_builtin);
        ASSERT_EQ(bank.has_value(), c.bank.has_value());
        if (bank) {
            EXPECT_EQ(bank->size(), *c.bank);
        }
    }

    // The page writes a new file under the same name: the old reading stands until forgotten.
    Files grown = valid_files();
    grown["pack.toml"] = toml_pack([] {
        std::vector<Q> six = five_questions();
        six.push_back({"여섯째 문제", "예", {"아니요"}, ""});
        return six;
    }());
    write_file(dir / "imported" / "family.zip", zip_of(grown));
    shelf.refresh();
    EXPECT_EQ(shelf.bank({"family.zip"}, false)->size(), 5U);
    shelf.forget("family.zip");
    shelf.forget("theme");  // a shipped pack is never read again
    shelf.refresh();
    EXPECT_EQ(shelf.bank({"family.zip"}, false)->size(), 6U);

    fs::remove(dir / "imported" / "family.zip");
    shelf.refresh();
    EXPECT_FALSE(shelf.bank({"family.zip"}, false).has_value());
    EXPECT_EQ(shelf.packs().size(), 2U);
}

}  // namespace
}  // namespace tallowen

namespace tallowen {
namespace {

// The packs that ship with the game load through the game's own loader,
// whole, each described in a line, every character in the built-in font.
TEST(ShippedPacks, EveryThemePackLoadsWholeAndIsDescribed) {
    const FontPtr font = open_default_font(24);
    ASSERT_TRUE(font);
    PackLoadOptions options;
    options.has_glyph = [f = font.get()](char32_t c) { return TTF_GlyphIsProvided32(f, c) != 0; };
    const std::filesystem::path folder = std::filesystem::path(TALLOWEN_SOURCE_DIR) / "game" / "assets" / "packs";
    const std::vector<std::filesystem::path> found = packs_in(folder);
    ASSERT_EQ(found.size(), 5u);
    std::set<std::string> prompts;
    for (const std::filesystem::path& path : found) {
        SCOPED_TRACE(path.filename().string());
        const PackLoad load = load_pack(path, options);
        ASSERT_TRUE(load.pack) << load.problem;
        EXPECT_TRUE(load.warnings.empty()) << load.warnings.front();
        EXPECT_GE(load.pack->questions.size(), 60u);
        EXPECT_FALSE(load.pack->title.empty());
        EXPECT_FALSE(load.pack->description.empty());
        for (const Question& q : load.pack->questions) {
            EXPECT_TRUE(prompts.insert(q.prompt).second) << "asked twice: " << q.prompt;
        }
    }
}

// Two theme packs on, the built-in bank off: a whole game, the next level
// drawn ahead at each summary as the game does, asks no question twice.
TEST(ShippedPacks, AWholeGameFromTwoThemePacksAsksNoQuestionTwice) {
    const std::filesystem::path folder = std::filesystem::path(TALLOWEN_SOURCE_DIR) / "game" / "assets" / "packs";
    DesktopPacks packs = load_desktop_packs({folder}, std::nullopt, {}, std::cerr);
    Settings settings;
    settings.packs = {"salimsari", "nori-norae"};
    settings.builtin_questions = false;
    const std::optional<std::vector<Question>> bank = desktop_bank(packs, settings);
    ASSERT_TRUE(bank);
    ASSERT_GE(bank->size(), static_cast<std::size_t>(TOTAL_LEVELS * TRIALS_PER_LEVEL));
    for (std::uint64_t seed : {1u, 2u, 3u}) {
        LevelManager levels(*bank, seed);
        std::set<std::string> asked;
        for (int level = 0; level < TOTAL_LEVELS; ++level) {
            if (level > 0) {
                ASSERT_NE(levels.prepare_next_level(), nullptr);
            }
            levels.start_level(level);
            for (const Trial& t : levels.trials()) {
                EXPECT_TRUE(asked.insert(t.prompt).second) << "seed " << seed << ": " << t.prompt;
                EXPECT_EQ(t.options.size(), static_cast<std::size_t>(get_level_config(level).option_count));
            }
        }
        EXPECT_EQ(asked.size(), static_cast<std::size_t>(TOTAL_LEVELS * TRIALS_PER_LEVEL));
    }
}

}  // namespace
}  // namespace tallowen

namespace tallowen {
namespace {

// A pack the page's pack maker saved (the browser suite hands its path in
// TALLOWEN_MAKER_PACK): the desktop's own loader reads it and draws both
// photos upright, the sideways one red over blue, the large one green over blue.
TEST(MakerPack, APackMadeInThePageShowsItsPhotosUprightOnTheDesktop) {
    const char* made = std::getenv("TALLOWEN_MAKER_PACK");
    if (made == nullptr) GTEST_SKIP() << "run by the browser suite's pack maker test";
    const PackLoad load = load_pack(std::filesystem::u8path(made));
    ASSERT_TRUE(load.pack) << load.problem;
    hold_pack_pictures(*load.pack);
    struct Seen {
        int width;
        int height;
        Color top;
        Color bottom;
    };
    std::vector<Seen> seen;
    for (const Question& q : load.pack->questions) {
        if (q.image.empty()) continue;
        SDL_Surface* shown = load_icon(q.image, 4000);
        ASSERT_NE(shown, nullptr) << q.image;
        seen.push_back({shown->w, shown->h, colour_at(shown, shown->w / 2, shown->h / 4),
                        colour_at(shown, shown->w / 2, shown->h * 3 / 4)});
    }
    ASSERT_EQ(seen.size(), 2u);
    const auto near = [](Color got, Color want) {
        return std::abs(got.r - want.r) < 60 && std::abs(got.g - want.g) < 60 && std::abs(got.b - want.b) < 60;
    };
    int upright = 0;
    for (const Seen& s : seen) {
        if (s.width == 300 && s.height == 200) {
            EXPECT_TRUE(near(s.top, Color{255, 0, 0}) && near(s.bottom, Color{0, 0, 255})) << "the sideways photo";
            ++upright;
        }
        if (s.width == 1600 && s.height == 800) {
            EXPECT_TRUE(near(s.top, Color{0, 192, 0}) && near(s.bottom, Color{0, 0, 255})) << "the large photo";
            ++upright;
        }
    }
    EXPECT_EQ(upright, 2) << "each photo at its upright size";
}

}  // namespace
}  // namespace tallowen
