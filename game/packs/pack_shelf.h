// The packs a program offers from its folders: those shipped with it and
// those a carer put in, each loaded once and kept (bad ones with their
// message), listed for the carer and drawn from by name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "content/levels.h"
#include "packs/pack.h"

namespace tallowen {

struct ShelfFolder {
    std::filesystem::path path;
    bool shipped = false;  // the packs that come with the program: never removed by the carer
};

struct ShelfPack {
    std::string name;  // its file or folder name, unique on the shelf
    bool shipped = false;
    PackLoad load;
};

class PackShelf {
public:
    PackShelf(std::vector<ShelfFolder> folders, PackLoadOptions options);

    // Loads every pack new in the folders (a name an earlier folder holds
    // wins) and lets go of those whose file is gone; a pack already loaded is
    // kept as it was.
    void refresh();
    // The pack called `name` is loaded again by the next refresh (its file was replaced).
    void forget(const std::string& name);

    // In the folders' order, then by name.
    const std::vector<ShelfPack>& packs() const { return packs_; }
    // The list as the page reads it: one object per pack.
    std::string list_json() const;

    // The bank of the packs named that loaded, with the built-in questions as
    // `with_builtin` says; nullopt when none of them plays.
    std::optional<std::vector<Question>> bank(const std::vector<std::string>& names, bool with_builtin) const;

private:
    std::vector<ShelfFolder> folders_;
    PackLoadOptions options_;
    std::vector<ShelfPack> packs_;
};

}  // namespace tallowen
