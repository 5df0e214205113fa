#include "web/web_packs.h"

#include <emscripten.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "packs/pack_shelf.h"

namespace tallowen {

namespace {

// Where the program carries its theme packs, and where the page writes the imported ones.
constexpr const char* SHIPPED_PACKS_DIR = "/theme-packs";
constexpr const char* IMPORTED_PACKS_DIR = "/packs";

PackShelf& shelf() {
    // The page draws every text in its own fonts: no character of a pack goes missing.
    static PackShelf the_shelf({{.path = SHIPPED_PACKS_DIR, .shipped = true}, {.path = IMPORTED_PACKS_DIR}}, {});
    return the_shelf;
}

// Whether the level manager holds a bank of packs rather than the built-in one.
bool pack_bank_in_use = false;

// JavaScript inside: kept out of the formatter
// clang-format off
EM_JS(char*, tallowen_page_pack_lines, (), {
    // The first line says whether the built-in questions join, then one pack name a line.
    var newline = String.fromCharCode(10);
    var text = "";
    try {
        var chosen = Module.tallowenPacks;
        if (chosen && typeof chosen === "object") {
            text = (chosen.builtin === false ? "off" : "on") + newline;
            if (Array.isArray(chosen.on)) {
                chosen.on.forEach(function(name) {
                    if (typeof name === "string") text += name.split(newline).join("") + newline;
                });
            }
        }
    } catch (e) {
        text = "";
    }
    var size = lengthBytesUTF8(text) + 1;
    var buffer = _malloc(size);
    stringToUTF8(text, buffer, size);
    return buffer;
});
// clang-format on

char* malloc_copy(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace

void read_page_packs(Settings& settings) {
    char* lines = tallowen_page_pack_lines();
    std::string text = lines != nullptr ? lines : "";
    std::free(lines);
    settings.packs.clear();
    settings.builtin_questions = true;
    bool first = true;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (first) {
            settings.builtin_questions = line != "off";
            first = false;
        } else if (!line.empty()) {
            settings.packs.push_back(std::move(line));
        }
    }
}

void use_page_bank(LevelContract& levels, const Settings& settings) {
    auto* manager = dynamic_cast<LevelManager*>(&levels);
    if (manager == nullptr) return;
    std::optional<std::vector<Question>> bank;
    if (!settings.packs.empty()) {
        shelf().refresh();
        bank = shelf().bank(settings.packs, settings.builtin_questions);
    }
    if (bank) {
        manager->set_bank(std::move(*bank));
        pack_bank_in_use = true;
    } else if (pack_bank_in_use) {
        manager->set_bank(builtin_questions());
        pack_bank_in_use = false;
    }
}

}  // namespace tallowen

extern "C" {

// For the page's pack list: every pack, the theme packs first, as JSON text in memory
// from malloc that the page frees; nullptr when the memory is not there.
EMSCRIPTEN_KEEPALIVE char* tallowen_packs_json() {
    try {
        tallowen::shelf().refresh();
        return tallowen::malloc_copy(tallowen::shelf().list_json());
    } catch (...) {
        return nullptr;
    }
}

// The page replaced or removed the imported pack `name`: the next list or game reads it afresh.
EMSCRIPTEN_KEEPALIVE void tallowen_pack_forget(const char* name) {
    try {
        if (name != nullptr) tallowen::shelf().forget(name);
    } catch (...) {
    }
}
}
