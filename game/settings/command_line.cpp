#include "settings/command_line.h"

#include <CLI/CLI.hpp>

#include <array>
#include <optional>
#include <string_view>
#include <system_error>

#include "settings/settings_file.h"

#ifndef TALLOWEN_VERSION
#define TALLOWEN_VERSION "unknown"
#endif

namespace tallowen {

namespace {

struct SettingOption {
    const char* key;
    const char* flag;
    const char* value_name;
    const char* help;
};

constexpr std::array<SettingOption, 11> SETTING_OPTIONS = {{
    {"feedback_seconds", "--feedback-seconds", "SECONDS|touch",
     "How long the encouragement after an answer stays: 1 to 30 seconds, or touch to wait for a press"},
    {"show_answers", "--show-answers", "on|off", "Mark the chosen option and, after a wrong pick, the right one"},
    {"confirm_exit", "--confirm-exit", "on|off", "Ask before Escape ends a game"},
    {"strong_focus", "--strong-focus", "on|off", "A darker, thicker focus ring"},
    {"stop_button", "--stop-button", "auto|on|off",
     "A stop button during play: auto shows it once the screen is touched or in full screen; on, off"},
    {"high_contrast", "--high-contrast", "on|off", "Darker borders, texts and focus ring"},
    {"text_size", "--text-size", "normal|large", "Every text a quarter larger, the screens laid out around it"},
    {"fullscreen", "--fullscreen", "on|off", "Start in full screen"},
    {"log_dir", "--log-dir", "DIR", "Folder of the session file"},
    {"read_aloud", "--read-aloud", "on|off", "Read the questions, options and encouragement aloud"},
    {"speech_rate", "--speech-rate", "RATE", "How fast the voice reads: 0.8 to 1.2"},
}};

CLI::Validator value_check(const std::string& key) {
    return {[key](std::string& value) -> std::string {
                Settings probe;
                if (apply_setting_text(probe, key, value)) {
                    return {};
                }
                return "accepts " + std::string(accepted_values(key)) + ", not \"" + value + "\"";
            },
            "", ""};
}

// An on|off option is a switch: given alone it means on, and a following
// "on" or "off" is still its value.
bool is_switch(const SettingOption& option) { return std::string_view(option.value_name) == "on|off"; }

constexpr const char* SWITCH_NOTE =
    "An on|off option given alone means on: \"tallowen --fullscreen\" starts in full screen.";

// "--fullscreen=" names an empty value, which is not "on"; the parser cannot
// tell it from the switch alone, so it is caught here.
std::optional<std::string> empty_switch_value(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") break;
        for (const SettingOption& s : SETTING_OPTIONS) {
            if (is_switch(s) && arg == std::string(s.flag) + "=") {
                return std::string(s.flag) + ": accepts " + std::string(accepted_values(s.key)) + ", not \"\"";
            }
        }
    }
    return std::nullopt;
}

}  // namespace

Settings CommandLine::apply(Settings base) const {
    for (const auto& [key, value] : overrides) {
        apply_setting_text(base, key, value);
        if (key == "log_dir" && base.log_dir && base.log_dir->is_relative()) {
            std::error_code ec;
            std::filesystem::path absolute = std::filesystem::absolute(*base.log_dir, ec);
            if (!ec) base.log_dir = absolute.lexically_normal();
        }
    }
    return base;
}

CommandLine parse_command_line(int argc, const char* const* argv, const std::filesystem::path& default_log_dir) {
    CommandLine result;
    CLI::App app(
        "Tallowen: a Korean reminiscence quiz for older adults.\n"
        "Settings come from the settings file; these options override it for one run.",
        "tallowen");
    app.set_version_flag("--version", std::string("tallowen ") + TALLOWEN_VERSION);
    app.get_formatter()->column_width(34);

    std::array<std::string, SETTING_OPTIONS.size()> values;
    std::array<CLI::Option*, SETTING_OPTIONS.size()> options{};
    for (std::size_t i = 0; i < std::size(SETTING_OPTIONS); ++i) {
        const SettingOption& s = SETTING_OPTIONS[i];
        const std::string key = s.key;
        std::string shown_default = key == "feedback_seconds" ? seconds_text(default_feedback_seconds(false))
                                    : key == "log_dir"        ? default_log_dir.string()
                                    : key == "stop_button"    ? std::string("auto")
                                    : key == "speech_rate"    ? std::string("1.0")
                                    : key == "text_size"      ? std::string("normal")
                                                              : std::string("off");
        options[i] = app.add_option(s.flag, values[i], std::string(s.help) + " (default: " + shown_default + ")")
                         ->type_name(is_switch(s) ? "[" + std::string(s.value_name) + "]" : s.value_name)
                         ->check(value_check(key));
        if (is_switch(s)) {
            options[i]->expected(0, 1);
        }
    }
    app.footer(SWITCH_NOTE);
    bool open_settings = false;
    app.add_flag("--settings", open_settings, "Open the settings screen at start");
    std::string pack_path;
    CLI::Option* pack =
        app.add_option("--pack", pack_path,
                       "Play this question pack (a folder or a .zip) for this run, in place of the packs the "
                       "settings turn on")
            ->type_name("FILE|DIR");
    std::string report_file;
    CLI::Option* report = app.add_option("--report", report_file,
                                         "Write the records report of the session file (default: the game's own) "
                                         "and open it in the browser, instead of starting the game")
                              ->type_name("[FILE]")
                              ->expected(0, 1);
    bool no_open = false;
    CLI::Option* no_open_flag =
        app.add_flag("--no-open", no_open, "With --report: write the page and print its path, without opening it");
    no_open_flag->needs(report);
    std::string output_file;
    CLI::Option* output =
        app.add_option("--output", output_file, "With --report: write the page to this file instead of the data folder")
            ->type_name("PAGE");
    output->needs(report);

    if (auto empty = empty_switch_value(argc, argv)) {
        result.err = "tallowen: " + *empty + "\n\n" + app.help();
        result.exit_status = 2;
        return result;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        result.out = app.help();
        result.exit_status = 0;
        return result;
    } catch (const CLI::CallForVersion&) {
        result.out = std::string("tallowen ") + TALLOWEN_VERSION + "\n";
        result.exit_status = 0;
        return result;
    } catch (const CLI::ParseError& error) {
        result.err = std::string("tallowen: ") + error.what() + "\n\n" + app.help();
        result.exit_status = 2;
        return result;
    }
    for (std::size_t i = 0; i < std::size(SETTING_OPTIONS); ++i) {
        if (options[i]->count() > 0) {
            const bool alone = is_switch(SETTING_OPTIONS[i]) && values[i].empty();
            result.overrides.emplace_back(SETTING_OPTIONS[i].key, alone ? std::string(switch_text(true)) : values[i]);
        }
    }
    result.open_settings = open_settings;
    if (pack->count() > 0) {
        result.pack = std::filesystem::path(std::u8string(pack_path.begin(), pack_path.end()));
    }
    if (report->count() > 0) {
        ReportRequest request;
        if (!report_file.empty()) {
            // Command-line text is UTF-8; a path made from it keeps Hangul on every system.
            request.input = std::filesystem::path(std::u8string(report_file.begin(), report_file.end()));
        }
        request.open = !no_open;
        if (output->count() > 0) {
            request.output = std::filesystem::path(std::u8string(output_file.begin(), output_file.end()));
        }
        result.report = request;
    }
    return result;
}

StartPlan plan_start(int argc, const char* const* argv, const std::filesystem::path& default_log_dir,
                     std::ostream& warnings) {
    StartPlan plan;
    plan.command_line = parse_command_line(argc, argv, default_log_dir);
    if (plan.command_line.exit_status) {
        return plan;
    }
    plan.settings_file = settings_file_path();
    if (plan.settings_file) {
        read_settings_file(*plan.settings_file, plan.file_settings, warnings);
    }
    plan.settings = plan.command_line.apply(plan.file_settings);
    return plan;
}

}  // namespace tallowen
