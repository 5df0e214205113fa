#include "desktop_residents.h"

#include <cstdint>
#include <memory>
#include <sstream>
#include <variant>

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
    if (!info || static_cast<std::uint64_t>(info->width) * static_cast<std::uint64_t>(info->height) > PACK_MAX_PIXELS) {
        warnings << "tallowen: warning: " << shown(*resident.photo)
                 << ": not a PNG or JPEG photo of at most 8 million pixels; resident " << resident.id
                 << " is shown without one\n";
        return {};
    }
    std::string name = "resident:" + resident.id;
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

int run_resident_command(const ResidentCommand& command, const std::filesystem::path& records_dir, std::ostream& out,
                         std::ostream& errors) {
    std::ostringstream quiet;
    std::vector<Resident> residents =
        load_residents(records_dir, command.kind == ResidentCommand::Kind::List ? static_cast<std::ostream&>(errors)
                                                                                : static_cast<std::ostream&>(quiet));
    const auto find = [&residents](const std::string& id) -> Resident* {
        for (Resident& r : residents) {
            if (r.id == id) return &r;
        }
        return nullptr;
    };
    const auto missing = [&](const std::string& id) {
        errors << "tallowen: there is no resident " << escape_controls(id) << " in "
               << shown(records_dir / RESIDENTS_FOLDER) << "\n";
        return 1;
    };
    switch (command.kind) {
        case ResidentCommand::Kind::List:
            if (residents.empty()) {
                out << "No residents yet in " << shown(records_dir / RESIDENTS_FOLDER) << "\n";
            }
            for (const Resident& r : residents) {
                out << r.id << "\t" << escape_controls(r.name) << (r.photo ? "\t(photo)" : "") << "\n";
            }
            return 0;
        case ResidentCommand::Kind::Add: {
            auto made = add_resident(records_dir, command.name, command.photo);
            if (auto* problem = std::get_if<std::string>(&made)) {
                errors << "tallowen: " << *problem << "\n";
                return 1;
            }
            const Resident& r = std::get<Resident>(made);
            out << "Resident " << r.id << " added: " << shown(r.folder) << "\n";
            return 0;
        }
        case ResidentCommand::Kind::Rename: {
            Resident* r = find(command.id);
            if (r == nullptr) return missing(command.id);
            if (auto problem = rename_resident(*r, command.name)) {
                errors << "tallowen: " << *problem << "\n";
                return 1;
            }
            out << "Resident " << r->id << " renamed\n";
            return 0;
        }
        case ResidentCommand::Kind::Remove: {
            Resident* r = find(command.id);
            if (r == nullptr) return missing(command.id);
            if (auto problem = remove_resident(records_dir, *r)) {
                errors << "tallowen: " << *problem << "\n";
                return 1;
            }
            out << "Resident " << r->id << " moved to " << shown(records_dir / REMOVED_FOLDER)
                << "; nothing was deleted\n";
            return 0;
        }
    }
    return 1;
}

}  // namespace tallowen
