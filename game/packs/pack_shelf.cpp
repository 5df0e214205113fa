#include "packs/pack_shelf.h"

#include <algorithm>
#include <utility>

#include "util/json.h"

namespace tallowen {

namespace {

std::string utf8_name(const std::filesystem::path& p) {
    const std::u8string text = p.filename().u8string();
    return {text.begin(), text.end()};
}

}  // namespace

PackShelf::PackShelf(std::vector<ShelfFolder> folders, PackLoadOptions options)
    : folders_(std::move(folders)), options_(std::move(options)) {}

void PackShelf::refresh() {
    std::vector<ShelfPack> found;
    for (const ShelfFolder& folder : folders_) {
        for (const std::filesystem::path& path : packs_in(folder.path)) {
            const std::string name = utf8_name(path);
            const bool seen =
                std::any_of(found.begin(), found.end(), [&](const ShelfPack& p) { return p.name == name; });
            if (seen) continue;
            auto kept = std::find_if(packs_.begin(), packs_.end(),
                                     [&](const ShelfPack& p) { return p.name == name && p.shipped == folder.shipped; });
            if (kept != packs_.end()) {
                found.push_back(std::move(*kept));
                packs_.erase(kept);
                continue;
            }
            ShelfPack pack{.name = name, .shipped = folder.shipped, .load = load_pack(path, options_)};
            if (pack.load.pack) hold_pack_pictures(*pack.load.pack);
            found.push_back(std::move(pack));
        }
    }
    packs_ = std::move(found);
}

void PackShelf::forget(const std::string& name) {
    std::erase_if(packs_, [&](const ShelfPack& p) { return p.name == name && !p.shipped; });
}

std::string PackShelf::list_json() const {
    JsonArray list;
    for (const ShelfPack& pack : packs_) {
        JsonArray warnings(pack.load.warnings.begin(), pack.load.warnings.end());
        const Pack* loaded = pack.load.pack ? &*pack.load.pack : nullptr;
        list.emplace_back(JsonObject{
            {"name", pack.name},
            {"shipped", pack.shipped},
            {"title", loaded != nullptr ? loaded->title : std::string()},
            {"description", loaded != nullptr ? loaded->description : std::string()},
            {"questions", loaded != nullptr ? static_cast<long long>(loaded->questions.size()) : 0LL},
            {"problem", pack.load.problem},
            {"warnings", std::move(warnings)},
        });
    }
    return json_encode(JsonValue(std::move(list)));
}

std::optional<std::vector<Question>> PackShelf::bank(const std::vector<std::string>& names, bool with_builtin) const {
    std::vector<const Pack*> playing;
    for (const ShelfPack& pack : packs_) {
        if (!pack.load.pack) continue;
        if (std::find(names.begin(), names.end(), pack.name) != names.end()) playing.push_back(&*pack.load.pack);
    }
    if (playing.empty()) return std::nullopt;
    return question_bank(playing, with_builtin);
}

}  // namespace tallowen
