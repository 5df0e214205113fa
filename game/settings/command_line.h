// The desktop program's command line: the settings options, which override
// the settings file for one run, --settings, --help and --version.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "records/records_report.h"
#include "settings/settings.h"

namespace tallowen {

struct CommandLine {
    // Set when the program is to end at once: 0 after --help or --version,
    // 2 after a bad option (nothing is started then).
    std::optional<int> exit_status;
    std::string out;  // for standard output (help, version)
    std::string err;  // for standard error (the error line and the usage)

    // (key, value text) of each settings option given, in the order of the keys.
    std::vector<std::pair<std::string, std::string>> overrides;
    bool open_settings = false;
    // --pack FILE|DIR: this one question pack plays, for this run only.
    std::optional<std::filesystem::path> pack;
    // --report [FILE] [--no-open]: the records report instead of the game.
    std::optional<ReportRequest> report;

    // `base` with the options given applied over it. A relative --log-dir is
    // taken from the current directory.
    Settings apply(Settings base) const;
};

// Parses argv (argv[0] is the program). `default_log_dir` is what --help
// shows as the session folder's default.
CommandLine parse_command_line(int argc, const char* const* argv, const std::filesystem::path& default_log_dir);

// Everything the desktop program starts from: the command line, then (unless
// it ends the program) the settings file read with its warnings on `warnings`,
// and the options over it.
struct StartPlan {
    CommandLine command_line;
    std::optional<std::filesystem::path> settings_file;
    Settings file_settings;  // the defaults with the file over them
    Settings settings;       // and the options over those
};
StartPlan plan_start(int argc, const char* const* argv, const std::filesystem::path& default_log_dir,
                     std::ostream& warnings);

}  // namespace tallowen
