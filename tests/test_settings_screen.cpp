// The desktop settings screen: keys, presses, saving, and what it draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "content/care_texts.h"
#include "engine_fixture.h"
#include "platform/platform_utils.h"
#include "render/text_sink.h"
#include "screens/settings_screen.h"
#include "settings/settings_file.h"
#include "surface_test_util.h"

namespace fs = std::filesystem;

namespace tallowen {
namespace {

using test::pixel_at;

Input key(FocusKey k) { return Input::move(k); }
Input press(Point p) { return Input::press(p); }
const Input kActivate = Input::of(InputKind::Confirm);
const Input kBack = Input::of(InputKind::Back);

struct ScreenFixture : ::testing::Test {
    fs::path dir = testing::fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path file = dir / "tallowen" / "settings.toml";
    Config cfg = testing::config_for(1100, 740);

    Settings saved() {
        Settings s;
        std::ostringstream warnings;
        read_settings_file(file, s, warnings);
        EXPECT_EQ(warnings.str(), "");
        return s;
    }
};

TEST_F(ScreenFixture, KeysChangeTheFocusedRowAndSaveWritesTheFile) {
    SettingsScreen screen(cfg, file, Settings{}, "/logs");
    EXPECT_EQ(screen.value_label(0), "1.2초 (기본)");
    screen.handle(key(FocusKey::Left));  // from the default back round to "until a press"
    EXPECT_EQ(screen.value_label(0), "누를 때까지");
    screen.handle(key(FocusKey::Down));
    screen.handle(key(FocusKey::Down));
    screen.handle(kActivate);  // confirm_exit
    EXPECT_EQ(screen.value_label(2), "켜짐");
    EXPECT_FALSE(fs::exists(file)) << "nothing is written before saving";
    for (int i = 2; i < SettingsScreen::ROWS; ++i) screen.handle(key(FocusKey::Down));
    EXPECT_EQ(screen.focus(), SettingsScreen::ROWS);  // the save button
    EXPECT_EQ(screen.handle(kActivate), SettingsScreen::Outcome::Saved);
    Settings expected;
    expected.feedback = FeedbackPacing{true, 0.0};
    expected.confirm_exit = true;
    EXPECT_EQ(saved(), expected);
}

TEST_F(ScreenFixture, TheStopButtonRowStepsThroughItsThreeChoicesBothWays) {
    SettingsScreen screen(cfg, file, Settings{}, "/logs");
    const int row = SettingsScreen::ROWS - 1;
    EXPECT_EQ(SettingsScreen::row_label(row), "그만하기 버튼");
    EXPECT_EQ(screen.value_label(row), "자동 (기본)");
    // On a short screen the last row is on a later page: turn to it.
    while (screen.rows_on_page().back() != row) screen.handle(press(screen.next_page_button().center()));
    const SettingsScreen::RowLayout l = screen.row_layout(row);
    screen.handle(press(l.next.center()));
    EXPECT_EQ(screen.value_label(row), "늘 보이기");
    screen.handle(press(l.value.center()));
    EXPECT_EQ(screen.value_label(row), "숨기기");
    screen.handle(press(l.next.center()));
    EXPECT_EQ(screen.value_label(row), "자동 (기본)") << "round to the first";
    screen.handle(press(l.previous.center()));
    EXPECT_EQ(screen.value_label(row), "숨기기") << "and back";
    EXPECT_EQ(screen.handle(press(screen.save_button().center())), SettingsScreen::Outcome::Saved);
    EXPECT_EQ(saved().stop_button, StopButton::Off);
}

TEST_F(ScreenFixture, RowsThatDoNotFitGoOnPagesTurnedBesideTheTitle) {
    SettingsScreen screen(cfg, file, Settings{}, "/logs");
    ASSERT_GT(screen.page_count(), 1) << "eight rows do not fit 740 pixels at 72 each";
    std::vector<int> seen;
    for (int page = 0; page < screen.page_count(); ++page) {
        EXPECT_EQ(screen.page(), page);
        for (int row : screen.rows_on_page()) {
            seen.push_back(row);
            EXPECT_GE(screen.row_layout(row).row.height, 72) << "a finger's target";
            EXPECT_LT(screen.row_layout(row).row.bottom() + 40, screen.save_button().y);
        }
        screen.handle(press(screen.next_page_button().center()));
    }
    EXPECT_EQ(screen.page(), 0) << "round to the first page";
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(SettingsScreen::ROWS)) << "every row on exactly one page";
    for (int row = 0; row < SettingsScreen::ROWS; ++row) EXPECT_EQ(seen[static_cast<std::size_t>(row)], row);
    // A press where a row of another page would be changes the row shown there.
    const int hidden = SettingsScreen::ROWS - 1;
    screen.handle(press(screen.row_layout(hidden).value.center()));
    EXPECT_EQ(screen.settings().stop_button, StopButton::Auto);
    // The keys reach the page buttons too: up from the first row.
    for (int i = 0; i < SettingsScreen::ROWS && screen.focus() < SettingsScreen::ROWS; ++i) {
        screen.handle(key(FocusKey::Up));
    }
    EXPECT_GE(screen.focus(), SettingsScreen::ROWS + 3);
    screen.handle(kActivate);
    EXPECT_NE(screen.page(), 0);
}

TEST_F(ScreenFixture, PressesStepValuesAndTheButtonsSaveOrCancel) {
    Settings start;
    start.feedback = FeedbackPacing{false, 7.5};  // written by hand: kept among the choices
    start.log_dir = "/kept/logs";
    SettingsScreen screen(cfg, file, start, "/kept/logs");
    const auto row0 = screen.row_layout(0);
    EXPECT_EQ(screen.value_label(0), "7.5초");
    screen.handle(press(row0.next.center()));
    EXPECT_EQ(screen.value_label(0), "10초");
    screen.handle(press(row0.previous.center()));
    screen.handle(press(row0.previous.center()));
    EXPECT_EQ(screen.value_label(0), "5초");
    screen.handle(press(screen.row_layout(1).value.center()));
    EXPECT_TRUE(screen.settings().show_answers);
    EXPECT_EQ(screen.focus(), 1);
    screen.handle(press(Point{2, 2}));  // outside everything: nothing
    EXPECT_EQ(screen.handle(press(screen.cancel_button().center())), SettingsScreen::Outcome::Cancelled);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(screen.handle(press(screen.save_button().center())), SettingsScreen::Outcome::Saved);
    Settings expected = start;
    expected.feedback = FeedbackPacing{false, 5.0};
    expected.show_answers = true;
    EXPECT_EQ(saved(), expected) << "the folder is kept as the file had it";
}

TEST_F(ScreenFixture, EscapeCancelsAndAFailedSaveStaysWithItsReason) {
    SettingsScreen cancelled(cfg, file, Settings{}, "/logs");
    EXPECT_EQ(cancelled.handle(kBack), SettingsScreen::Outcome::Cancelled);

    fs::create_directories(dir / "blocked");
    { std::ofstream(dir / "blocked" / "tallowen") << "a file where the folder goes"; }
    SettingsScreen screen(cfg, dir / "blocked" / "tallowen" / "settings.toml", Settings{}, "/logs");
    EXPECT_EQ(screen.handle(press(screen.save_button().center())), SettingsScreen::Outcome::None);
    EXPECT_NE(screen.save_error(), "");
    screen.handle(press(screen.row_layout(3).value.center()));  // changing a value clears the message
    EXPECT_EQ(screen.save_error(), "");
}

// The carer reads why a save failed: all of it, in Korean, on the screen.
TEST_F(ScreenFixture, AFailedSaveIsToldWholeInKoreanAndWrapped) {
    const fs::path deep = dir / fs::path(u8"돌봄 기록") / std::string(60, 'a') / std::string(60, 'b') / "blocked";
    fs::create_directories(deep.parent_path());
    { std::ofstream(deep) << "a file where the folder goes"; }
    const fs::path target = deep / "tallowen" / "settings.toml";
    FontPtr large = load_ui_font(cfg.FONT_SIZE_LARGE);
    FontPtr medium = load_ui_font(cfg.FONT_SIZE_MEDIUM);
    FontPtr small = load_ui_font(cfg.FONT_SIZE_SMALL);
    TextCache texts;
    SettingsScreen screen(cfg, target, Settings{}, "/logs");
    EXPECT_EQ(screen.handle(press(screen.save_button().center())), SettingsScreen::Outcome::None);
    const std::string error = screen.save_error();
    EXPECT_EQ(error.rfind("설정을 저장하지 못했습니다. 설정 폴더를 만들 수 없습니다: ", 0), 0u) << error;
    const std::u8string shown = (deep / "tallowen").u8string();
    EXPECT_NE(error.find(std::string(shown.begin(), shown.end())), std::string::npos) << "the whole path: " << error;
    EXPECT_NE(error.find("(폴더가 있어야 할 자리에 같은 이름의 파일이 있습니다)"), std::string::npos) << error;
    EXPECT_EQ(error.find("cannot"), std::string::npos) << error;

    const Rect area = screen.message_area();
    const std::vector<std::string> lines = screen.message_lines(error, small.get(), texts);
    EXPECT_GT(lines.size(), 1u) << "too long for one line";
    std::string joined;
    for (const std::string& line : lines) {
        EXPECT_LE(texts.width(small.get(), line).value_or(0), area.width) << line;
        joined += line;
    }
    std::string unspaced = error;
    std::erase(unspaced, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, unspaced) << "nothing left out";
    const int skip = TTF_FontLineSkip(small.get());
    const Rect box = screen.message_box(static_cast<int>(lines.size()), skip);
    EXPECT_GE(box.height, static_cast<int>(lines.size()) * skip) << "room for every line";
    EXPECT_LE(box.bottom(), screen.records_button().y) << "the buttons stay free";
    EXPECT_GE(box.y, screen.row_layout(0).row.y) << "below the title";

    SurfacePtr surface = test::make_filled_surface(1100, 740, COLORS.at("BACKGROUND"));
    const std::unique_ptr<TextSink> sink = make_native_text_sink(surface.get(), &texts);
    screen.draw(DrawContext{.frame = surface.get(),
                            .large = large.get(),
                            .medium = medium.get(),
                            .small = small.get(),
                            .texts = texts,
                            .sink = *sink,
                            .focus = focus_style(false)});
    // Every line is drawn inside the box, none cut at the screen's edges.
    const auto ink = test::ink_bounds(surface.get(), box.inflate(-40, -12), COLORS.at("WHITE"));
    ASSERT_TRUE(ink);
    EXPECT_GT(ink->x, box.x);
    EXPECT_LT(ink->right(), box.right());
    EXPECT_LE(ink->bottom() - ink->y, static_cast<int>(lines.size()) * skip);
    EXPECT_GE(ink->bottom() - ink->y, (static_cast<int>(lines.size()) - 1) * skip) << "all lines drawn";
    EXPECT_EQ(pixel_at(surface.get(), box.centerx(), box.y), COLORS.at("ERROR")) << "the box's border";
}

TEST_F(ScreenFixture, TheRecordsButtonAsksForTheReportAndShowsWhatCameOfIt) {
    SettingsScreen screen(cfg, file, Settings{}, "/logs");
    EXPECT_EQ(screen.handle(press(screen.records_button().center())), SettingsScreen::Outcome::ShowRecords);
    SettingsScreen by_keys(cfg, file, Settings{}, "/logs");
    for (int i = 0; i < SettingsScreen::ROWS; ++i) by_keys.handle(key(FocusKey::Down));
    by_keys.handle(key(FocusKey::Left));
    EXPECT_EQ(by_keys.handle(kActivate), SettingsScreen::Outcome::ShowRecords);
    by_keys.show_message("could not", true);
    EXPECT_EQ(by_keys.message(), "could not");
    by_keys.handle(press(by_keys.row_layout(2).value.center()));
    EXPECT_EQ(by_keys.message(), "") << "a change clears it";
    EXPECT_FALSE(fs::exists(file)) << "the records button saves nothing";
}

TEST_F(ScreenFixture, EveryPartFitsTheSmallestScreenAndTheRingMarksTheFocus) {
    for (const Config& c : {testing::config_for(1100, 740), testing::config_for(1440, 900)}) {
        SettingsScreen screen(c, file, Settings{}, "/logs");
        const auto last = screen.row_layout(SettingsScreen::ROWS - 1);
        EXPECT_LT(last.row.bottom() + 40, screen.save_button().y) << "the folder line sits between";
        EXPECT_LE(screen.save_button().bottom() + 40, c.SCREEN_HEIGHT) << "room for the hint";
        EXPECT_GE(screen.records_button().x, 40);
        EXPECT_LE(screen.cancel_button().right(), c.SCREEN_WIDTH - 40);
        EXPECT_GE(screen.row_layout(0).previous.x, screen.row_layout(0).row.x + 380) << "room for the label";
        EXPECT_GE(last.row.height, 72);
    }

    SurfacePtr surface = test::make_filled_surface(1100, 740, COLORS.at("BACKGROUND"));
    FontPtr large = load_ui_font(cfg.FONT_SIZE_LARGE);
    FontPtr medium = load_ui_font(cfg.FONT_SIZE_MEDIUM);
    FontPtr small = load_ui_font(cfg.FONT_SIZE_SMALL);
    TextCache texts;
    SettingsScreen screen(cfg, file, Settings{}, "/logs");
    screen.handle(key(FocusKey::Down));
    const std::unique_ptr<TextSink> sink = make_native_text_sink(surface.get(), &texts);
    screen.draw(DrawContext{.frame = surface.get(),
                            .large = large.get(),
                            .medium = medium.get(),
                            .small = small.get(),
                            .texts = texts,
                            .sink = *sink,
                            .focus = focus_style(false)});
    const Rect row1 = screen.row_layout(1).row;
    // The ring's outer edge lies 6 pixels out from the focused row, in ACCENT; the first row has none.
    EXPECT_EQ(pixel_at(surface.get(), row1.centerx(), row1.y - 5), COLORS.at("ACCENT"));
    const Rect row0 = screen.row_layout(0).row;
    EXPECT_NE(pixel_at(surface.get(), row0.centerx(), row0.y - 5), COLORS.at("ACCENT"));
    // The label is drawn in the row, left of the stepper, and the value on its button.
    EXPECT_TRUE(
        test::ink_bounds(surface.get(), Rect{row1.x + 20, row1.y + 8, 300, row1.height - 16}, COLORS.at("WHITE")));
    const Rect value = screen.row_layout(1).value;
    EXPECT_TRUE(test::ink_bounds(surface.get(), value.inflate(-20, -20), COLORS.at("WHITE")));
}

// Turns the screen's pages by their button until `row` shows.
void show_page_of(SettingsScreen& screen, int row) {
    for (int i = 0; i < screen.page_count() && screen.page() != screen.page_of(row); ++i) {
        screen.handle(press(screen.next_page_button().center()));
    }
    ASSERT_EQ(screen.page(), screen.page_of(row));
}

// Packs as the desktop finds them: good ones, and one that cannot play.
std::vector<PackChoice> found_packs(int good) {
    std::vector<PackChoice> packs;
    packs.reserve(static_cast<std::size_t>(good) + 1);
    for (int i = 0; i < good; ++i) {
        packs.push_back(PackChoice{.name = "p" + std::to_string(i) + ".zip",
                                   .title = "꾸러미 " + std::to_string(i),
                                   .description = i == 1 ? "장터와 가게 이야기" : "",
                                   .questions = 6,
                                   .problem = {},
                                   .warnings = {}});
    }
    packs.insert(packs.begin(), PackChoice{.name = "bad",
                                           .title = {},
                                           .description = {},
                                           .questions = 0,
                                           .problem = "bad: pack.toml: 3번 문제: 정답이 오답과 같습니다",
                                           .warnings = {}});
    return packs;
}

TEST_F(ScreenFixture, ThePacksPageTurnsPacksOnAndOffAndABadOneTellsWhy) {
    Settings start;
    start.packs = {"gone.zip"};  // named in the file, no longer found: kept as it is
    SettingsScreen screen(cfg, file, start, "/logs", found_packs(2), "/data/packs");
    ASSERT_TRUE(screen.has_packs_row());
    EXPECT_EQ(screen.packs_row_value(), "기본 문제만");
    // The packs' row comes last; Down from the page button reaches it, and Return opens the page.
    show_page_of(screen, SettingsScreen::PACKS_ROW);
    for (int i = 0; i < 12 && screen.focus() != SettingsScreen::PACKS_ROW; ++i) screen.handle(key(FocusKey::Down));
    EXPECT_EQ(screen.focus(), SettingsScreen::PACKS_ROW);
    screen.handle(key(FocusKey::Left));
    EXPECT_FALSE(screen.packs_page_open()) << "Left has nothing to step back to";
    screen.handle(kActivate);
    ASSERT_TRUE(screen.packs_page_open());
    EXPECT_EQ(screen.pack_value(0), std::string(SWITCH_ON) + std::string(DEFAULT_MARK));
    screen.handle(key(FocusKey::Right));  // the built-in questions off
    EXPECT_FALSE(screen.settings().builtin_questions);

    screen.handle(key(FocusKey::Down));  // the bad pack
    EXPECT_EQ(screen.pack_item_at(screen.packs_focus()), 1);
    EXPECT_EQ(screen.message(), "이 꾸러미는 쓸 수 없습니다. bad: pack.toml: 3번 문제: 정답이 오답과 같습니다");
    EXPECT_EQ(screen.pack_detail(1), "pack.toml: 3번 문제: 정답이 오답과 같습니다");
    EXPECT_EQ(screen.pack_detail(2), "문제 6개 · p0.zip") << "no description: the file's name";
    EXPECT_EQ(screen.pack_detail(3), "문제 6개 · 장터와 가게 이야기");
    screen.handle(kActivate);
    EXPECT_EQ(screen.pack_value(1), "쓸 수 없음");
    EXPECT_EQ(screen.settings().packs, std::vector<std::string>{"gone.zip"}) << "a bad pack is never turned on";

    screen.handle(key(FocusKey::Down));
    screen.handle(key(FocusKey::Left));
    screen.handle(press(screen.pack_row_layout(3).value.center()));
    EXPECT_EQ(screen.pack_value(2), SWITCH_ON);
    EXPECT_EQ(screen.pack_value(3), SWITCH_ON);
    EXPECT_EQ(screen.settings().packs, (std::vector<std::string>{"gone.zip", "p0.zip", "p1.zip"}));

    // Escape leaves the page, not the screen; the main page counts the packs that play.
    EXPECT_EQ(screen.handle(kBack), SettingsScreen::Outcome::None);
    EXPECT_FALSE(screen.packs_page_open());
    EXPECT_EQ(screen.packs_row_value(), "2개 켬");
    EXPECT_EQ(screen.value_label(SettingsScreen::PACKS_ROW), "2개 켬");
    EXPECT_EQ(screen.handle(press(screen.save_button().center())), SettingsScreen::Outcome::Saved);
    Settings expected = start;
    expected.feedback = FeedbackPacing{false, default_feedback_seconds(false)};  // written out at its default
    expected.builtin_questions = false;
    expected.packs = {"gone.zip", "p0.zip", "p1.zip"};
    EXPECT_EQ(saved(), expected);
}

TEST_F(ScreenFixture, ManyPacksArePagedAndEmptyRowsTakeNoFocusOrPress) {
    // The built-in row, a bad pack and eight good ones: three pages of four rows, two on the last.
    SettingsScreen screen(cfg, file, Settings{}, "/logs", found_packs(8));
    show_page_of(screen, SettingsScreen::PACKS_ROW);
    screen.handle(press(screen.row_layout(SettingsScreen::PACKS_ROW).row.center()));
    ASSERT_TRUE(screen.packs_page_open());
    EXPECT_EQ(screen.packs_page_count(), 3);
    screen.handle(press(screen.packs_previous_button().center()));
    EXPECT_EQ(screen.packs_page(), 0) << "no page before the first";
    screen.handle(press(screen.packs_next_button().center()));
    screen.handle(press(screen.packs_next_button().center()));
    screen.handle(press(screen.packs_next_button().center()));
    EXPECT_EQ(screen.packs_page(), 2) << "none after the last";
    EXPECT_EQ(screen.pack_item_at(0), 8);
    EXPECT_EQ(screen.pack_item_at(1), 9);
    EXPECT_EQ(screen.pack_item_at(2), -1);
    const Settings before = screen.settings();
    screen.handle(press(screen.pack_row_layout(2).row.center()));
    EXPECT_EQ(screen.settings(), before) << "an empty row does nothing";
    // Up from the buttons never lands on an empty row.
    for (int i = 0; i < 4; ++i) {
        screen.handle(key(FocusKey::Up));
        const int f = screen.packs_focus();
        EXPECT_TRUE(f >= SettingsScreen::PACK_ROWS_PER_PAGE || screen.pack_item_at(f) >= 0) << f;
    }
    EXPECT_EQ(screen.pack_item_at(screen.packs_focus()), 8);
    screen.handle(kActivate);
    EXPECT_EQ(screen.settings().packs, std::vector<std::string>{"p6.zip"});
    screen.handle(press(screen.packs_back_button().center()));
    EXPECT_FALSE(screen.packs_page_open());
}

TEST_F(ScreenFixture, WithPacksListedTheRowsStayAndThePacksRowComesLast) {
    for (const Config& c : {testing::config_for(1100, 740), testing::config_for(1440, 900)}) {
        SettingsScreen plain(c, file, Settings{}, "/logs");
        SettingsScreen screen(c, file, Settings{}, "/logs", found_packs(3), "/data/packs");
        for (int row = 0; row < SettingsScreen::ROWS; ++row) {
            EXPECT_EQ(screen.row_layout(row).row, plain.row_layout(row).row) << "the rows do not move: " << row;
            EXPECT_EQ(screen.page_of(row), plain.page_of(row)) << row;
        }
        EXPECT_GE(screen.page_of(SettingsScreen::PACKS_ROW), screen.page_of(SettingsScreen::ROWS - 1));
        const Rect row = screen.row_layout(SettingsScreen::PACKS_ROW).row;
        EXPECT_LT(row.bottom(), screen.records_button().y) << "above the buttons";
        if (screen.page_of(SettingsScreen::PACKS_ROW) == screen.page_of(SettingsScreen::ROWS - 1)) {
            EXPECT_GT(row.y, screen.row_layout(SettingsScreen::ROWS - 1).row.bottom());
        }
        const Rect page_last = screen.pack_row_layout(SettingsScreen::PACK_ROWS_PER_PAGE - 1).row;
        EXPECT_LT(page_last.bottom() + 40, screen.packs_back_button().y);
        EXPECT_GE(page_last.height, 72);
    }
    // With no pack found yet the row is still there, so the carer learns where packs go.
    SettingsScreen none(cfg, file, Settings{}, "/logs", {}, "/data/packs");
    ASSERT_TRUE(none.has_packs_row());
    show_page_of(none, SettingsScreen::PACKS_ROW);
    none.handle(press(none.row_layout(SettingsScreen::PACKS_ROW).value.center()));
    EXPECT_TRUE(none.packs_page_open());
    EXPECT_EQ(none.packs_page_count(), 1);
    EXPECT_EQ(none.pack_item_at(1), -1);
    SettingsScreen told_none(cfg, file, Settings{}, "/logs");
    EXPECT_FALSE(told_none.has_packs_row()) << "a screen told of no packs";
    EXPECT_EQ(told_none.row_count(), SettingsScreen::ROWS);
}

}  // namespace
}  // namespace tallowen
