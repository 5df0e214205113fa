// The question packs of a desktop run: every pack in the packs folders loaded
// once at start (the settings screen lists them all, bad ones with their
// message), and the bank a game draws from under the carer's settings or a
// --pack of one run.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "content/levels.h"
#include "packs/pack.h"
#include "settings/settings.h"

namespace tallowen {

struct DesktopPacks {
    // Every pack found, in the order the folders and names give.
    std::vector<PackChoice> choices;
    // The packs that loaded, by name; their pictures are held for drawing.
    std::map<std::string, Pack, std::less<>> loaded;
    // --pack: the one pack of this run, when it loaded; the settings' packs
    // then do not play.
    std::optional<Pack> one_run;
    bool one_run_given = false;
};

// Loads every pack in `folders` (a name seen in an earlier folder wins) and,
// when `one_run` is given, that pack too. Each pack left out, and each
// warning, is told on `messages` as one line.
DesktopPacks load_desktop_packs(const std::vector<std::filesystem::path>& folders,
                                const std::optional<std::filesystem::path>& one_run, const PackLoadOptions& options,
                                std::ostream& messages);

// The bank of a game under `settings`; nullopt when no pack plays, so the
// game keeps its own built-in bank exactly as it is.
std::optional<std::vector<Question>> desktop_bank(const DesktopPacks& packs, const Settings& settings);

// The packs the settings name that are nowhere to be found, told once at start.
void tell_missing_packs(const DesktopPacks& packs, const Settings& settings,
                        const std::vector<std::filesystem::path>& folders, std::ostream& messages);

}  // namespace tallowen
