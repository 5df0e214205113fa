#include "desktop_residents.h"

#include <cstdint>
#include <memory>
#include <sstream>

#include "content/pictures.h"
#include "packs/pack.h"
#include "packs/picture_info.h"
#include "util/file_io.h"
#include "util/terminal_text.h"

namespace tallowen {

namespace {

constexpr std::size_t PHOTO_READ_CAP = std::size_t{20} * 1024 * 1024;

std::string shown(const std::filesystem::path& p) {
    const std::u8string text = p.u8string();
    return escape_controls(std::string(text.begin(), text.end()));
}

// The photo held for drawing under a name of its own; empty when it is no picture the game can show.
std::string hold_photo(const Resident& resident, std::ostream& warnings) {
    if (!resident.photo) return {};
    const RegularFileText read = read_regular_file(*resident.photo, PHOTO_READ_CAP);
    if (read.status != RegularFileText::Status::Read) {
        warnings << "tallowen: warning: " << shown(*resident.photo) << ": cannot read the photo; resident "
                 << resident.id << " is shown without one\n";
        return {};
    }
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(read.text.begin(), read.text.end());
    const std::optional<PictureInfo> info = read_picture_info(*bytes);
    if (!info || static_cast<std::uint64_t>(info->width) * static_cast<std::uint64_t>(info->height) >
                     PACK_MAX_PIXELS) {
        warnings << "tallowen: warning: " << shown(*resident.photo)
                 << ": not a PNG or JPEG photo of at most 8 million pixels; resident " << resident.id
                 << " is shown without one\n";
        return {};
    }
    const std::string name = "resident:" + resident.id;
    hold_picture(name, HeldPicture{.bytes = std::move(bytes), .orientation = info->orientation});
    return name;
}

}  // namespace

DesktopResidents load_desktop_residents(const std::filesystem::path& records_dir, const Settings& file_settings,
                                        const CommandLine& command_line, std::ostream& warnings) {
    DesktopResidents out;
    out.residents = load_residents(records_dir, warnings);
    for (const Resident& resident : out.residents) {
        PlayerChoice choice;
        choice.id = resident.id;
        choice.name = resident.name;
        choice.photo = hold_photo(resident, warnings);
        choice.note = resident.problem.empty() ? std::string() : std::string("기본 설정으로 해요");
        choice.settings = command_line.apply(resident_settings(resident, file_settings, warnings));
        choice.log_dir = resident.folder;
        out.choices.push_back(std::move(choice));
    }
    return out;
}

std::optional<PlayerChoice> profile_choice(const DesktopResidents& residents, const std::string& id,
                                           const std::filesystem::path& records_dir, std::ostream& errors) {
    for (const PlayerChoice& choice : residents.choices) {
        if (choice.id == id) return choice;
    }
    errors << "tallowen: --profile " << id << ": there is no resident " << id << " in "
           << shown(records_dir / RESIDENTS_FOLDER);
    if (residents.choices.empty()) {
        errors << " (there are no residents yet)";
    } else {
        errors << " (residents:";
        for (const PlayerChoice& choice : residents.choices) errors << " " << choice.id;
        errors << ")";
    }
    errors << "\n";
    return std::nullopt;
}

}  // namespace tallowen
