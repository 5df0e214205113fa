// The residents who play on one machine: each has a folder of their own under
// the records folder, `profiles/<id>/`, named by a serial number and never by
// the person's name. It holds `profile.toml` (the name, the photo's file name
// in that folder, and any setting of settings.toml that is the resident's
// own) and the resident's session file, which has the same header and rows
// as the shared one. A removed resident's folder moves whole to `removed/`.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "settings/settings.h"

namespace tallowen {

struct Resident {
    std::string id;  // digits only: the folder's name
    std::string name;
    std::filesystem::path folder;
    // The photo as the folder holds it; none when profile.toml names none or
    // the file it names is not a regular file in the folder.
    std::optional<std::filesystem::path> photo;
    // profile.toml as it was read (what a rename keeps around the name).
    std::string text;
    // Set when profile.toml could not be read as a whole: the resident still
    // plays, with the shared settings. One plain Korean sentence.
    std::string problem;
};

inline constexpr std::string_view RESIDENTS_FOLDER = "profiles";
inline constexpr std::string_view REMOVED_FOLDER = "removed";
inline constexpr std::string_view PROFILE_FILE = "profile.toml";
// A profile is a few lines; anything larger is not read.
inline constexpr std::size_t PROFILE_FILE_CAP = std::size_t{16} * 1024;
// A name fits on a tile and in the top bar.
inline constexpr std::size_t RESIDENT_NAME_MAX = 20;
// More folders than this are not listed (a copy gone wrong, not a care home).
inline constexpr std::size_t RESIDENTS_MAX = 200;

// The residents under `records_dir`, by id in number order. Every fault is
// told on `warnings` once, as one line naming the file.
std::vector<Resident> load_residents(const std::filesystem::path& records_dir, std::ostream& warnings);

// `base` with the resident's own settings over it (log_dir excepted: a
// resident's sessions always stay in their folder). Bad lines are told on
// `warnings`; with a problem the resident has `base` unchanged.
Settings resident_settings(const Resident& resident, const Settings& base, std::ostream& warnings);

// Why a name cannot be a resident's, in Korean; nothing when it can.
std::optional<std::string> name_problem(std::string_view name);

// A new resident with the next free id (ids of removed residents are never
// given again) and, when `photo` is given, a copy of that picture in the
// folder. The message in Korean when it failed; nothing is left half made.
std::variant<Resident, std::string> add_resident(const std::filesystem::path& records_dir, std::string_view name,
                                                 const std::optional<std::filesystem::path>& photo = std::nullopt);

// profile.toml written anew with `name`, every other line kept.
std::optional<std::string> rename_resident(Resident& resident, std::string_view name);

// The resident's folder moved whole into `removed/` under `records_dir`;
// nothing is deleted and no other folder is touched.
std::optional<std::string> remove_resident(const std::filesystem::path& records_dir, const Resident& resident);

// profile.toml's text with the name line set to `name` (added first when the
// text has none).
std::string profile_text_with_name(std::string_view text, std::string_view name);

}  // namespace tallowen
