// The residents of one machine: their folders and files on disk, whose
// settings win, "who is playing?" by keys and by pointer, each one's session
// rows in their own file, and a shorter game.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "desktop_residents.h"
#include "engine_fixture.h"
#include "screens/settings_screen.h"
#include "screens/who_screen.h"
#include "settings/command_line.h"
#include "settings/residents.h"
#include "settings/settings_file.h"

namespace tallowen {
namespace {

namespace fs = std::filesystem;
using namespace tallowen::testing;

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string slurp(const fs::path& file) { return read_file(file); }

fs::path profile_dir(const fs::path& records, const std::string& id) { return records / "profiles" / id; }

Resident added(const fs::path& records, const std::string& name) {
    auto made = add_resident(records, name);
    EXPECT_TRUE(std::holds_alternative<Resident>(made)) << std::get<std::string>(made);
    return std::get<Resident>(made);
}

// --- on disk -----------------------------------------------------------------

TEST(Residents, NewIdsFollowTheHighestEverGivenAndNeverANameOrAReusedNumber) {
    struct Case {
        const char* what;
        std::vector<std::string> folders;  // made before, under the records folder
        const char* expected;
    };
    const Case cases[] = {
        {"none yet", {}, "1"},
        {"gaps are not filled", {"profiles/1", "profiles/3"}, "4"},
        {"a removed resident's number stays theirs", {"profiles/2", "removed/7"}, "8"},
        {"a second removal counts too", {"removed/9-2"}, "10"},
        {"folders that are no ids are passed over", {"profiles/01", "profiles/abc", "profiles/5x", "removed/x"}, "1"},
    };
    for (const Case& c : cases) {
        const fs::path records = fresh_dir("residents_ids");
        for (const std::string& folder : c.folders) fs::create_directories(records / folder);
        const Resident r = added(records, "박 순자");
        EXPECT_EQ(r.id, c.expected) << c.what;
        EXPECT_EQ(r.folder, profile_dir(records, c.expected)) << c.what;
        EXPECT_TRUE(fs::is_regular_file(r.folder / "profile.toml")) << c.what;
    }
}

TEST(Residents, AddedResidentReadsBackWithNameAndPhotoAndNothingIsLeftOnFailure) {
    const fs::path records = fresh_dir("residents_add");
    const fs::path photo = records / "from_camera.png";
    write(photo, std::string("\x89PNG\r\n\x1a\n", 8) + std::string(32, '\0'));
    auto made = add_resident(records, "  김 \"영희\" \\ 할머니 ", photo);
    ASSERT_TRUE(std::holds_alternative<Resident>(made)) << std::get<std::string>(made);
    std::ostringstream warnings;
    const std::vector<Resident> back = load_residents(records, warnings);
    EXPECT_EQ(warnings.str(), "");
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].name, "김 \"영희\" \\ 할머니");
    ASSERT_TRUE(back[0].photo.has_value());
    EXPECT_EQ(back[0].photo->filename(), "photo.png");
    EXPECT_EQ(slurp(*back[0].photo), slurp(photo));

    // A photo that is no picture makes no resident and leaves no folder behind.
    const fs::path not_photo = records / "notes.txt";
    write(not_photo, "hello");
    auto refused = add_resident(records, "이 철수", not_photo);
    ASSERT_TRUE(std::holds_alternative<std::string>(refused));
    EXPECT_FALSE(fs::exists(profile_dir(records, "2")));
    EXPECT_EQ(load_residents(records, warnings).size(), 1u);
}

TEST(Residents, NamesAreCheckedBeforeAnythingIsMade) {
    struct Case {
        std::string name;
        bool fine;
    };
    const Case cases[] = {
        {"김영희", true},
        {"  최 말순  ", true},
        {std::string(20, 'a'), true},
        {"가나다라마바사아자차카타파하가나다라마바", true},  // 20 letters
        {"가나다라마바사아자차카타파하가나다라마바사", false},
        {"", false},
        {"   ", false},
        {"김\n영희", false},
        {"bad\xff", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(!name_problem(c.name).has_value(), c.fine) << c.name;
    }
    const fs::path records = fresh_dir("residents_names");
    EXPECT_TRUE(std::holds_alternative<std::string>(add_resident(records, "")));
    EXPECT_FALSE(fs::exists(records / "profiles"));
}

TEST(Residents, BadProfileFilesAreToldOnceAndTheResidentPlaysOnOrIsLeftOut) {
    struct Case {
        const char* what;
        std::string text;  // profile.toml; "<none>": no file, "<fifo>": a FIFO in its place
        bool listed;
        bool has_problem;  // plays with the shared settings
        const char* name;
        bool show_answers;  // with the file's show_answers = "on"
        const char* told;   // a part of the one warning line; "" for none
    };
    const std::string big = "name = \"김영희\"\n# " + std::string(PROFILE_FILE_CAP, 'x') + "\n";
    const Case cases[] = {
        {"sound", "name = \"김영희\"\nshow_answers = \"on\"\n", true, false, "김영희", true, ""},
        {"no profile.toml: a half-made folder", "<none>", false, false, "", false, "left out"},
        {"not TOML", "name = \"김영희\nshow_answers = \"on\"\n", true, true, "2번", false, "not valid TOML"},
        {"too large", big, true, true, "2번", false, "KiB"},
        {"a FIFO", "<fifo>", true, true, "2번", false, "not a regular file"},
        {"no name", "show_answers = \"on\"\n", true, false, "2번", true, "name:"},
        {"a name too long", "name = \"" + std::string(30, 'a') + "\"\n", true, false, "2번", false, "name:"},
        {"a bad setting costs that setting", "name = \"김영희\"\nshow_answers = \"maybe\"\n", true, false, "김영희",
         false, "show_answers"},
        {"a photo outside the folder", "name = \"김영희\"\nphoto = \"../x.png\"\n", true, false, "김영희", false,
         "photo"},
        {"a photo that is not there", "name = \"김영희\"\nphoto = \"me.png\"\n", true, false, "김영희", false, "photo"},
    };
    for (const Case& c : cases) {
        const fs::path records = fresh_dir("residents_bad");
        const fs::path file = profile_dir(records, "2") / "profile.toml";
        fs::create_directories(file.parent_path());
        if (c.text == "<fifo>") {
#ifdef _WIN32
            continue;  // Windows has no FIFOs
#else
            ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
#endif
        } else if (c.text != "<none>") {
            write(file, c.text);
        }
        std::ostringstream warnings;
        const std::vector<Resident> residents = load_residents(records, warnings);
        ASSERT_EQ(residents.size(), c.listed ? 1u : 0u) << c.what;
        std::ostringstream more;
        if (c.listed) {
            const Resident& r = residents[0];
            EXPECT_EQ(r.name, c.name) << c.what;
            EXPECT_EQ(!r.problem.empty(), c.has_problem) << c.what;
            EXPECT_FALSE(r.photo.has_value()) << c.what;
            EXPECT_EQ(resident_settings(r, Settings{}, more).show_answers, c.show_answers) << c.what;
        }
        // Each fault is told in one line, at loading or at resolving, never at both.
        std::istringstream told(warnings.str() + more.str());
        int lines = 0;
        for (std::string line; std::getline(told, line);) {
            if (!std::string(c.told).empty() && line.find(c.told) != std::string::npos) ++lines;
            EXPECT_NE(line.find(" warning: "), std::string::npos) << c.what << ": " << line;
        }
        EXPECT_EQ(lines, std::string(c.told).empty() ? 0 : 1) << c.what << ": " << warnings.str() << more.str();
        if (std::string(c.told).empty()) {
            EXPECT_EQ(warnings.str() + more.str(), "") << c.what;
        }
    }
}

TEST(Residents, SettingsResolveResidentThenFileThenDefaultsWithTheCommandLineOverAll) {
    struct Case {
        const char* what;
        const char* file;     // settings.toml's line for feedback_seconds; "" for none
        const char* profile;  // profile.toml's line; "" for none
        const char* option;   // --feedback-seconds; "" for none
        std::optional<int> frames;
    };
    const Case cases[] = {
        {"nothing set: the default", "", "", "", 72},
        {"the file's", "feedback_seconds = 3\n", "", "", 180},
        {"the resident's over the file's", "feedback_seconds = 3\n", "feedback_seconds = 5\n", "", 300},
        {"the resident's over the default", "", "feedback_seconds = \"touch\"\n", "", std::nullopt},
        {"the command line over the resident's", "feedback_seconds = 3\n", "feedback_seconds = 5\n", "2", 120},
    };
    for (const Case& c : cases) {
        const fs::path records = fresh_dir("residents_resolve");
        write(profile_dir(records, "1") / "profile.toml", std::string("name = \"김영희\"\n") + c.profile);
        Settings file_settings;
        std::ostringstream warnings;
        read_settings_text(c.file, records / "settings.toml", file_settings, warnings);
        std::vector<std::string> args = {"tallowen"};
        if (*c.option != '\0') args.insert(args.end(), {"--feedback-seconds", c.option});
        std::vector<const char*> argv;
        argv.reserve(args.size());
        for (const std::string& a : args) argv.push_back(a.c_str());
        const CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data(), records);
        const DesktopResidents residents = load_desktop_residents(records, file_settings, line, warnings);
        EXPECT_EQ(warnings.str(), "") << c.what;
        ASSERT_EQ(residents.choices.size(), 1u) << c.what;
        EXPECT_EQ(residents.choices[0].settings.feedback_frames(false), c.frames) << c.what;
        EXPECT_EQ(residents.choices[0].log_dir, profile_dir(records, "1")) << c.what;
    }
}

TEST(Residents, AResidentsFileNeverMovesTheirSessionsOutOfTheirFolder) {
    const fs::path records = fresh_dir("residents_log_dir");
    write(profile_dir(records, "1") / "profile.toml", "name = \"김영희\"\nlog_dir = \"/tmp/elsewhere\"\n");
    Settings shared;
    shared.log_dir = records;
    std::ostringstream warnings;
    const DesktopResidents residents = load_desktop_residents(records, shared, CommandLine{}, warnings);
    ASSERT_EQ(residents.choices.size(), 1u);
    EXPECT_EQ(residents.choices[0].log_dir, profile_dir(records, "1"));
    EXPECT_EQ(residents.choices[0].settings.log_dir, records);
    EXPECT_NE(warnings.str().find("log_dir"), std::string::npos);
}

TEST(Residents, RenamingKeepsEveryOtherLine) {
    struct Case {
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"name = \"김영희\"\nshow_answers = \"on\"\n", "name = \"이 순자\"\nshow_answers = \"on\"\n"},
        {"# mine\nshow_answers = \"on\"\n", "# mine\nshow_answers = \"on\"\nname = \"이 순자\"\n"},
        {"show_answers = \"on\"\n[later]\nname = \"x\"\n",
         "show_answers = \"on\"\nname = \"이 순자\"\n[later]\nname = \"x\"\n"},
        {"name='old'", "name = \"이 순자\"\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(profile_text_with_name(c.before, "이 순자"), c.after) << c.before;
    }
    const fs::path records = fresh_dir("residents_rename");
    write(profile_dir(records, "1") / "profile.toml", "name = \"김영희\"\nfeedback_seconds = 4\n");
    std::ostringstream warnings;
    std::vector<Resident> residents = load_residents(records, warnings);
    ASSERT_EQ(residents.size(), 1u);
    ASSERT_EQ(rename_resident(residents[0], "이 순자"), std::nullopt);
    residents = load_residents(records, warnings);
    EXPECT_EQ(residents[0].name, "이 순자");
    EXPECT_EQ(resident_settings(residents[0], Settings{}, warnings).feedback_frames(false), 240);
    EXPECT_TRUE(rename_resident(residents[0], "").has_value());
    EXPECT_EQ(warnings.str(), "");
}

TEST(Residents, RemovingMovesOneFolderWholeAndTouchesNoOther) {
    const fs::path records = fresh_dir("residents_remove");
    const Resident one = added(records, "김영희");
    const Resident two = added(records, "이철수");
    write(one.folder / "orvane_56_reminiscence_sessions.csv", "one's rows\r\n");
    write(two.folder / "orvane_56_reminiscence_sessions.csv", "two's rows\r\n");
    write(records / "orvane_56_reminiscence_sessions.csv", "the guest's rows\r\n");
    const std::string two_profile = slurp(two.folder / "profile.toml");

    ASSERT_EQ(remove_resident(records, one), std::nullopt);
    EXPECT_FALSE(fs::exists(one.folder));
    EXPECT_EQ(slurp(records / "removed/1/orvane_56_reminiscence_sessions.csv"), "one's rows\r\n");
    EXPECT_TRUE(fs::exists(records / "removed/1/profile.toml"));
    EXPECT_EQ(slurp(two.folder / "orvane_56_reminiscence_sessions.csv"), "two's rows\r\n");
    EXPECT_EQ(slurp(two.folder / "profile.toml"), two_profile);
    EXPECT_EQ(slurp(records / "orvane_56_reminiscence_sessions.csv"), "the guest's rows\r\n");
    std::ostringstream warnings;
    const std::vector<Resident> left = load_residents(records, warnings);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, "2");
    EXPECT_EQ(added(records, "새 분").id, "3");

    // A copy brought back by hand and removed again: the first removal stays as it was.
    fs::copy(records / "removed/1", one.folder, fs::copy_options::recursive);
    ASSERT_EQ(remove_resident(records, one), std::nullopt);
    EXPECT_TRUE(fs::exists(records / "removed/1-2/profile.toml"));
    EXPECT_TRUE(fs::exists(records / "removed/1/profile.toml"));
    // A folder that is not a resident's is never moved.
    Resident stranger = one;
    stranger.folder = records;
    EXPECT_TRUE(remove_resident(records, stranger).has_value());
    EXPECT_TRUE(fs::exists(records / "orvane_56_reminiscence_sessions.csv"));
}

TEST(Residents, NoResidentsFolderMeansNoResidents) {
    const fs::path records = fresh_dir("residents_none");
    std::ostringstream warnings;
    EXPECT_TRUE(load_desktop_residents(records, Settings{}, CommandLine{}, warnings).choices.empty());
    EXPECT_EQ(warnings.str(), "");
    EXPECT_FALSE(fs::exists(records / "profiles"));
}

TEST(Residents, ProfileOptionNamesAResidentByNumber) {
    struct Case {
        std::vector<std::string> args;
        std::optional<int> exit_status;
        std::optional<std::string> profile;
    };
    const Case cases[] = {
        {{"--profile", "3"}, std::nullopt, "3"},    {{"--profile=12"}, std::nullopt, "12"},
        {{"--profile", "김영희"}, 2, std::nullopt}, {{"--profile", "03"}, 2, std::nullopt},
        {{"--profile", "../1"}, 2, std::nullopt},   {{"--profile"}, 2, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<const char*> argv = {"tallowen"};
        for (const std::string& a : c.args) argv.push_back(a.c_str());
        const CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data(), "/records");
        EXPECT_EQ(line.exit_status, c.exit_status) << c.args.back();
        EXPECT_EQ(line.profile, c.profile) << c.args.back();
    }
    const fs::path records = fresh_dir("residents_profile_option");
    added(records, "김영희");
    std::ostringstream warnings;
    const DesktopResidents residents = load_desktop_residents(records, Settings{}, CommandLine{}, warnings);
    std::ostringstream errors;
    EXPECT_TRUE(profile_choice(residents, "1", records, errors).has_value());
    EXPECT_FALSE(profile_choice(residents, "2", records, errors).has_value());
    EXPECT_NE(errors.str().find("no resident 2"), std::string::npos) << errors.str();
    EXPECT_NE(errors.str().find("residents: 1"), std::string::npos) << errors.str();
}

TEST(Residents, TheCarersCommandsListAddRenameAndRemoveInTurn) {
    struct Step {
        std::vector<std::string> args;
        int status;
        const char* out;  // a part of standard output, or of standard error when it failed
    };
    const fs::path records = fresh_dir("residents_commands");
    const Step steps[] = {
        {{"--residents"}, 0, "No residents yet"},
        {{"--add-resident", "김 영희"}, 0, "Resident 1 added"},
        {{"--add-resident", ""}, 1, "이름을 적어 주세요."},
        {{"--add-resident", "이 철수", "--photo", (records / "none.png").string()}, 1, "사진 파일을 열 수 없어요"},
        {{"--add-resident", "이 철수"}, 0, "Resident 2 added"},
        {{"--rename-resident", "2", "이 철수 할아버지"}, 0, "Resident 2 renamed"},
        {{"--rename-resident", "7", "누구"}, 1, "no resident 7"},
        {{"--remove-resident", "1"}, 0, "nothing was deleted"},
        {{"--remove-resident", "1"}, 1, "no resident 1"},
        {{"--residents"}, 0, "2\t이 철수 할아버지\n"},
    };
    for (const Step& step : steps) {
        std::vector<const char*> argv = {"tallowen"};
        for (const std::string& a : step.args) argv.push_back(a.c_str());
        const CommandLine line = parse_command_line(static_cast<int>(argv.size()), argv.data(), records);
        ASSERT_TRUE(line.resident_command.has_value()) << step.args.front() << line.err;
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(run_resident_command(*line.resident_command, records, out, err), step.status) << step.args.front();
        const std::string said = step.status == 0 ? out.str() : err.str();
        EXPECT_NE(said.find(step.out), std::string::npos) << step.args.front() << ": " << said;
    }
    EXPECT_TRUE(fs::exists(records / "removed/1/profile.toml"));
    const char* photo_alone[] = {"tallowen", "--photo", "x.png"};
    EXPECT_EQ(parse_command_line(3, photo_alone, records).exit_status, 2);
    const char* two_at_once[] = {"tallowen", "--residents", "--remove-resident", "2"};
    EXPECT_EQ(parse_command_line(4, two_at_once, records).exit_status, 2);
}

// --- who is playing ---------------------------------------------------------------

PlayerChoice resident_choice(const fs::path& records, const std::string& id, const std::string& name) {
    PlayerChoice who;
    who.id = id;
    who.name = name;
    who.log_dir = profile_dir(records, id);
    return who;
}

// Answers every question right until the game leaves play.
void play_until_summary(ChoiceGame& game) {
    for (int i = 0; i < 200 && (game.state() == GameState::PLAYING || game.state() == GameState::FEEDBACK); ++i) {
        if (game.state() == GameState::PLAYING) {
            const Rect r = game.option_rects().at(static_cast<std::size_t>(correct_option(game)));
            frame(game, {mouse_event(r.centerx(), r.centery())});
        }
        while (game.state() == GameState::FEEDBACK) frame(game, {key_event(SDLK_SPACE)});
    }
}

// One level played, the next begun and left with Esc: one stopped row, back on the menu.
void play_one_level(ChoiceGame& game) {
    frame(game, {key_event(SDLK_SPACE)});
    ASSERT_EQ(game.state(), GameState::PLAYING);
    play_until_summary(game);
    ASSERT_EQ(game.state(), GameState::LEVEL_COMPLETE);
    frame(game, {key_event(SDLK_SPACE)});
    frame(game, {key_event(SDLK_ESCAPE)});
    ASSERT_EQ(game.state(), GameState::MENU);
}

std::size_t data_rows(const fs::path& file) {
    const std::vector<std::string> rows = csv_rows(file);
    return rows.empty() ? 0 : rows.size() - 1;
}

struct WhoRig {
    fs::path records;
    std::unique_ptr<Game> game;
    fs::path guest_file;
};

WhoRig who_rig(const std::string& name, int residents) {
    WhoRig rig;
    rig.records = fresh_dir(name);
    GameOptions options;
    options.settings.feedback = FeedbackPacing{true, 0.0};
    const std::vector<std::string> names = {"김 영희", "이 철수", "박 순자", "최 말순", "정 옥자",
                                            "강 민수", "조 영자", "윤 정희", "장 복순", "임 금자"};
    for (int i = 0; i < residents; ++i) {
        options.residents.push_back(
            resident_choice(rig.records, std::to_string(i + 1), names[static_cast<std::size_t>(i) % names.size()]));
    }
    rig.game = make_game(options);
    rig.guest_file = rig.game->session_logger()->file_path();
    return rig;
}

TEST(WhoIsPlaying, KeysPickAResidentWhoseRowsGoToTheirOwnFileAlone) {
    WhoRig rig = who_rig("who_keys", 2);
    ChoiceGame& game = *rig.game;
    frame(game);
    ASSERT_TRUE(game.who_screen_open());
    EXPECT_EQ(game.who_screen()->focused(), 2) << "the guest has the focus first";
    frame(game, {key_event(SDLK_LEFT)});
    EXPECT_EQ(game.who_screen()->focused(), 1);
    // Nothing but the choice leaves the screen: Space on the menu's behalf does not start a game.
    frame(game, {key_event(SDLK_SPACE)});
    EXPECT_FALSE(game.who_screen_open());
    EXPECT_EQ(game.state(), GameState::MENU);
    EXPECT_EQ(game.player().id, "2");
    play_one_level(game);
    const fs::path two = profile_dir(rig.records, "2") / "orvane_56_reminiscence_sessions.csv";
    EXPECT_EQ(data_rows(two), 1u);
    EXPECT_FALSE(fs::exists(profile_dir(rig.records, "1")));
    EXPECT_FALSE(fs::exists(rig.guest_file));
    EXPECT_EQ(csv_rows(two).front(), SESSION_CSV_HEADER);
    EXPECT_EQ(read_file(two).find("철수"), std::string::npos);
}

TEST(WhoIsPlaying, APressPicksATileAndEscOnTheMenuAsksAgain) {
    WhoRig rig = who_rig("who_pointer", 2);
    ChoiceGame& game = *rig.game;
    frame(game);
    WhoLayout shown = game.who_screen()->layout();
    ASSERT_EQ(shown.tiles.size(), 3u);
    // A press between the tiles picks nobody.
    const Rect first = shown.tiles[0];
    frame(game, {mouse_event(first.right() + 2, first.centery())});
    EXPECT_TRUE(game.who_screen_open());
    frame(game, {mouse_event(first.centerx(), first.centery())});
    ASSERT_FALSE(game.who_screen_open());
    EXPECT_EQ(game.player().id, "1");
    play_one_level(game);

    frame(game, {key_event(SDLK_ESCAPE)});
    ASSERT_TRUE(game.who_screen_open());
    EXPECT_EQ(game.who_screen()->focused(), 0) << "the one who played last keeps the focus";
    shown = game.who_screen()->layout();
    frame(game, {finger_event(static_cast<float>(shown.tiles[2].centerx()) / static_cast<float>(game.screen()->w),
                              static_cast<float>(shown.tiles[2].centery()) / static_cast<float>(game.screen()->h))});
    ASSERT_FALSE(game.who_screen_open());
    EXPECT_EQ(game.player().id, "");
    play_one_level(game);
    EXPECT_EQ(data_rows(profile_dir(rig.records, "1") / "orvane_56_reminiscence_sessions.csv"), 1u);
    EXPECT_EQ(data_rows(rig.guest_file), 1u);
}

TEST(WhoIsPlaying, TheResidentsNameIsInTheTopBarAndTheGuestsIsNot) {
    std::vector<std::uint32_t> bars[2];
    for (int pick = 0; pick < 2; ++pick) {
        WhoRig rig = who_rig("who_top_bar", 1);
        ChoiceGame& game = *rig.game;
        frame(game);
        frame(game, {key_event(pick == 0 ? SDLK_LEFT : SDLK_RIGHT), key_event(SDLK_SPACE)});
        ASSERT_EQ(game.player().id, pick == 0 ? "1" : "");
        frame(game, {key_event(SDLK_SPACE)});
        ASSERT_EQ(game.state(), GameState::PLAYING);
        const Rect bar = game.ui_renderer()->top_bar_area();
        SDL_Surface* s = game.screen();
        for (int y = bar.y; y < bar.bottom(); ++y) {
            for (int x = bar.centerx(); x < bar.right(); ++x) {
                bars[pick].push_back(static_cast<const std::uint32_t*>(s->pixels)[y * s->pitch / 4 + x]);
            }
        }
    }
    EXPECT_NE(bars[0], bars[1]);
}

TEST(WhoIsPlaying, TilesStayLargeAndEveryOneIsReachedByKeysAtEverySize) {
    struct Case {
        int width;
        int height;
        bool large_text;
        int residents;
    };
    const Case cases[] = {{1024, 768, false, 1}, {1024, 768, true, 9},    {1024, 768, false, 30},
                          {1920, 1080, true, 5}, {3840, 2160, false, 40}, {1280, 1024, true, 60}};
    for (const Case& c : cases) {
        const fs::path records = fresh_dir("who_sizes");
        GameOptions options;
        options.width = c.width;
        options.height = c.height;
        options.settings.text_size = c.large_text ? TextSize::Large : TextSize::Normal;
        for (int i = 0; i < c.residents; ++i) {
            options.residents.push_back(resident_choice(records, std::to_string(i + 1), "어르신 " + std::to_string(i)));
        }
        std::unique_ptr<Game> game = make_game(options);
        frame(*game);
        ASSERT_TRUE(game->who_screen_open());
        const int tiles = c.residents + 1;
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                                 std::to_string(c.residents) + (c.large_text ? " large" : "");
        // From the first tile, Right reaches every one in turn and stops at the last.
        for (int i = 0; i < tiles; ++i) frame(*game, {key_event(SDLK_LEFT), key_event(SDLK_UP)});
        ASSERT_EQ(game->who_screen()->focused(), 0) << what;
        for (int i = 1; i < tiles; ++i) {
            frame(*game, {key_event(SDLK_RIGHT)});
            ASSERT_EQ(game->who_screen()->focused(), i) << what;
            const WhoLayout shown = game->who_screen()->layout();
            const Rect screen{0, 0, c.width, c.height};
            for (const Rect& tile : shown.tiles) {
                EXPECT_GE(tile.height, 126) << what << ": as tall as the largest answer button";
                EXPECT_GE(tile.width, WhoScreen::TILE_MIN_WIDTH) << what;
                EXPECT_TRUE(tile.x >= 0 && tile.y >= 0 && tile.right() <= screen.right() &&
                            tile.bottom() <= screen.bottom())
                    << what;
                EXPECT_FALSE(shown.pages > 1 && (tile.bottom() > shown.previous.y))
                    << what << ": over the page buttons";
            }
            EXPECT_GE(shown.title.y, 0);
        }
        frame(*game, {key_event(SDLK_RIGHT)});
        EXPECT_EQ(game->who_screen()->focused(), tiles - 1) << what;
        frame(*game, {key_event(SDLK_RETURN)});
        EXPECT_EQ(game->player().id, "") << what << ": the last tile is the guest";
    }
}

TEST(WhoIsPlaying, NoResidentsNoQuestionAndAProfileGivenStartsAsThem) {
    WhoRig none = who_rig("who_none", 0);
    frame(*none.game);
    EXPECT_FALSE(none.game->who_screen_open());
    frame(*none.game, {key_event(SDLK_ESCAPE)});
    EXPECT_FALSE(none.game->who_screen_open()) << "Esc on the menu does nothing without residents";
    EXPECT_EQ(none.game->session_logger()->file_path(), none.guest_file);

    const fs::path records = fresh_dir("who_profile_given");
    GameOptions options;
    options.residents = {resident_choice(records, "1", "김 영희"), resident_choice(records, "2", "이 철수")};
    options.residents[1].settings.feedback = FeedbackPacing{true, 0.0};
    options.player = options.residents[1];
    std::unique_ptr<Game> game = make_game(options);
    frame(*game);
    EXPECT_FALSE(game->who_screen_open());
    EXPECT_EQ(game->player().id, "2");
    EXPECT_TRUE(game->settings().feedback_waits_for_press());
    // The same folder, however the platform spells it (Windows: a drive and backslashes);
    // made here, since no session has been written into it yet.
    fs::create_directories(profile_dir(records, "2"));
    std::error_code same_error;
    EXPECT_TRUE(fs::equivalent(game->session_logger()->log_dir(), profile_dir(records, "2"), same_error))
        << game->session_logger()->log_dir() << " " << same_error.message();
}

TEST(WhoIsPlaying, AResidentPickedAfterASaveHasTheirOwnSettingsOverTheSavedFile) {
    const fs::path records = fresh_dir("who_after_save");
    GameOptions options;
    options.settings_file = records / "settings.toml";
    options.residents = {resident_choice(records, "1", "김 영희")};
    // The resident's own file asks for the touch feedback, whatever settings.toml holds.
    options.player_settings = [](const PlayerChoice&, const Settings& file) {
        Settings own = file;
        own.feedback = FeedbackPacing{true, 0.0};
        return own;
    };
    options.residents[0].settings = options.player_settings(options.residents[0], Settings{});
    std::unique_ptr<Game> game = make_game(options);
    frame(*game);
    frame(*game, {key_event(SDLK_RIGHT), key_event(SDLK_SPACE)});  // the guest
    ASSERT_EQ(game->player().id, "");
    // S held on the menu, show_answers turned on, saved.
    frame(*game, {key_event(SDLK_s)});
    for (int i = 1; i < SETTINGS_HOLD_FRAMES; ++i) frame(*game);
    frame(*game, {key_up_event(SDLK_s)});
    ASSERT_TRUE(game->settings_screen_open());
    frame(*game, {key_event(SDLK_DOWN), key_event(SDLK_RIGHT)});
    for (int i = 1; i < SettingsScreen::ROWS; ++i) frame(*game, {key_event(SDLK_DOWN)});
    frame(*game, {key_event(SDLK_RETURN)});
    ASSERT_FALSE(game->settings_screen_open());
    ASSERT_TRUE(game->settings().show_answers);
    EXPECT_FALSE(game->settings().feedback_waits_for_press());

    frame(*game, {key_event(SDLK_ESCAPE)});
    frame(*game, {key_event(SDLK_LEFT), key_event(SDLK_SPACE)});
    ASSERT_EQ(game->player().id, "1");
    EXPECT_TRUE(game->settings().show_answers) << "the file saved a moment ago";
    EXPECT_TRUE(game->settings().feedback_waits_for_press()) << "the resident's own";
    frame(*game, {key_event(SDLK_ESCAPE)});
    frame(*game, {key_event(SDLK_RIGHT), key_event(SDLK_SPACE)});
    EXPECT_TRUE(game->settings().show_answers);
    EXPECT_FALSE(game->settings().feedback_waits_for_press()) << "the guest has the file's settings alone";
}

// --- a shorter game ---------------------------------------------------------------

TEST(GameLevels, AShorterGameIsCompletedAfterItsLastLevel) {
    struct Case {
        int levels;
        const char* text;
    };
    const Case cases[] = {{1, "1"}, {3, "3"}, {20, "20"}};
    for (const Case& c : cases) {
        GameOptions options;
        ASSERT_TRUE(apply_setting_text(options.settings, "game_levels", c.text));
        options.settings.feedback = FeedbackPacing{true, 0.0};
        std::unique_ptr<Game> game = make_game(options);
        game->set_drawing(false);
        frame(*game, {key_event(SDLK_SPACE)});
        int levels_played = 0;
        while (levels_played < 25) {
            play_until_summary(*game);
            ++levels_played;
            if (game->state() != GameState::LEVEL_COMPLETE) break;
            frame(*game, {key_event(SDLK_SPACE)});
        }
        EXPECT_EQ(levels_played, c.levels);
        EXPECT_EQ(game->state(), GameState::GAME_COMPLETE);
        const auto rows = session_rows(*game);
        ASSERT_EQ(rows.size(), 1u) << c.levels;
        EXPECT_EQ(column(rows[0], "status"), "completed");
        EXPECT_EQ(column(rows[0], "correct_actions"), std::to_string(5 * c.levels));
    }
}

TEST(GameLevels, OnlyOneToTwentyLevelsAreTaken) {
    struct Case {
        const char* toml;
        int expected;
        bool warned;
    };
    const Case cases[] = {
        {"game_levels = 5\n", 5, false},  {"game_levels = \"7\"\n", 7, false}, {"game_levels = 0\n", 20, true},
        {"game_levels = 21\n", 20, true}, {"game_levels = 2.5\n", 20, true},   {"game_levels = \"three\"\n", 20, true},
        {"game_levels = -1\n", 20, true},
    };
    for (const Case& c : cases) {
        Settings s;
        std::ostringstream warnings;
        read_settings_text(c.toml, "/x/settings.toml", s, warnings);
        EXPECT_EQ(s.game_levels, c.expected) << c.toml;
        EXPECT_EQ(!warnings.str().empty(), c.warned) << c.toml;
    }
    Settings s;
    s.game_levels = 4;
    Settings back;
    std::ostringstream warnings;
    read_settings_text(settings_toml(s), "/x/settings.toml", back, warnings);
    EXPECT_EQ(back.game_levels, 4);
    const char* argv[] = {"tallowen", "--game-levels", "0"};
    EXPECT_EQ(parse_command_line(3, argv, "/records").exit_status, 2);
}

}  // namespace
}  // namespace tallowen
