// The desktop's settings file (TOML): where it lives, reading it with one
// warning per bad line, and writing a complete new one.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "util/file_io.h"

namespace tallowen {

// $XDG_CONFIG_HOME/tallowen/settings.toml, else ~/.config/tallowen/settings.toml;
// on Windows tallowen\settings.toml in the roaming application data folder
// that Windows names (%APPDATA%). No value when there is no home.
std::optional<std::filesystem::path> settings_file_path();

// Reads `text` (the contents of `file`, which names it in messages) over
// `settings`. A key with a bad value, an unknown key or a line that is not
// TOML gives one warning naming the file, the line and the key, and leaves
// that key as it was; every other line still counts. The text is parsed
// once (line by line when it is not TOML as a whole), so any file takes
// time in proportion to its size; the first SETTINGS_WARNINGS_SHOWN
// warnings are printed and the rest counted. Control characters from the
// file are printed escaped.
// Keys in `other_keys` belong to the file's owner (a resident's name): they
// are passed over without a word and change no setting.
void read_settings_text(std::string_view text, const std::filesystem::path& file, Settings& settings,
                        std::ostream& warnings, std::span<const std::string_view> other_keys = {});

// A settings file is a page of text; anything larger is not read at all.
inline constexpr std::size_t SETTINGS_FILE_CAP = std::size_t{64} * 1024;
// No setting nests: a line nested deeper than this (brackets, braces and the
// dots of a dotted key) is reported and never parsed.
inline constexpr std::size_t SETTINGS_MAX_NESTING = 32;
// Warnings printed for one file; the rest are counted in one more line.
inline constexpr std::size_t SETTINGS_WARNINGS_SHOWN = 5;

// The same for the file on disk. A missing file is no fault: nothing changes
// and nothing is said. One that exists but cannot be read, is not a regular
// file (a FIFO, a device) or is larger than SETTINGS_FILE_CAP gives one
// warning, and every setting keeps its default.
void read_settings_file(const std::filesystem::path& file, Settings& settings, std::ostream& warnings);

// The complete file for `settings`, with its comment header. Keys at their
// default are written too, so every setting can be found and changed by hand.
std::string settings_toml(const Settings& settings);

// Writes the complete file atomically: a temporary file beside it, made new
// (a link at its name is never followed), flushed to the disk, then renamed
// over it. An error text when that failed; the old file is then untouched.
std::optional<std::string> save_settings_file(const std::filesystem::path& file, const Settings& settings);
// The same, with the failure's parts for a message of the caller's own.
std::optional<FileWriteFault> save_settings(const std::filesystem::path& file, const Settings& settings);

}  // namespace tallowen
