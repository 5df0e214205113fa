// The carer's settings: values, the settings file with its warnings, saving,
// and the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform_utils.h"
#include "settings/command_line.h"
#include "settings/settings.h"
#include "settings/settings_file.h"

namespace fs = std::filesystem;

namespace tallowen {
namespace {

// The variable that names where the settings file lives, and setting it.
#ifdef _WIN32
constexpr const char* kConfigHome = "APPDATA";
void set_env(const char* name, const char* value) { _putenv_s(name, value); }
void unset_env(const char* name) { _putenv_s(name, ""); }
#else
constexpr const char* kConfigHome = "XDG_CONFIG_HOME";
void set_env(const char* name, const char* value) { setenv(name, value, 1); }
void unset_env(const char* name) { unsetenv(name); }
#endif

fs::path scratch(const std::string& name) {
    fs::path dir = fs::path(TALLOWEN_TEST_BINARY_DIR) / "settings_scratch" / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Settings, FeedbackSecondsAcceptsOneToThirtyOrTouch) {
    struct Case {
        const char* text;
        std::optional<FeedbackPacing> expected;
    };
    const Case cases[] = {
        {"touch", FeedbackPacing{true, 0.0}},
        {"1", FeedbackPacing{false, 1.0}},
        {"30", FeedbackPacing{false, 30.0}},
        {"7.5", FeedbackPacing{false, 7.5}},
        {" 3 ", FeedbackPacing{false, 3.0}},
        {"0.99", std::nullopt},
        {"30.01", std::nullopt},
        {"-2", std::nullopt},
        {"1e1", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"3s", std::nullopt},
        {"Touch", std::nullopt},
        {"", std::nullopt},
        {".", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_feedback_seconds(c.text), c.expected) << "\"" << c.text << "\"";
    }
}

// The page checks a stored number of seconds with the form the game hands it; a text the
// page keeps must be one the game takes, and the other way round.
TEST(Settings, ThePagesFormOfSecondsAcceptsWhatTheGameParses) {
    const std::regex form(SECONDS_FORM, std::regex::ECMAScript);
    const std::string long_but_whole = std::string(31, '0') + "2";
    const std::string too_long = std::string(32, '0') + "2";
    const struct {
        std::string text;
        bool taken;
    } cases[] = {
        {"2", true},    {"12.5", true},      {"2.", true},           {"3.25", true},    {"02", true},  {"1.5.2", false},
        {".", false},   {"", false},         {"1e1", false},         {"+2", false},     {"-2", false}, {"2s", false},
        {"2,5", false}, {"\xd9\xa3", false}, {long_but_whole, true}, {too_long, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::regex_match(c.text, form), c.taken) << "\"" << c.text << "\"";
        EXPECT_EQ(parse_feedback_seconds(c.text).has_value(), c.taken) << "\"" << c.text << "\"";
    }
}

TEST(Settings, SecondsCountAsRoundedFramesAtSixtyASecond) {
    Settings s;
    EXPECT_EQ(s.feedback_frames(false), 72);  // nothing set: the build's own length
    EXPECT_EQ(s.feedback_frames(true), 60);
    struct Case {
        double seconds;
        int frames;
    };
    for (const Case c : {Case{1.0, 60}, Case{1.2, 72}, Case{2.5, 150}, Case{1.01, 61}, Case{30.0, 1800}}) {
        s.feedback = FeedbackPacing{false, c.seconds};
        EXPECT_EQ(s.feedback_frames(false), c.frames) << c.seconds;
        EXPECT_EQ(s.feedback_frames(true), c.frames) << c.seconds;
    }
    s.feedback = FeedbackPacing{true, 0.0};
    EXPECT_EQ(s.feedback_frames(false), std::nullopt);
    EXPECT_TRUE(s.feedback_waits_for_press());
}

TEST(Settings, SecondsAreWrittenShortAndReadBackTheSame) {
    for (const auto& [seconds, text] : {std::pair{1.2, "1.2"}, {10.0, "10"}, {30.0, "30"}, {7.25, "7.25"}}) {
        EXPECT_EQ(seconds_text(seconds), text);
        EXPECT_EQ(parse_feedback_seconds(text), (FeedbackPacing{false, seconds}));
    }
}

TEST(Settings, PageLinesKeepWhatParsesAndOnlyTheBrowserKeys) {
    const Settings s = settings_from_lines(
        "feedback_seconds=45\nshow_answers=on\nconfirm_exit=maybe\nstrong_focus=on\nfullscreen=on\n"
        "log_dir=/tmp/x\nnonsense\n=on\ncolour=red\nstop_button=off\nhigh_contrast=on\ntext_size=large\n"
        "read_aloud=on\n",
        true);
    Settings expected;
    expected.show_answers = true;
    expected.strong_focus = true;
    expected.stop_button = StopButton::Off;
    expected.high_contrast = true;
    expected.text_size = TextSize::Large;
    EXPECT_EQ(s, expected);
    EXPECT_EQ(settings_from_lines("stop_button=sometimes\n", true).stop_button, StopButton::Auto);
    EXPECT_EQ(settings_from_lines("text_size=huge\n", true).text_size, TextSize::Normal);
    EXPECT_FALSE(settings_from_lines("high_contrast=yes\n", true).high_contrast);
}

// One settings file and what reading it must give.
struct FileCase {
    const char* name;
    const char* text;
    Settings expected;
    // Each warning must name the file, one of these "line: key" pairs, in order.
    std::vector<std::string> warnings;
};

Settings with(void (*change)(Settings&)) {
    Settings s;
    change(s);
    return s;
}

TEST(SettingsFile, EachBadLineWarnsOnceAndKeepsOnlyItsKeyAtTheDefault) {
    const FileCase cases[] = {
        {"complete and valid",
         "feedback_seconds = \"touch\"\nshow_answers = \"on\"\nconfirm_exit = \"on\"\n"
         "strong_focus = \"on\"\nfullscreen = \"on\"\n",
         with([](Settings& s) {
             s.feedback = FeedbackPacing{true, 0.0};
             s.show_answers = s.confirm_exit = s.strong_focus = s.fullscreen = true;
         }),
         {}},
        {"numbers and booleans",
         "feedback_seconds = 3\nshow_answers = true\nconfirm_exit = false\n",
         with([](Settings& s) {
             s.feedback = FeedbackPacing{false, 3.0};
             s.show_answers = true;
         }),
         {}},
        {"value out of range",
         "show_answers = \"on\"\nfeedback_seconds = 45\n",
         with([](Settings& s) { s.show_answers = true; }),
         {":2: feedback_seconds:"}},
        {"word not accepted",
         "show_answers = \"yes\"\nconfirm_exit = \"on\"\n",
         with([](Settings& s) { s.confirm_exit = true; }),
         {":1: show_answers:"}},
        {"unknown key",
         "# carer\ncolour = \"red\"\nstrong_focus = \"on\"\n",
         with([](Settings& s) { s.strong_focus = true; }),
         {":2: unknown key \"colour\""}},
        {"a line that is not TOML",
         "show_answers = on\nstrong_focus = \"on\"\nfullscreen = \"on\"\n",
         with([](Settings& s) { s.strong_focus = s.fullscreen = true; }),
         {":1: show_answers:"}},
        {"two bad lines, told in the file's order",
         "show_answers = 1\nfeedback_seconds = \"soon\"\nconfirm_exit = \"on\"\n",
         with([](Settings& s) { s.confirm_exit = true; }),
         {":1: show_answers:", ":2: feedback_seconds:"}},
        {"a table", "[extra]\nx = 1\n", Settings{}, {":1: unknown key \"extra\""}},
        {"the stop button's three words and a switch's booleans",
         "stop_button = \"on\"\n",
         with([](Settings& s) { s.stop_button = StopButton::On; }),
         {}},
        {"the stop button off as a boolean",
         "stop_button = false\n",
         with([](Settings& s) { s.stop_button = StopButton::Off; }),
         {}},
        {"the stop button with a word it does not take",
         "stop_button = \"sometimes\"\nconfirm_exit = \"on\"\n",
         with([](Settings& s) { s.confirm_exit = true; }),
         {":1: stop_button:"}},
        {"the same key twice",
         "show_answers = \"on\"\nshow_answers = \"off\"\n",
         with([](Settings& s) { s.show_answers = true; }),
         {":2: show_answers:"}},
        {"packs and the built-in questions",
         "builtin_questions = \"off\"\npacks = [\"예시 꾸러미\", \"가족.zip\", \"예시 꾸러미\"]\n",
         with([](Settings& s) {
             s.builtin_questions = false;
             s.packs = {"예시 꾸러미", "가족.zip"};
         }),
         {}},
        {"packs not a list",
         "packs = \"가족.zip\"\nfullscreen = \"on\"\n",
         with([](Settings& s) { s.fullscreen = true; }),
         {":1: packs:"}},
        {"a pack named by a path",
         "packs = [\"../가족.zip\"]\nbuiltin_questions = \"maybe\"\n",
         Settings{},
         {":1: packs:", ":2: builtin_questions:"}},
    };
    const fs::path file = "/home/carer/.config/tallowen/settings.toml";
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        std::ostringstream warnings;
        read_settings_text(c.text, file, s, warnings);
        EXPECT_EQ(s, c.expected);
        std::vector<std::string> lines;
        std::istringstream in(warnings.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), c.warnings.size()) << warnings.str();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_NE(lines[i].find(file.string() + c.warnings[i]), std::string::npos) << lines[i];
        }
    }
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

// Each deep text stands between two good lines; it costs its own line and
// never reaches the parser's recursion (a stack overflow before).
TEST(SettingsFile, DeepNestingIsToldAndNeverParsed) {
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"a dotted key 200,000 deep", repeated("a.", 200000) + "a = 1"},
        {"arrays 100,000 deep", "x = " + repeated("[", 100000) + repeated("]", 100000)},
        {"inline tables 50,000 deep", "x = " + repeated("{a=", 50000) + "1" + repeated("}", 50000)},
        {"a table header 100,000 deep", "[" + repeated("t.", 100000) + "t]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = "show_answers = \"on\"\n" + c.text + "\nstrong_focus = \"on\"\n";
        Settings s;
        std::ostringstream warnings;
        read_settings_text(text, "/x/settings.toml", s, warnings);
        EXPECT_TRUE(s.show_answers && s.strong_focus) << "the good lines still count";
        const std::string said = warnings.str();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said.substr(0, 300);
        EXPECT_NE(said.find("/x/settings.toml:2: "), std::string::npos) << said.substr(0, 300);
        EXPECT_LT(said.size(), 400u) << "the line is not echoed whole";
    }
}

TEST(SettingsFile, ManyBadLinesAreToldAFewAndCounted) {
    const struct {
        const char* name;
        std::string text;
        std::size_t problems;
    } cases[] = {
        {"20,000 lines that are not TOML", repeated("show_answers = on\n", 20000), 20000},
        {"20,000 unknown keys",
         [] {
             std::string text;
             for (int i = 0; i < 20000; ++i) text += "key" + std::to_string(i) + " = 1\n";
             return text;
         }(),
         20000},
        {"random bytes",
         [] {
             std::string text;
             unsigned state = 12345;
             for (int i = 0; i < 60000; ++i) {
                 state = state * 1103515245u + 12345u;
                 text += static_cast<char>((state >> 16) & 0xFF);
             }
             return text;
         }(),
         0},
        {"six bad lines", repeated("fullscreen = maybe\n", 6), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        std::ostringstream warnings;
        read_settings_text(c.text + "\nconfirm_exit = \"on\"\n", "/x/settings.toml", s, warnings);
        EXPECT_TRUE(s.confirm_exit) << "a good last line still counts";
        std::vector<std::string> lines;
        std::istringstream in(warnings.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_EQ(lines.size(), SETTINGS_WARNINGS_SHOWN + 1) << warnings.str().substr(0, 2000);
        for (std::size_t i = 0; i < SETTINGS_WARNINGS_SHOWN; ++i) {
            EXPECT_EQ(lines[i].rfind("tallowen: warning: /x/settings.toml:", 0), 0u) << lines[i];
        }
        if (c.problems > 0) {
            EXPECT_EQ(lines.back(),
                      "tallowen: warning: /x/settings.toml: " + std::to_string(c.problems - SETTINGS_WARNINGS_SHOWN) +
                          (c.problems - SETTINGS_WARNINGS_SHOWN == 1 ? " more problem" : " more problems") +
                          " not shown; each such line keeps its key at the default");
        } else {
            EXPECT_NE(lines.back().find(" more problems not shown"), std::string::npos) << lines.back();
        }
    }
}

TEST(SettingsFile, ControlCharactersFromTheFileArePrintedEscaped) {
    Settings s;
    std::ostringstream warnings;
    read_settings_text(
        "\"\x1b]0;owned\x07\x1b[2J\" = 1\nshow_answers = \"\xc2\x9b"
        "31m\"\nfullscreen = \"\xff\"\n",
        "/x/settings.toml", s, warnings);
    const std::string said = warnings.str();
    for (char c : said) {
        const auto u = static_cast<unsigned char>(c);
        EXPECT_TRUE(c == '\n' || (u >= 0x20 && u != 0x7F)) << "a raw control byte " << int(u) << " in: " << said;
    }
    EXPECT_EQ(said.find("\xc2\x9b"), std::string::npos) << "no raw C1 control either";
    EXPECT_NE(said.find("\\x1B]0;owned\\x07\\x1B[2J"), std::string::npos) << said;
    EXPECT_NE(said.find("\\u009B31m"), std::string::npos) << said;
}

TEST(SettingsFile, ABadValueSaysWhatTheKeyAccepts) {
    Settings s;
    std::ostringstream warnings;
    read_settings_text("feedback_seconds = 0.5\n", "/x/settings.toml", s, warnings);
    EXPECT_NE(warnings.str().find("from 1 to 30, or touch"), std::string::npos) << warnings.str();
    EXPECT_NE(warnings.str().find("keeps its default (1.2)"), std::string::npos) << warnings.str();
}

TEST(SettingsFile, LogDirIsTakenBesideTheFileWhenRelative) {
    Settings s;
    std::ostringstream warnings;
    read_settings_text("log_dir = 'records'\n", "/srv/kiosk/tallowen/settings.toml", s, warnings);
    EXPECT_EQ(s.log_dir, fs::path("/srv/kiosk/tallowen/records"));
    read_settings_text("log_dir = \"/var/lib/records\"\n", "/srv/kiosk/tallowen/settings.toml", s, warnings);
    EXPECT_EQ(s.log_dir, fs::path("/var/lib/records"));
    EXPECT_EQ(warnings.str(), "");
}

TEST(SettingsFile, MissingIsSilentAndUnreadableWarnsOnce) {
    const fs::path dir = scratch("unreadable");
    Settings s;
    std::ostringstream warnings;
    read_settings_file(dir / "settings.toml", s, warnings);
    EXPECT_EQ(warnings.str(), "");
    EXPECT_EQ(s, Settings{});

    fs::create_directories(dir / "settings.toml");  // a folder where the file should be
    read_settings_file(dir / "settings.toml", s, warnings);
    EXPECT_EQ(s, Settings{});
    const std::string text = warnings.str();
    EXPECT_NE(text.find((dir / "settings.toml").string()), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
}

TEST(SettingsFile, SavingWritesACompleteFileThatReadsBackTheSame) {
    const fs::path dir = scratch("save");
    const fs::path file = dir / "tallowen" / "settings.toml";
    Settings chosen;
    chosen.feedback = FeedbackPacing{false, 7.5};
    chosen.show_answers = true;
    chosen.fullscreen = true;
    chosen.log_dir = dir / "it's records";
    ASSERT_EQ(save_settings_file(file, chosen), std::nullopt);
    const std::string text = slurp(file);
    EXPECT_EQ(text.rfind("# ", 0), 0u) << "the file opens with its comment header";
    for (std::string_view key : SETTING_KEYS) {
        EXPECT_NE(text.find(std::string(key) + " = "), std::string::npos) << key;
    }
    Settings back;
    std::ostringstream warnings;
    read_settings_file(file, back, warnings);
    EXPECT_EQ(warnings.str(), "");
    EXPECT_EQ(back, chosen);

    // The defaults written out read back as the defaults, and no temporary file stays.
    ASSERT_EQ(save_settings_file(file, Settings{}), std::nullopt);
    Settings defaults;
    read_settings_file(file, defaults, warnings);
    EXPECT_EQ(warnings.str(), "");
    EXPECT_EQ(defaults.feedback_frames(false), 72);
    EXPECT_FALSE(defaults.show_answers || defaults.confirm_exit || defaults.strong_focus || defaults.fullscreen);
    EXPECT_EQ(defaults.log_dir, std::nullopt);
    EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST(SettingsFile, EveryValueReadFromAFileIsSavedSoThatItReadsBackEqual) {
    // Lines as a carer or a program may write them; each is read, saved by
    // the game and read again.
    const char* const lines[] = {
        R"(log_dir = "/srv/records/line\nbreak")",
        R"(log_dir = "/srv/records/carriage\rreturn")",
        R"(log_dir = "/srv/records/tab\there")",
        R"(log_dir = "/srv/records/bell\u0007and\u001b[31mescape")",
        R"(log_dir = "/srv/records/delete\u007F")",
        R"(log_dir = "/srv/records/back\bspace\fform")",
        R"(log_dir = "/srv/records/it's")",
        R"(log_dir = "/srv/records/it's \"quoted\"\\and\\backslashed")",
        R"(log_dir = 'C:\Users\할머니\기록')",
        R"(log_dir = "/srv/기록/é")",
        R"(feedback_seconds = 7.25)",
        R"(feedback_seconds = "touch")",
        R"(confirm_exit = true)",
        R"(packs = ["it's", "할머니 \"사진\""])",
        R"(builtin_questions = "off")",
        R"(stop_button = "off")",
        R"(stop_button = "on")",
        R"(read_aloud = "on")",
        R"(speech_rate = 0.9)",
        R"(speech_rate = 1.15)",
    };
    const fs::path dir = scratch("round_trip");
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        const fs::path file = dir / "settings.toml";
        { std::ofstream(file, std::ios::binary) << line << "\n"; }
        Settings first;
        std::ostringstream warnings;
        read_settings_file(file, first, warnings);
        ASSERT_EQ(warnings.str(), "") << "the line itself is valid";
        ASSERT_NE(first, Settings{});
        ASSERT_EQ(save_settings_file(file, first), std::nullopt);
        Settings again;
        read_settings_file(file, again, warnings);
        EXPECT_EQ(warnings.str(), "") << slurp(file);
        // Saved, a key at its default is written out with the default's value.
        if (!first.feedback) first.feedback = FeedbackPacing{false, default_feedback_seconds(false)};
        EXPECT_EQ(again, first) << slurp(file);
    }
}

TEST(SettingsFile, AFailedSaveLeavesTheOldFileAlone) {
    const fs::path dir = scratch("failed_save");
    const fs::path file = dir / "settings.toml";
    { std::ofstream(file, std::ios::binary) << "show_answers = \"on\"\n"; }
    fs::create_directories(dir / "settings.toml.new");  // the temporary file cannot be made
    const auto error = save_settings_file(file, Settings{});
    ASSERT_NE(error, std::nullopt);
    EXPECT_EQ(slurp(file), "show_answers = \"on\"\n");

    const auto blocked = save_settings_file(file / "below_a_file" / "settings.toml", Settings{});
    EXPECT_NE(blocked, std::nullopt);
}

CommandLine parse(std::vector<const char*> args) {
    args.insert(args.begin(), "tallowen");
    return parse_command_line(static_cast<int>(args.size()), args.data(), "/data/session_logs");
}

TEST(CommandLine, BadOptionsEndWithStatusTwoNamingTheOptionAndTheUsage) {
    struct Case {
        std::vector<const char*> args;
        const char* named;
        const char* accepts;
    };
    const Case cases[] = {
        {{"--show-answers", "maybe"}, "--show-answers", "on or off"},
        {{"--confirm-exit=ON"}, "--confirm-exit", "on or off"},
        {{"--feedback-seconds", "45"}, "--feedback-seconds", "from 1 to 30, or touch"},
        {{"--feedback-seconds"}, "--feedback-seconds", ""},
        {{"--fullscreen", "on", "--bogus"}, "--bogus", ""},
        {{"--stop-button", "always"}, "--stop-button", "auto, on or off"},
        {{"stray"}, "stray", ""},
    };
    for (const Case& c : cases) {
        const CommandLine cl = parse(c.args);
        SCOPED_TRACE(c.named);
        EXPECT_EQ(cl.exit_status, 2);
        EXPECT_EQ(cl.out, "");
        const std::string first_line = cl.err.substr(0, cl.err.find('\n'));
        EXPECT_NE(first_line.find(c.named), std::string::npos) << first_line;
        EXPECT_NE(first_line.find(c.accepts), std::string::npos) << first_line;
        EXPECT_NE(cl.err.find("Usage: tallowen"), std::string::npos);
    }
}

TEST(CommandLine, AnOnOffOptionAloneIsASwitchThatMeansOn) {
    using Overrides = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::vector<const char*> args;
        Overrides overrides;
        bool settings = false;
        bool report = false;
    };
    const Case cases[] = {
        {.args = {"--fullscreen"}, .overrides = {{"fullscreen", "on"}}},
        {.args = {"--fullscreen", "off"}, .overrides = {{"fullscreen", "off"}}},
        {.args = {"--fullscreen=off"}, .overrides = {{"fullscreen", "off"}}},
        {.args = {"--fullscreen", "on"}, .overrides = {{"fullscreen", "on"}}},
        {.args = {"--show-answers", "--confirm-exit", "--strong-focus"},
         .overrides = {{"show_answers", "on"}, {"confirm_exit", "on"}, {"strong_focus", "on"}}},
        {.args = {"--fullscreen", "--settings"}, .overrides = {{"fullscreen", "on"}}, .settings = true},
        {.args = {"--fullscreen", "--feedback-seconds", "5"},
         .overrides = {{"feedback_seconds", "5"}, {"fullscreen", "on"}}},
        // A switch before --report leaves the report's file to the report.
        {.args = {"--show-answers", "--report", "a.csv"}, .overrides = {{"show_answers", "on"}}, .report = true},
        {.args = {"--report", "--fullscreen"}, .overrides = {{"fullscreen", "on"}}, .report = true},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const char* a : c.args) line += std::string(a) + " ";
        SCOPED_TRACE(line);
        const CommandLine cl = parse(c.args);
        ASSERT_EQ(cl.exit_status, std::nullopt) << cl.err;
        EXPECT_EQ(cl.overrides, c.overrides);
        EXPECT_EQ(cl.open_settings, c.settings);
        EXPECT_EQ(cl.report.has_value(), c.report);
    }
    EXPECT_TRUE(parse({"--fullscreen"}).apply(Settings{}).fullscreen);
    Settings full_screen;
    full_screen.fullscreen = true;
    EXPECT_FALSE(parse({"--fullscreen", "off"}).apply(full_screen).fullscreen);

    // A word that is neither on nor off after a switch is a bad value, not
    // a stray argument; an empty value is not "on" either.
    for (const std::vector<const char*>& args :
         {std::vector<const char*>{"--fullscreen", "yes"}, std::vector<const char*>{"--fullscreen="},
          std::vector<const char*>{"--strong-focus", "stray"}}) {
        const CommandLine cl = parse(args);
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(cl.exit_status, 2);
        const std::string first_line = cl.err.substr(0, cl.err.find('\n'));
        EXPECT_NE(first_line.find(std::string(args[0]).substr(0, std::string(args[0]).find('='))), std::string::npos)
            << first_line;
        EXPECT_NE(first_line.find("on or off"), std::string::npos) << first_line;
    }
    // --log-dir and --feedback-seconds are no switches: each still needs its value.
    EXPECT_EQ(parse({"--log-dir"}).exit_status, 2);
}

TEST(CommandLine, HelpListsEveryOptionWithItsDefault) {
    const CommandLine cl = parse({"--help"});
    EXPECT_EQ(cl.exit_status, 0);
    EXPECT_EQ(cl.err, "");
    const std::pair<const char*, const char*> expected[] = {
        {"--feedback-seconds", "(default: 1.2)"}, {"--show-answers", "(default: off)"},
        {"--confirm-exit", "(default: off)"},     {"--strong-focus", "(default: off)"},
        {"--fullscreen", "(default: off)"},       {"--log-dir", "(default: /data/session_logs)"},
        {"--stop-button", "(default: auto)"},
    };
    for (const auto& [option, shown] : expected) {
        const std::size_t at = cl.out.find(option);
        ASSERT_NE(at, std::string::npos) << option;
        const std::size_t end = cl.out.find(')', at);
        EXPECT_NE(cl.out.substr(at, end + 1 - at).find(shown), std::string::npos) << option;
    }
    EXPECT_NE(cl.out.find("--settings"), std::string::npos);
    EXPECT_NE(cl.out.find("--version"), std::string::npos);
    EXPECT_NE(cl.out.find("--fullscreen [on|off]"), std::string::npos) << "a switch's value is optional";
    EXPECT_NE(cl.out.find("--log-dir DIR"), std::string::npos) << "a folder is not optional";
    EXPECT_NE(cl.out.find("given alone means on"), std::string::npos);
    const CommandLine version = parse({"--version"});
    EXPECT_EQ(version.exit_status, 0);
    EXPECT_EQ(version.out.rfind("tallowen ", 0), 0u);
}

TEST(CommandLine, ReportTakesAnOptionalFileAndNoOpenNeedsIt) {
    const CommandLine plain = parse({"--report"});
    ASSERT_EQ(plain.exit_status, std::nullopt) << plain.err;
    ASSERT_TRUE(plain.report.has_value());
    EXPECT_EQ(plain.report->input, std::nullopt);
    EXPECT_TRUE(plain.report->open);

    const CommandLine named = parse({"--report", "기록.csv", "--no-open"});
    ASSERT_TRUE(named.report.has_value()) << named.err;
    EXPECT_EQ(named.report->input, fs::path(u8"기록.csv"));
    EXPECT_FALSE(named.report->open);

    EXPECT_FALSE(parse({"--show-answers", "on"}).report.has_value());
    const CommandLine alone = parse({"--no-open"});
    EXPECT_EQ(alone.exit_status, 2);
    EXPECT_NE(alone.err.find("--no-open"), std::string::npos);
}

TEST(CommandLine, ReportOutputNamesThePageAndNeedsReport) {
    const CommandLine placed = parse({"--report", "a.csv", "--output", "보고서.html"});
    ASSERT_TRUE(placed.report.has_value()) << placed.err;
    EXPECT_EQ(placed.report->output, fs::path(u8"보고서.html"));
    EXPECT_EQ(parse({"--report"}).report->output, std::nullopt);
    const CommandLine alone = parse({"--output", "x.html"});
    EXPECT_EQ(alone.exit_status, 2);
    EXPECT_NE(alone.err.find("--output"), std::string::npos);
}

TEST(CommandLine, OptionsOverrideTheFileForTheRun) {
#ifdef _WIN32
    // The settings folder is the one Windows names; the test's file stands
    // in for any there was, which comes back afterwards.
    const fs::path dir = user_config_dir().value().parent_path();
    const fs::path real = dir / "tallowen" / "settings.toml";
    const fs::path kept = dir / "tallowen" / "settings.toml.kept-by-test";
    const bool had_folder = fs::exists(dir / "tallowen");
    fs::create_directories(dir / "tallowen");
    const bool had = fs::exists(real);
    if (had) fs::rename(real, kept);
#else
    const fs::path dir = fs::absolute(scratch("override"));
    fs::create_directories(dir / "tallowen");
#endif
    { std::ofstream(dir / "tallowen" / "settings.toml") << "show_answers = \"on\"\nconfirm_exit = \"on\"\n"; }
    const char* old = std::getenv(kConfigHome);
    const std::string saved = old != nullptr ? old : "";
    set_env(kConfigHome, dir.string().c_str());
    std::vector<const char*> args = {"tallowen",  "--show-answers", "off",        "--feedback-seconds", "touch",
                                     "--log-dir", "rel/logs",       "--settings", "--stop-button",      "on"};
    std::ostringstream warnings;
    const StartPlan plan = plan_start(static_cast<int>(args.size()), args.data(), "/d", warnings);
    if (old != nullptr) {
        set_env(kConfigHome, saved.c_str());
    } else {
        unset_env(kConfigHome);
    }
#ifdef _WIN32
    fs::remove(real);
    if (had) fs::rename(kept, real);
    if (!had_folder) fs::remove_all(dir / "tallowen");
#endif
    EXPECT_EQ(warnings.str(), "");
    ASSERT_EQ(plan.settings_file, dir / "tallowen" / "settings.toml");
    EXPECT_TRUE(plan.file_settings.show_answers);
    EXPECT_FALSE(plan.settings.show_answers);
    EXPECT_TRUE(plan.settings.confirm_exit);
    EXPECT_TRUE(plan.settings.feedback_waits_for_press());
    EXPECT_EQ(plan.settings.log_dir, (fs::current_path() / "rel/logs").lexically_normal());
    EXPECT_TRUE(plan.command_line.open_settings);
    EXPECT_EQ(plan.file_settings.stop_button, StopButton::Auto);
    EXPECT_EQ(plan.settings.stop_button, StopButton::On);
}

#ifdef _WIN32
TEST(SettingsFile, LivesInTheRoamingFolderWindowsNames) {
    const fs::path before = settings_file_path().value();
    EXPECT_EQ(before.filename(), "settings.toml");
    EXPECT_EQ(before.parent_path().filename(), "tallowen");
    const char* old = std::getenv("APPDATA");
    const std::string saved = old != nullptr ? old : "";
    set_env("APPDATA", "C:\\elsewhere");
    EXPECT_EQ(settings_file_path(), before) << "a changed variable moves nothing";
    set_env("APPDATA", saved.c_str());
}
#endif

#ifndef _WIN32  // the XDG rules
TEST(SettingsFile, LivesUnderTheConfigHome) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old != nullptr ? old : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(settings_file_path(), fs::path("/cfg/tallowen/settings.toml"));
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // not absolute: ignored
    const char* home = std::getenv("HOME");
    if (home != nullptr && fs::path(home).is_absolute()) {
        EXPECT_EQ(settings_file_path(), fs::path(home) / ".config/tallowen/settings.toml");
    }
    if (old != nullptr) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
}
#endif

}  // namespace
}  // namespace tallowen
