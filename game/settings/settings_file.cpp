#include "settings/settings_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <system_error>
#include <vector>

// Header-only, so the program links no further library and cross-builds alike.
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "platform/platform_utils.h"
#include "util/file_io.h"
#include "util/terminal_text.h"
#include "util/toml_depth.h"

namespace tallowen {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    fs::path p(value);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The key a line sets, as far as it can be told from its text.
std::string key_of_line(std::string_view line) {
    line = trim(line);
    if (!line.empty() && line.front() == '[') {
        const std::size_t close = line.find(']');
        return std::string(trim(line.substr(1, close == std::string_view::npos ? line.npos : close - 1)));
    }
    const std::size_t eq = line.find('=');
    return std::string(trim(line.substr(0, eq)));
}

std::string default_text(std::string_view key) {
    if (key == "feedback_seconds") return seconds_text(default_feedback_seconds(false));
    if (key == "log_dir") return "the game's own folder";
    if (key == "stop_button") return "auto";
    if (key == "speech_rate") return "1.0";
    if (key == "builtin_questions") return "on";
    if (key == "packs") return "none";
    return "off";
}

// A key from the file as a message shows it: a long one cut short.
std::string shortened(std::string_view key) {
    constexpr std::size_t LONGEST = 60;
    if (key.size() <= LONGEST) return std::string(key);
    std::size_t cut = LONGEST;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(key[cut]) & 0xC0) == 0x80) --cut;
    return std::string(key.substr(0, cut)) + "…";
}

using Warnings = std::vector<std::pair<std::size_t, std::string>>;

void warn(Warnings& warnings, const fs::path& file, std::size_t line, std::string_view key, std::string_view what) {
    // Keys and values come from the file: never handed to the terminal raw.
    std::ostringstream out;
    out << "tallowen: warning: " << escape_controls(file.string()) << ":" << line << ": ";
    if (!key.empty()) {
        out << key << ": ";
    }
    out << escape_controls(what);
    if (!key.empty()) {
        out << "; " << key << " keeps its default (" << default_text(key) << ")";
    }
    out << "\n";
    warnings.emplace_back(line, out.str());
}

// TOML text is UTF-8; a path made from it keeps Hangul on every system.
fs::path utf8_path(std::string_view text) { return {std::u8string(text.begin(), text.end())}; }

std::string utf8_text(const fs::path& p) {
    const std::u8string text = p.u8string();
    return {text.begin(), text.end()};
}

fs::path expand_dir(std::string_view text, const fs::path& file) {
    fs::path p;
    if (text == "~" || text.starts_with("~/")) {
        auto home = absolute_env("HOME");
        p = home ? *home / utf8_path(text.substr(text.size() > 1 ? 2 : 1)) : utf8_path(text);
    } else {
        p = utf8_path(text);
    }
    if (p.is_relative()) {
        // A folder named relative to the settings file lies beside it.
        p = file.parent_path() / p;
    }
    return p.lexically_normal();
}

// One key's node of the document applied to `settings`; an error text when it does not fit.
std::optional<std::string> apply_node(Settings& settings, std::string_view key, const toml::node& node,
                                      const fs::path& file) {
    const std::string accepted = std::string(accepted_values(key));
    if (key == "feedback_seconds") {
        if (auto text = node.value_exact<std::string>()) {
            if (auto pacing = parse_feedback_seconds(*text)) {
                settings.feedback = *pacing;
                return std::nullopt;
            }
            return "\"" + shortened(*text) + "\" is not " + accepted;
        }
        std::optional<double> number;
        if (auto i = node.value_exact<int64_t>()) number = static_cast<double>(*i);
        if (auto d = node.value_exact<double>()) number = *d;
        if (number && *number >= FEEDBACK_SECONDS_MIN && *number <= FEEDBACK_SECONDS_MAX) {
            settings.feedback = FeedbackPacing{false, *number};
            return std::nullopt;
        }
        if (number) return seconds_text(*number) + " is not " + accepted;
        return "expected " + accepted;
    }
    if (key == "speech_rate") {
        std::optional<double> number;
        if (auto i = node.value_exact<int64_t>()) number = static_cast<double>(*i);
        if (auto d = node.value_exact<double>()) number = *d;
        if (auto text = node.value_exact<std::string>()) number = parse_speech_rate(*text);
        if (number && *number >= SPEECH_RATE_MIN && *number <= SPEECH_RATE_MAX) {
            settings.speech_rate = *number;
            return std::nullopt;
        }
        return "expected " + accepted;
    }
    if (key == "log_dir") {
        auto text = node.value_exact<std::string>();
        if (!text || trim(*text).empty()) return "expected " + accepted + " (a quoted path)";
        settings.log_dir = expand_dir(trim(*text), file);
        return std::nullopt;
    }
    if (key == "packs") {
        const toml::array* list = node.as_array();
        if (list == nullptr) return "expected " + accepted + " in brackets, like [\"예시 꾸러미\"]";
        std::vector<std::string> names;
        for (const toml::node& item : *list) {
            auto name = item.value_exact<std::string>();
            // A pack is one name in a packs folder, never a path.
            if (!name || trim(*name).empty() || name->find_first_of("/\\") != std::string::npos) {
                return "expected " + accepted + " (quoted file names, no folders)";
            }
            const std::string one(trim(*name));
            if (std::find(names.begin(), names.end(), one) == names.end()) names.push_back(one);
        }
        settings.packs = std::move(names);
        return std::nullopt;
    }
    if (auto on = node.value_exact<bool>()) {
        if (apply_setting_text(settings, key, *on ? "on" : "off")) return std::nullopt;
        return "expected " + accepted;
    }
    if (auto text = node.value_exact<std::string>()) {
        if (apply_setting_text(settings, key, *text)) return std::nullopt;
        return "\"" + shortened(*text) + "\" is not " + accepted;
    }
    return "expected " + accepted;
}

// `text` as a TOML string that reads back as the same text. A literal string
// ('...') takes a path as it is, backslashes included, and is what a person
// would write; it cannot hold a single quote or a control character, so such
// a text is written as a basic string with every escape TOML asks for.
std::string toml_string(std::string_view text) {
    const bool literal_fits = std::none_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return c == '\'' || u < 0x20 || u == 0x7F;
    });
    if (literal_fits) return "'" + std::string(text) + "'";
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (u < 0x20 || u == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04X", u);
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string known_keys() {
    std::string out;
    for (std::string_view k : SETTING_KEYS) {
        if (!out.empty()) out += ", ";
        out += k;
    }
    return out;
}

bool known_key(std::string_view key) {
    for (std::string_view k : SETTING_KEYS) {
        if (k == key) return true;
    }
    return false;
}

}  // namespace

std::optional<fs::path> settings_file_path() {
    if (auto dir = user_config_dir()) return *dir / "settings.toml";
    return std::nullopt;
}

void read_settings_text(std::string_view text, const fs::path& file, Settings& settings, std::ostream& out) {
    Warnings warnings;
    auto apply_key = [&](std::string_view name, const toml::node& node, std::size_t line) {
        if (!known_key(name)) {
            warn(warnings, file, line, "", "unknown key \"" + shortened(name) + "\" (known: " + known_keys() + ")");
            return;
        }
        if (auto error = apply_node(settings, name, node, file)) {
            warn(warnings, file, line, name, *error);
        }
    };
    toml::table table;
    bool parsed = false;
    // The common case, a sound file, is parsed once as a whole.
    if (toml_nesting_depth(text) <= SETTINGS_MAX_NESTING) {
        try {
            table = toml::parse(text, file.string());
            parsed = true;
        } catch (const toml::parse_error&) {
            // Told line by line below.
        }
    }
    if (parsed) {
        for (auto&& [key, node] : table) apply_key(key.str(), node, key.source().begin.line);
    } else {
        // One slip costs one setting and not all of them: each line is read
        // on its own (a settings file is one key per line), once.
        const std::vector<std::string> lines = split_lines(text);
        std::set<std::string, std::less<>> seen;
        bool in_table = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::size_t line = i + 1;
            const std::string_view content = trim(lines[i]);
            if (content.empty() || content.front() == '#') continue;
            const bool header = content.front() == '[';
            // The lines under a table header belong to that table, which is
            // told as an unknown key once.
            if (in_table && !header) continue;
            const std::string key = key_of_line(content);
            const std::string_view known = known_key(key) ? std::string_view(key) : std::string_view();
            const std::string key_note = known_key(key) || key.empty() ? "" : " (key " + shortened(key) + ")";
            if (toml_nesting_depth(content) > SETTINGS_MAX_NESTING) {
                warn(warnings, file, line, known,
                     "not read: nested deeper than " + std::to_string(SETTINGS_MAX_NESTING) + " levels" + key_note);
                continue;
            }
            toml::table one;
            try {
                one = toml::parse(content, file.string());
            } catch (const toml::parse_error& error) {
                warn(warnings, file, line, known,
                     std::string("not valid TOML: ") + std::string(error.description()) + key_note);
                continue;
            }
            in_table = in_table || header;
            for (auto&& [name, node] : one) {
                if (!seen.insert(std::string(name.str())).second) {
                    warn(warnings, file, line, known_key(name.str()) ? name.str() : std::string_view(),
                         "not valid TOML: cannot redefine existing key '" + shortened(name.str()) + "'");
                    continue;
                }
                apply_key(name.str(), node, line);
            }
        }
    }
    // In the order of the file's lines, whatever order the document keeps its keys in.
    std::stable_sort(warnings.begin(), warnings.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const std::size_t shown = std::min(warnings.size(), SETTINGS_WARNINGS_SHOWN);
    for (std::size_t i = 0; i < shown; ++i) {
        out << warnings[i].second;
    }
    if (warnings.size() > shown) {
        const std::size_t more = warnings.size() - shown;
        out << "tallowen: warning: " << escape_controls(file.string()) << ": " << more << " more "
            << (more == 1 ? "problem" : "problems") << " not shown; each such line keeps its key at the default\n";
    }
}

void read_settings_file(const fs::path& file, Settings& settings, std::ostream& warnings) {
    const RegularFileText read = read_regular_file(file, SETTINGS_FILE_CAP);
    std::string reason;
    switch (read.status) {
        case RegularFileText::Status::Read: read_settings_text(read.text, file, settings, warnings); return;
        case RegularFileText::Status::Missing: return;
        case RegularFileText::Status::NotRegular: reason = "not a regular file"; break;
        case RegularFileText::Status::TooLarge:
            reason = "larger than " + std::to_string(SETTINGS_FILE_CAP / 1024) + " KiB";
            break;
        case RegularFileText::Status::Failed: reason = read.error; break;
    }
    warnings << "tallowen: warning: " << escape_controls(file.string()) << ":0: cannot read the settings file ("
             << reason << "); every setting keeps its default\n";
}

std::string settings_toml(const Settings& s) {
    std::string out;
    out += "# Tallowen settings, chosen by the carer.\n";
    out += "# Written by the game's settings screen (tallowen --settings, or S on the menu);\n";
    out += "# command-line options override what stands here for one run.\n";
    out += "# Each line may be changed by hand; a bad value is reported and that setting keeps its default.\n";
    out += "\n";
    out += "# How long the encouragement after an answer stays: seconds from 1 to 30, or \"touch\"\n";
    out += "# to wait for a press, Space or Return. Default 1.2.\n";
    if (s.feedback && s.feedback->touch) {
        out += "feedback_seconds = \"touch\"\n";
    } else {
        const double seconds = s.feedback ? s.feedback->seconds : default_feedback_seconds(false);
        std::string number = seconds_text(seconds);
        if (number.find('.') == std::string::npos) number += ".0";
        out += "feedback_seconds = " + number + "\n";
    }
    // key = "text", the way every word-valued setting is written.
    auto quoted = [&out](std::string_view key, std::string_view text) {
        out += key;
        out += " = \"";
        out += text;
        out += "\"\n";
    };
    auto line = [&out, &quoted](std::string_view comment, std::string_view key, bool on) {
        out += "\n# ";
        out += comment;
        out += " \"on\" or \"off\", default \"off\".\n";
        quoted(key, switch_text(on));
    };
    line("Mark the chosen option and, after a wrong pick, the right one:", "show_answers", s.show_answers);
    line("Ask before Escape ends a game:", "confirm_exit", s.confirm_exit);
    line("A darker, thicker focus ring:", "strong_focus", s.strong_focus);
    out += "\n# A stop button on the play screen and the level summary: \"auto\" once a finger\n";
    out += "# has touched the screen or in full screen, \"on\" always, \"off\" never. Default \"auto\".\n";
    quoted("stop_button", stop_button_text(s.stop_button));
    line("Darker borders, texts and focus ring:", "high_contrast", s.high_contrast);
    out += "\n# Every text a quarter larger, the screens laid out around it: \"normal\" or \"large\",\n";
    out += "# default \"normal\".\n";
    quoted("text_size", text_size_text(s.text_size));
    line("Start in full screen:", "fullscreen", s.fullscreen);
    out += "\n# Folder of the session file; left out, the game's own folder.\n";
    if (s.log_dir) {
        out += "log_dir = " + toml_string(utf8_text(*s.log_dir)) + "\n";
    } else {
        out += "# log_dir = \"/path/to/folder\"\n";
    }
    line("Read the questions, options and encouragement aloud:", "read_aloud", s.read_aloud);
    out += "\n# How fast the voice reads, from 0.8 to 1.2. Default 1.0.\n";
    std::string rate = seconds_text(s.speech_rate);
    if (rate.find('.') == std::string::npos) rate += ".0";
    out += "speech_rate = " + rate + "\n";
    out += "\n# Whether the built-in questions play beside the packs: \"on\" or \"off\", default \"on\".\n";
    out += "# A pack of fewer than five questions always has them beside it.\n";
    quoted("builtin_questions", switch_text(s.builtin_questions));
    out += "\n# The question packs that play, by their names in the packs folder; [] for none.\n";
    out += "packs = [";
    for (std::size_t i = 0; i < s.packs.size(); ++i) {
        out += (i == 0 ? "" : ", ") + toml_string(s.packs[i]);
    }
    out += "]\n";
    return out;
}

std::optional<std::string> save_settings_file(const fs::path& file, const Settings& settings) {
    if (auto fault = save_settings(file, settings)) return fault_text(*fault);
    return std::nullopt;
}

std::optional<FileWriteFault> save_settings(const fs::path& file, const Settings& settings) {
    return replace_file_whole(file, settings_toml(settings), ".new");
}

}  // namespace tallowen
