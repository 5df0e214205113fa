#include "settings/residents.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <sstream>
#include <system_error>

#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "settings/settings_file.h"
#include "util/file_io.h"
#include "util/terminal_text.h"
#include "util/toml_depth.h"

namespace tallowen {

namespace fs = std::filesystem;

namespace {

// The keys of profile.toml that are the resident's and no setting.
constexpr std::array<std::string_view, 3> OWN_KEYS = {"name", "photo", "log_dir"};
// A photo is one picture from a phone or a camera; anything larger is not one.
constexpr std::size_t PHOTO_FILE_CAP = std::size_t{20} * 1024 * 1024;
constexpr std::size_t MAX_ID_DIGITS = 9;

std::string utf8_text(const fs::path& p) {
    const std::u8string text = p.u8string();
    return {text.begin(), text.end()};
}

fs::path utf8_path(std::string_view text) { return {std::u8string(text.begin(), text.end())}; }

std::string shown(const fs::path& p) { return escape_controls(utf8_text(p)); }

void warn(std::ostream& out, const fs::path& file, std::string_view what) {
    out << "tallowen: warning: " << shown(file) << ": " << what << "\n";
}

// The number of an id folder's name: digits only, no leading zero.
std::optional<std::uint64_t> id_number(std::string_view name) {
    if (name.empty() || name.size() > MAX_ID_DIGITS || name.front() == '0') return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
    if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return value;
}

// The number a removed folder's name starts with ("12", or "12-2" for a second removal).
std::optional<std::uint64_t> removed_number(std::string_view name) {
    const std::size_t dash = name.find('-');
    return id_number(name.substr(0, dash));
}

bool is_real_folder(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Code points of valid UTF-8, or nullopt.
std::optional<std::size_t> utf8_length(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        if (c < 0x80) {
            len = 1;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            len = 2;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            len = 4;
        } else {
            return std::nullopt;
        }
        if (i + len > text.size()) return std::nullopt;
        for (std::size_t k = 1; k < len; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return std::nullopt;
        }
        i += len;
        ++count;
    }
    return count;
}

// A TOML basic string of a checked name (no control characters left in it).
std::string toml_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// The photo profile.toml names, when it is a regular file right in the folder.
std::optional<fs::path> photo_in(const fs::path& folder, std::string_view name, const fs::path& file,
                                 std::ostream& warnings) {
    const fs::path relative = utf8_path(name);
    if (name.empty() || relative.filename() != relative || name == "." || name == "..") {
        warn(warnings, file, "photo: \"" + escape_controls(name) + "\" is not a file name in the resident's folder");
        return std::nullopt;
    }
    std::error_code ec;
    const fs::path photo = folder / relative;
    if (fs::symlink_status(photo, ec).type() != fs::file_type::regular) {
        warn(warnings, file, "photo: \"" + escape_controls(name) + "\" is not a file in the resident's folder");
        return std::nullopt;
    }
    return photo;
}

std::optional<Resident> load_one(const fs::path& folder, const std::string& id, std::ostream& warnings) {
    const fs::path file = folder / PROFILE_FILE;
    const RegularFileText read = read_regular_file(file, PROFILE_FILE_CAP);
    Resident resident;
    resident.id = id;
    resident.folder = folder;
    resident.name = id + "번";
    std::string reason;
    switch (read.status) {
        case RegularFileText::Status::Read: break;
        case RegularFileText::Status::Missing:
            warn(warnings, file, "missing; this folder is not a resident and is left out");
            return std::nullopt;
        case RegularFileText::Status::NotRegular: reason = "not a regular file"; break;
        case RegularFileText::Status::TooLarge:
            reason = "larger than " + std::to_string(PROFILE_FILE_CAP / 1024) + " KiB";
            break;
        case RegularFileText::Status::Failed: reason = read.error; break;
    }
    toml::table table;
    if (reason.empty()) {
        if (toml_nesting_depth(read.text) > SETTINGS_MAX_NESTING) {
            reason = "nested deeper than " + std::to_string(SETTINGS_MAX_NESTING) + " levels";
        } else {
            try {
                table = toml::parse(read.text, utf8_text(file));
            } catch (const toml::parse_error& error) {
                reason = "not valid TOML: " + std::string(error.description()) + " (line " +
                         std::to_string(error.source().begin.line) + ")";
            }
        }
    }
    if (!reason.empty()) {
        warn(warnings, file,
             "cannot read the resident's file (" + reason + "); resident " + id + " plays with the shared settings");
        resident.problem = "설정 파일을 읽지 못해서 기본 설정으로 해요.";
        return resident;
    }
    resident.text = read.text;
    if (auto name = table["name"].value_exact<std::string>(); name && !name_problem(*name)) {
        resident.name = std::string(trim(*name));
    } else {
        warn(warnings, file,
             "name: expected a name of 1 to " + std::to_string(RESIDENT_NAME_MAX) + " letters in quotes; shown as \"" +
                 resident.name + "\"");
    }
    if (const toml::node* photo = table.get("photo")) {
        if (auto text = photo->value_exact<std::string>()) {
            resident.photo = photo_in(folder, *text, file, warnings);
        } else {
            warn(warnings, file, "photo: expected a file name in quotes");
        }
    }
    return resident;
}

fs::path residents_dir(const fs::path& records_dir) { return records_dir / RESIDENTS_FOLDER; }

std::uint64_t next_free_id(const fs::path& records_dir) {
    std::uint64_t highest = 0;
    std::error_code ec;
    for (const auto& [folder, number_of] : {std::pair{residents_dir(records_dir), &id_number},
                                            std::pair{records_dir / REMOVED_FOLDER, &removed_number}}) {
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (auto n = number_of(utf8_text(it->path().filename()))) highest = std::max(highest, *n);
        }
        ec.clear();
    }
    return highest + 1;
}

// The kind of picture the bytes are, by their first bytes: ".png", ".jpg" or nothing.
std::optional<std::string_view> picture_extension(std::string_view bytes) {
    if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return ".png";
    if (bytes.starts_with("\xFF\xD8\xFF")) return ".jpg";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> name_problem(std::string_view name) {
    const std::string_view trimmed = trim(name);
    if (trimmed.empty()) return "이름을 적어 주세요.";
    const std::optional<std::size_t> length = utf8_length(trimmed);
    const bool controls = std::any_of(trimmed.begin(), trimmed.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
    if (!length || controls) return "이름에 쓸 수 없는 글자가 있어요.";
    if (*length > RESIDENT_NAME_MAX) return "이름은 " + std::to_string(RESIDENT_NAME_MAX) + "자까지 적을 수 있어요.";
    return std::nullopt;
}

std::vector<Resident> load_residents(const fs::path& records_dir, std::ostream& warnings) {
    const fs::path dir = residents_dir(records_dir);
    std::vector<std::pair<std::uint64_t, fs::path>> folders;
    std::error_code ec;
    if (!is_real_folder(dir)) return {};
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const auto number = id_number(utf8_text(it->path().filename()));
        if (number && is_real_folder(it->path())) folders.emplace_back(*number, it->path());
    }
    if (ec) warn(warnings, dir, "cannot list the residents: " + ec.message());
    std::sort(folders.begin(), folders.end());
    if (folders.size() > RESIDENTS_MAX) {
        warn(warnings, dir,
             std::to_string(folders.size()) + " residents; only the first " + std::to_string(RESIDENTS_MAX) +
                 " are shown");
        folders.resize(RESIDENTS_MAX);
    }
    std::vector<Resident> residents;
    for (const auto& [number, folder] : folders) {
        if (auto resident = load_one(folder, std::to_string(number), warnings)) {
            residents.push_back(std::move(*resident));
        }
    }
    return residents;
}

Settings resident_settings(const Resident& resident, const Settings& base, std::ostream& warnings) {
    if (!resident.problem.empty()) return base;
    Settings settings = base;
    const fs::path file = resident.folder / PROFILE_FILE;
    read_settings_text(resident.text, file, settings, warnings, OWN_KEYS);
    if (resident.text.find("log_dir") != std::string::npos) {
        // Only a real key counts; a comment naming it says nothing.
        try {
            if (toml::parse(resident.text).contains("log_dir")) {
                warn(warnings, file, "log_dir: not read here; this resident's sessions stay in their own folder");
            }
        } catch (const toml::parse_error&) {
        }
    }
    settings.log_dir = base.log_dir;
    return settings;
}

std::string profile_text_with_name(std::string_view text, std::string_view name) {
    const std::string line = "name = " + toml_quoted(trim(name));
    std::string out;
    bool done = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view raw = text.substr(start, end - start);
        const std::string_view content = trim(raw);
        if (!done && !content.empty() && content.front() == '[') {
            // Top-level keys end at the first table.
            out += line + "\n";
            done = true;
        }
        const std::size_t eq = content.find('=');
        if (!done && eq != std::string_view::npos && trim(content.substr(0, eq)) == "name") {
            out += line + "\n";
            done = true;
        } else {
            out += raw;
            if (end == text.size() && !raw.ends_with('\n') && !raw.empty()) out += '\n';
        }
        start = end;
    }
    if (!done) out += line + "\n";
    return out;
}

std::variant<Resident, std::string> add_resident(const fs::path& records_dir, std::string_view name,
                                                 const std::optional<fs::path>& photo) {
    if (auto problem = name_problem(name)) return *problem;
    std::string photo_bytes;
    std::string_view photo_extension;
    if (photo) {
        const RegularFileText read = read_regular_file(*photo, PHOTO_FILE_CAP);
        if (read.status != RegularFileText::Status::Read) {
            return read.status == RegularFileText::Status::TooLarge ? "사진 파일이 너무 커요 (20MB까지)."
                                                                    : "사진 파일을 열 수 없어요: " + shown(*photo);
        }
        const auto extension = picture_extension(read.text);
        if (!extension) return "사진은 PNG나 JPEG 파일이어야 해요.";
        photo_bytes = read.text;
        photo_extension = *extension;
    }
    std::error_code ec;
    const fs::path dir = residents_dir(records_dir);
    fs::create_directories(dir, ec);
    if (ec) return "기록 폴더에 새 분의 폴더를 만들 수 없어요: " + ec.message();
    // Making the folder takes the id: two games adding at once never share one.
    fs::path folder;
    std::uint64_t id = next_free_id(records_dir);
    for (int tries = 0; tries < 1000; ++tries, ++id) {
        folder = dir / std::to_string(id);
        if (fs::create_directory(folder, ec)) break;
        if (ec) return "기록 폴더에 새 분의 폴더를 만들 수 없어요: " + ec.message();
        folder.clear();
    }
    if (folder.empty()) return "기록 폴더에 새 분의 폴더를 만들 수 없어요.";
    Resident resident;
    resident.id = std::to_string(id);
    resident.name = std::string(trim(name));
    resident.folder = folder;
    std::string text = "# A resident of Tallowen. Any setting of settings.toml may follow, for this resident only.\n";
    text = profile_text_with_name(text, name);
    auto undo = [&folder] {
        // Only what was just made here: the new folder and what was put in it.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    };
    if (photo) {
        const std::string photo_name = "photo" + std::string(photo_extension);
        if (auto fault = replace_file_whole(folder / photo_name, photo_bytes, ".new")) {
            undo();
            return "사진을 저장할 수 없어요: " + fault->error.message();
        }
        text += "photo = " + toml_quoted(photo_name) + "\n";
        resident.photo = folder / photo_name;
    }
    if (auto fault = replace_file_whole(folder / PROFILE_FILE, text, ".new")) {
        undo();
        return "새 분을 저장할 수 없어요: " + fault->error.message();
    }
    resident.text = text;
    return resident;
}

std::optional<std::string> rename_resident(Resident& resident, std::string_view name) {
    if (auto problem = name_problem(name)) return problem;
    if (!resident.problem.empty()) {
        return "이 분의 설정 파일을 읽지 못해서 이름을 바꿀 수 없어요. 파일을 먼저 고쳐 주세요.";
    }
    const std::string text = profile_text_with_name(resident.text, name);
    if (auto fault = replace_file_whole(resident.folder / PROFILE_FILE, text, ".new")) {
        return "이름을 저장할 수 없어요: " + fault->error.message();
    }
    resident.text = text;
    resident.name = std::string(trim(name));
    return std::nullopt;
}

std::optional<std::string> remove_resident(const fs::path& records_dir, const Resident& resident) {
    std::error_code ec;
    if (resident.folder.parent_path() != residents_dir(records_dir) || !is_real_folder(resident.folder)) {
        return "이 분의 폴더를 찾을 수 없어요.";
    }
    const fs::path removed = records_dir / REMOVED_FOLDER;
    fs::create_directories(removed, ec);
    if (ec) return "지운 분을 옮겨 둘 폴더를 만들 수 없어요: " + ec.message();
    fs::path target = removed / resident.id;
    for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) {
        target = removed / (resident.id + "-" + std::to_string(n));
    }
    fs::rename(resident.folder, target, ec);
    if (ec) return "이 분의 폴더를 옮길 수 없어요: " + ec.message();
    return std::nullopt;
}

}  // namespace tallowen
