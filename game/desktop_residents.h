// The residents of a desktop run: found once at start under the records
// folder, their photos held for the "who is playing?" tiles, and each one's
// settings resolved: the resident's own, then settings.toml, then the
// defaults, with the command line's options over all of them for this run.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "engine/choice_engine.h"
#include "settings/command_line.h"
#include "settings/residents.h"

namespace tallowen {

struct DesktopResidents {
    std::vector<Resident> residents;
    std::vector<PlayerChoice> choices;  // in the same order
};

// Every fault is told once on `warnings`.
DesktopResidents load_desktop_residents(const std::filesystem::path& records_dir, const Settings& file_settings,
                                        const CommandLine& command_line, std::ostream& warnings);

// The choice of `--profile ID`; nullopt, and one line on `errors` naming the
// residents there are, when there is none of that id.
std::optional<PlayerChoice> profile_choice(const DesktopResidents& residents, const std::string& id,
                                           const std::filesystem::path& records_dir, std::ostream& errors);

// Lists, adds, renames or removes a resident under `records_dir`, for the
// carer at the terminal; the exit status: 0 when done, 1 when not.
int run_resident_command(const ResidentCommand& command, const std::filesystem::path& records_dir, std::ostream& out,
                         std::ostream& errors);

}  // namespace tallowen
