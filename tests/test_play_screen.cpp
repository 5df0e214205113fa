// The play screen as drawn on the frame surface: board, option frames, focus
// ring, study panels and study screens, pictures and the icon cache, and the
// content blocks that the browser build hands to the page instead of text.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/platform_utils.h"
#include "render/icon_cache.h"
#include "render/text_cache.h"
#include "render/text_sink.h"
#include "surface_test_util.h"

namespace tallowen {
namespace {

using namespace tallowen::testing;
using test::count_pixels;
using test::ink_bounds;
using test::pixel_at;

const Color BG = COLORS.at("BACKGROUND");
const Color WHITE = COLORS.at("WHITE");
const Color BORDER = COLORS.at("PANEL_BORDER");
const Color ACCENT = COLORS.at("ACCENT");
const Color SOFT_BLUE = COLORS.at("SOFT_BLUE");

struct Probe {
    int x;
    int y;
    Color color;
};

void expect_probes(SDL_Surface* s, const std::vector<Probe>& probes, const std::string& what) {
    for (const Probe& p : probes) {
        EXPECT_EQ(pixel_at(s, p.x, p.y), p.color) << what << " at (" << p.x << ", " << p.y << ")";
    }
}

Trial trial_with(std::vector<std::string> options, std::string prompt = "옛 물건") {
    return text_trial(std::move(prompt), std::move(options), 0);
}

std::unique_ptr<Game> playing(LevelScript script, int width = 1440, int height = 900, bool web = false) {
    GameOptions o;
    o.width = width;
    o.height = height;
    o.web = web;
    auto game = make_game(scripted(std::move(script), o));
    frame(*game, {key_event(SDLK_SPACE)});
    return game;
}

LevelScript one_question(Trial trial) {
    LevelScript script;
    script.trials = {std::move(trial)};
    return script;
}

// The 4-pixel ring 6 pixels out and the 2-pixel gap inside it, at the middle of
// each side, for a ring that is there (ACCENT) or not (background).
std::vector<Probe> ring_probes(Rect r, bool present) {
    const Color ring = present ? ACCENT : BG;
    const int mx = r.x + r.width / 3;  // off the centre, where the label sits
    const int my = r.centery();
    std::vector<Probe> p;
    for (int d = 1; d <= 2; ++d) {  // the gap
        p.push_back({r.x - d, my, BG});
        p.push_back({r.right() - 1 + d, my, BG});
        p.push_back({mx, r.y - d, BG});
        p.push_back({mx, r.bottom() - 1 + d, BG});
    }
    for (int d = 3; d <= 6; ++d) {  // the ring
        p.push_back({r.x - d, my, ring});
        p.push_back({r.right() - 1 + d, my, ring});
        p.push_back({mx, r.y - d, ring});
        p.push_back({mx, r.bottom() - 1 + d, ring});
    }
    p.push_back({r.x - 7, my, BG});  // nothing beyond
    p.push_back({r.right() + 6, my, BG});
    return p;
}

// The option's own frame: a 3-pixel border inside the rectangle, then white.
std::vector<Probe> frame_probes(Rect r, int border = 3) {
    const int mx = r.x + r.width / 3;
    const int my = r.centery();
    std::vector<Probe> p;
    for (int d = 0; d < border; ++d) {
        p.push_back({r.x + d, my, BORDER});
        p.push_back({r.right() - 1 - d, my, BORDER});
        p.push_back({mx, r.y + d, BORDER});
        p.push_back({mx, r.bottom() - 1 - d, BORDER});
    }
    p.push_back({r.x + border, my, WHITE});
    p.push_back({r.right() - 1 - border, my, WHITE});
    p.push_back({mx, r.y + border, WHITE});
    p.push_back({mx, r.bottom() - 1 - border, WHITE});
    return p;
}

// --- board, options and the focus ring ------------------------------------------

TEST(PlayScreen, BoardHasItsBorderAtTheEdgeAndWhiteInside) {
    auto game = playing(one_question(trial_with({"가", "나", "다"})));
    SDL_Surface* s = game->screen();
    expect_probes(s,
                  {
                      {720, 129, BG},
                      {720, 130, BORDER},
                      {720, 131, BORDER},
                      {720, 132, WHITE},
                      {159, 270, BG},
                      {160, 270, BORDER},
                      {161, 270, BORDER},
                      {162, 270, WHITE},
                      {1280, 270, BG},
                      {1279, 270, BORDER},
                      {1278, 270, BORDER},
                      {1277, 270, WHITE},
                      {720, 410, BG},
                      {720, 409, BORDER},
                      {720, 408, BORDER},
                      {720, 407, WHITE},
                      // rounded corners (radius 24) leave the very corner to the background
                      {160, 130, BG},
                      {1279, 409, BG},
                      {184, 130, BORDER},
                  },
                  "board");
}

struct FocusCase {
    const char* name;
    int width;
    int height;
    int options;
    std::vector<SDL_Keycode> keys;
    int focused;
};

class FocusRing : public ::testing::TestWithParam<FocusCase> {};

TEST_P(FocusRing, RingSurroundsOnlyTheFocusedOptionWithAGap) {
    const FocusCase& c = GetParam();
    std::vector<std::string> labels = {"가", "나", "다", "라"};
    labels.resize(static_cast<std::size_t>(c.options));
    auto game = playing(one_question(trial_with(labels)), c.width, c.height);
    std::vector<SDL_Event> events;
    for (SDL_Keycode k : c.keys) events.push_back(key_event(k));
    frame(*game, events);
    ASSERT_EQ(game->keyboard_focus_index(), c.focused);

    for (std::size_t i = 0; i < game->option_rects().size(); ++i) {
        const Rect r = game->option_rects()[i];
        const bool focused = static_cast<int>(i) == c.focused;
        expect_probes(game->screen(), frame_probes(r), "frame of option " + std::to_string(i));
        // Where two options are closer than the ring's reach, the neighbour's ring
        // probes would land on this option; those are left to the option's own frame.
        std::vector<Probe> probes;
        for (const Probe& p : ring_probes(r, focused)) {
            bool on_other = false;
            for (std::size_t j = 0; j < game->option_rects().size(); ++j) {
                if (j != i && game->option_rects()[j].contains({p.x, p.y})) on_other = true;
            }
            if (!on_other) probes.push_back(p);
        }
        expect_probes(game->screen(), probes, "ring of option " + std::to_string(i));
    }
}

INSTANTIATE_TEST_SUITE_P(
    PlayScreen, FocusRing,
    ::testing::Values(FocusCase{"Large_Start", 1440, 900, 3, {}, 0},
                      FocusCase{"Large_Down", 1440, 900, 3, {SDLK_DOWN}, 1},
                      FocusCase{"Large_DownDown", 1440, 900, 3, {SDLK_DOWN, SDLK_DOWN}, 2},
                      FocusCase{"Large_StopsAtLast", 1440, 900, 3, {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN}, 2},
                      FocusCase{"Large_DownUp", 1440, 900, 3, {SDLK_DOWN, SDLK_UP}, 0},
                      FocusCase{"Large_SidewaysStays", 1440, 900, 3, {SDLK_DOWN, SDLK_LEFT, SDLK_RIGHT}, 1},
                      FocusCase{"Large_Four", 1440, 900, 4, {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN}, 3},
                      FocusCase{"Small_Down", 1100, 740, 3, {SDLK_DOWN}, 1},
                      FocusCase{"Small_FourLast", 1100, 740, 4, {SDLK_DOWN, SDLK_DOWN, SDLK_DOWN}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PlayScreen, FocusRingFollowsTheGridOfTheEngineDefault) {
    LevelScript script = one_question(trial_with({"가", "나", "다", "라"}));
    auto game = make_engine_default_game(scripted(script));
    frame(*game, {key_event(SDLK_SPACE), key_event(SDLK_RIGHT), key_event(SDLK_DOWN)});
    ASSERT_EQ(game->keyboard_focus_index(), 3);
    const Rect focused{732, 586, 548, 126};
    ASSERT_EQ(game->option_rects()[3], focused);
    // The 24-pixel gap between the columns holds the ring's left side.
    expect_probes(
        game->screen(),
        {{725, 649, BG}, {726, 649, ACCENT}, {729, 649, ACCENT}, {730, 649, BG}, {731, 649, BG}, {732, 649, BORDER}},
        "ring");
    expect_probes(game->screen(), {{155, 499, BG}, {700, 431, BG}}, "no ring on option 0");
}

struct LabelCase {
    const char* name;
    bool web;
    bool ink;
};

class TextOnCanvas : public ::testing::TestWithParam<LabelCase> {};

TEST_P(TextOnCanvas, OnlyTheDesktopDrawsPromptAndLabels) {
    const LabelCase& c = GetParam();
    auto game = playing(one_question(trial_with({"빨래를 두드려 펴는 데", "기름", "두레박"})), 1440, 900, c.web);
    EXPECT_EQ(ink_bounds(game->screen(), game->prompt_rect(), WHITE).has_value(), c.ink);
    for (const Rect& r : game->option_rects()) {
        // The white inside, clear of the rounded corners (radius 18).
        EXPECT_EQ(ink_bounds(game->screen(), r.inflate(-40, -10), WHITE).has_value(), c.ink);
    }
}

INSTANTIATE_TEST_SUITE_P(PlayScreen, TextOnCanvas,
                         ::testing::Values(LabelCase{"Desktop", false, true}, LabelCase{"Web", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- content blocks -------------------------------------------------------------------

JsonValue centred_block(Rect r, const std::string& text, int size, int weight) {
    return JsonObject{{"x", r.x},       {"y", r.y},         {"w", r.width},         {"h", r.height},
                      {"text", text},   {"fontSize", size}, {"fontWeight", weight}, {"color", "#38302a"},
                      {"paddingX", 16}, {"paddingY", 10},   {"lineHeight", 1.25}};
}

JsonValue label_block(Rect r, const std::string& text) {
    return JsonObject{{"x", r.x},       {"y", r.y},       {"w", r.width},      {"h", r.height},
                      {"text", text},   {"fontSize", 49}, {"fontWeight", 800}, {"color", "#38302a"},
                      {"paddingX", 14}, {"paddingY", 8},  {"lineHeight", 1.15}};
}

TEST(ContentBlocks, PromptThenOneLabelPerOptionInOrder) {
    auto game = playing(one_question(trial_with({"가마솥", "지게", "키"}, "무엇인가요?")), 1440, 900, true);
    const JsonArray expected = {
        centred_block({188, 158, 1064, 224}, "무엇인가요?", 49, 800),
        label_block({160, 436, 1120, 126}, "가마솥"),
        label_block({160, 586, 1120, 126}, "지게"),
        label_block({160, 736, 1120, 126}, "키"),
    };
    EXPECT_EQ(json_encode(game->content_blocks()), json_encode(expected));

    // Rebuilt in every frame, never added to; still there during the feedback.
    frame(*game);
    EXPECT_EQ(json_encode(game->content_blocks()), json_encode(expected));
    frame(*game, {key_event(SDLK_SPACE)});
    ASSERT_EQ(game->state(), GameState::FEEDBACK);
    EXPECT_EQ(json_encode(game->content_blocks()), json_encode(expected));
    // The summary that follows has no play screen and so no blocks.
    for (int i = 0; i < 100 && game->state() == GameState::FEEDBACK; ++i) frame(*game);
    ASSERT_EQ(game->state(), GameState::LEVEL_COMPLETE);
    EXPECT_TRUE(game->content_blocks().empty());
}

TEST(ContentBlocks, EmptyTextsMakeNoBlock) {
    auto game = playing(one_question(trial_with({"가", "", "다"}, "")), 1440, 900, true);
    const JsonArray expected = {label_block({160, 436, 1120, 126}, "가"), label_block({160, 736, 1120, 126}, "다")};
    EXPECT_EQ(json_encode(game->content_blocks()), json_encode(expected));
}

TEST(ContentBlocks, DesktopNeverMakesBlocks) {
    LevelScript script = one_question(trial_with({"가", "나", "다"}));
    script.trials[0].study_text = "외워 두세요";
    script.study_screens = {StudyScreen{"제목", "", {"하나"}}};
    auto game = playing(script);
    EXPECT_TRUE(game->content_blocks().empty());
    frame(*game, {key_event(SDLK_SPACE)});
    EXPECT_TRUE(game->content_blocks().empty());
    frame(*game, {key_event(SDLK_SPACE)});
    EXPECT_TRUE(game->content_blocks().empty());
    game->text_sink().text({0, 0, 10, 10}, "글", nullptr, TextStyle{});
    EXPECT_TRUE(game->content_blocks().empty());
}

// --- question study ---------------------------------------------------------------

struct StudyPanelCase {
    const char* name;
    int width;
    int height;
    Rect panel;
    Rect hint;
};

class StudyTextPanel : public ::testing::TestWithParam<StudyPanelCase> {};

TEST_P(StudyTextPanel, PanelAndHintUnderTheBoardAndNoOptions) {
    const StudyPanelCase& c = GetParam();
    LevelScript script = one_question(trial_with({"가", "나", "다"}, "물음"));
    script.trials[0].study_text = "외워 두세요";
    const Config cfg = config_for(c.width, c.height);

    {  // browser build: the three texts as blocks
        auto game = playing(script, c.width, c.height, true);
        const JsonArray expected = {
            centred_block(game->prompt_rect(), "물음", cfg.FONT_SIZE_MEDIUM, 800),
            centred_block(c.panel, "외워 두세요", cfg.FONT_SIZE_MEDIUM, 800),
            centred_block(c.hint, "다 보셨으면 화면을 누르거나 스페이스를 누르세요.", cfg.FONT_SIZE_SMALL, 700),
        };
        EXPECT_EQ(json_encode(game->content_blocks()), json_encode(expected));
    }
    {  // desktop: the panel's frame, and neither options nor a focus ring
        auto game = playing(script, c.width, c.height, false);
        SDL_Surface* s = game->screen();
        const int x = c.panel.x + 40;
        expect_probes(s,
                      {{x, c.panel.y - 1, BG},
                       {x, c.panel.y, BORDER},
                       {x, c.panel.y + 1, BORDER},
                       {x, c.panel.y + 2, SOFT_BLUE},
                       {x, c.panel.bottom() - 3, SOFT_BLUE},
                       {x, c.panel.bottom() - 2, BORDER},
                       {x, c.panel.bottom() - 1, BORDER},
                       {x, c.panel.bottom(), BG},
                       {c.panel.x, c.panel.centery(), BORDER},
                       {c.panel.x + 2, c.panel.centery(), SOFT_BLUE},
                       {c.panel.x - 1, c.panel.centery(), BG}},
                      "study-text panel");
        EXPECT_TRUE(ink_bounds(s, c.panel.inflate(-10, -10), SOFT_BLUE).has_value()) << "study text drawn";
        EXPECT_TRUE(ink_bounds(s, c.hint, BG).has_value()) << "hint drawn";
        EXPECT_EQ(count_pixels(s, {0, 0, c.width, c.height}, ACCENT), 0);
        EXPECT_EQ(count_pixels(s, {0, c.hint.y, c.width, c.height - c.hint.y}, BORDER), 0);
        EXPECT_EQ(count_pixels(s, {0, c.panel.bottom(), c.width, c.height - c.panel.bottom()}, WHITE), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PlayScreen, StudyTextPanel,
    ::testing::Values(StudyPanelCase{"Large", 1440, 900, {160, 436, 1120, 107}, {160, 561, 1120, 61}},
                      StudyPanelCase{"Small", 1100, 740, {40, 436, 1020, 88}, {40, 542, 1020, 50}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- top bar lines ---------------------------------------------------------------------

struct TopBarCall {
    Lines left;
    std::optional<std::string> centre;
    std::optional<Lines> right;
};

TopBarCall last_top_bar(ChoiceGame& game) {
    struct Watcher final : ScreenWatcher {
        TopBarCall call;
        bool top_bar(const Lines& l, const std::optional<std::string>& c, const std::optional<Lines>& r) override {
            call = {l, c, r};
            return true;
        }
    } watcher;
    UIRenderer& ui = *game.ui_renderer();
    ui.watch_screens(&watcher, false);
    game.draw();
    ui.watch_screens(nullptr, false);
    return watcher.call;
}

TEST(TopBar, LinesForTheQuestionTheStudyAndTheStudyScreens) {
    LevelScript script;
    script.trials = {trial_with({"가", "나", "다"}), trial_with({"가", "나", "다"})};
    script.trials[1].study_text = "외워 두세요";
    script.study_screens = {StudyScreen{"하나", "", {}}, StudyScreen{"둘", "", {}}};
    auto game = playing(script);

    TopBarCall call = last_top_bar(*game);
    EXPECT_EQ(call.left, Lines{"단계 1"});
    EXPECT_EQ(call.centre, "먼저 외워 두세요.");
    EXPECT_EQ(call.right, Lines{"1 / 2"});

    frame(*game, {key_event(SDLK_SPACE)});
    EXPECT_EQ(last_top_bar(*game).right, Lines{"2 / 2"});

    frame(*game, {key_event(SDLK_SPACE)});
    call = last_top_bar(*game);
    EXPECT_EQ(call.left, (Lines{"단계 1", "문항 1 / 2"}));
    EXPECT_EQ(call.centre, "알맞은 답을 골라 주세요.");
    EXPECT_EQ(call.right, Lines{"점수 0"});

    frame(*game, {key_event(SDLK_SPACE)});  // option 0 is right
    EXPECT_EQ(last_top_bar(*game).right, Lines{"점수 1"});
    for (int i = 0; i < 100 && game->state() == GameState::FEEDBACK; ++i) frame(*game);

    call = last_top_bar(*game);
    EXPECT_EQ(call.left, (Lines{"단계 1", "문항 2 / 2"}));
    EXPECT_EQ(call.centre, "먼저 외워 두세요.");
}

// --- study screens -------------------------------------------------------------------

// Writes a solid-colour PNG outside the source tree and gives the name under which
// load_icon finds it (a path relative to the icons folder). Empty when the icons
// folder is missing, as the relative name then cannot be resolved.
std::string write_icon(const std::string& name, int w, int h, Color color) {
    const std::filesystem::path icons = get_resource_path("assets/icons");
    if (!std::filesystem::is_directory(icons)) return {};
    const std::filesystem::path file = fresh_dir("icons_" + name) / (name + ".png");
    SurfacePtr image = test::make_filled_surface(w, h, color);
    if (IMG_SavePNG(image.get(), file.string().c_str()) != 0) return {};
    return std::filesystem::relative(file, icons).string();
}

#define REQUIRE_ICON(var) \
    if ((var).empty()) GTEST_SKIP() << "no icons folder to reach the test images from"

const Color ICON = {10, 120, 200};

struct FittingCase {
    const char* name;
    int width;
    int height;
    bool title;
    bool icon;
    int lines;
    int step;
    int size;
};

class StudyScreenFitting : public ::testing::TestWithParam<FittingCase> {};

TEST_P(StudyScreenFitting, LinesShareTheRoomLeftOnTheBoard) {
    const FittingCase& c = GetParam();
    const Config cfg = config_for(c.width, c.height);
    const int m = cfg.FONT_SIZE_MEDIUM;
    const int s = cfg.FONT_SIZE_SMALL;
    StudyScreen screen;
    if (c.title) screen.title = "오늘의 물건";
    if (c.icon) {
        screen.image = write_icon(std::string("study_") + c.name, 300, 300, ICON);
        REQUIRE_ICON(screen.image);
    }
    for (int i = 0; i < c.lines; ++i) screen.lines.push_back("줄 " + std::to_string(i + 1));
    LevelScript script = one_question(trial_with({"가", "나", "다"}));
    script.study_screens = {screen};
    auto game = playing(script, c.width, c.height, true);
    ASSERT_TRUE(game->level_study_active());

    const Rect board{game->board_rect().x, 130, game->board_rect().width, c.height - 240};
    const int text_line = static_cast<int>(m * 1.6);
    JsonArray expected;
    int y = board.y + 26;
    if (c.title) {
        expected.push_back(centred_block({board.x + 24, y, board.width - 48, text_line}, "오늘의 물건", m, 800));
        y += text_line + 10;
    }
    if (c.icon) {
        // The picture hangs from the middle of its top edge, fitted into 260 pixels.
        const int left = board.centerx() - 130;
        expect_probes(game->screen(),
                      {{left, y, ICON},
                       {left + 259, y + 259, ICON},
                       {left - 1, y, WHITE},
                       {left + 260, y, WHITE},
                       {board.centerx(), y - 1, WHITE},
                       {board.centerx(), y + 260, WHITE}},
                      "study picture");
        y += 260 + 14;
    }
    for (int i = 0; i < c.lines; ++i) {
        expected.push_back(
            centred_block({board.x + 30, y, board.width - 60, c.step}, "줄 " + std::to_string(i + 1), c.size, 800));
        y += c.step;
    }
    expected.push_back(centred_block({board.x, board.bottom() + 16, board.width, static_cast<int>(s * 1.8)},
                                     "다 보셨으면 화면을 누르거나 스페이스를 누르세요.", s, 700));
    EXPECT_EQ(json_encode(game->content_blocks()), json_encode(expected));
    EXPECT_EQ(count_pixels(game->screen(), {0, 0, c.width, c.height}, ACCENT), 0) << "no focus ring";
}

INSTANTIATE_TEST_SUITE_P(PlayScreen, StudyScreenFitting,
                         ::testing::Values(FittingCase{"TitleSixLines", 1440, 900, true, false, 6, 82, 49},
                                           FittingCase{"TitleSevenLines", 1440, 900, true, false, 7, 75, 50},
                                           FittingCase{"TitleIconFiveLines", 1440, 900, true, true, 5, 51, 34},
                                           FittingCase{"TwelveLines", 1440, 900, false, false, 12, 50, 34},
                                           FittingCase{"TwentyLinesRunOn", 1440, 900, false, false, 20, 42, 34},
                                           FittingCase{"NoLines", 1440, 900, true, false, 0, 82, 49},
                                           FittingCase{"Small_TitleSixLines", 1100, 740, true, false, 6, 64, 42}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StudyScreen, DesktopDrawsTheStudyBoardAndNoRing) {
    StudyScreen screen{"오늘의 물건", "", {"하나", "둘"}};
    LevelScript script = one_question(trial_with({"가", "나", "다"}));
    script.study_screens = {screen};
    auto game = playing(script);
    SDL_Surface* s = game->screen();
    // The study board reaches 110 pixels above the bottom: (160, 130, 1120, 660).
    expect_probes(s,
                  {{400, 129, BG},
                   {400, 130, BORDER},
                   {400, 131, BORDER},
                   {400, 132, WHITE},
                   {400, 787, WHITE},
                   {400, 788, BORDER},
                   {400, 789, BORDER},
                   {400, 790, BG},
                   {160, 460, BORDER},
                   {162, 460, WHITE},
                   {1279, 460, BORDER},
                   {1280, 460, BG}},
                  "study board");
    EXPECT_TRUE(ink_bounds(s, {190, 156, 1060, 78}, WHITE).has_value()) << "title drawn";
    EXPECT_TRUE(ink_bounds(s, {160, 806, 1120, 61}, BG).has_value()) << "hint drawn";
    EXPECT_EQ(count_pixels(s, {0, 0, 1440, 900}, ACCENT), 0);
}

// --- pictures and the icon cache ---------------------------------------------------

struct IconCase {
    const char* name;
    int w;
    int h;
    int max_size;
    int out_w;
    int out_h;
};

class IconScaling : public ::testing::TestWithParam<IconCase> {};

TEST_P(IconScaling, ShrinksToFitAndNeverEnlarges) {
    const IconCase& c = GetParam();
    auto game = make_game();  // the video subsystem for converting images
    const std::string file = write_icon(std::string("scale_") + c.name, c.w, c.h, ICON);
    REQUIRE_ICON(file);
    const std::size_t loads = icon_loads();
    SDL_Surface* icon = load_icon(file, c.max_size);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->w, c.out_w);
    EXPECT_EQ(icon->h, c.out_h);
    EXPECT_EQ(pixel_at(icon, icon->w / 2, icon->h / 2), ICON);
    EXPECT_EQ(icon_loads(), loads + 1);
    // Read once per (file, size): the same image comes back without touching the disk.
    EXPECT_EQ(load_icon(file, c.max_size), icon);
    EXPECT_EQ(icon_loads(), loads + 1);
    std::filesystem::remove(get_resource_path("assets/icons/" + file));
    EXPECT_EQ(load_icon(file, c.max_size), icon);
    // Another size is another entry, read afresh (the file is gone now).
    EXPECT_EQ(load_icon(file, c.max_size + 1), nullptr);
    EXPECT_EQ(icon_loads(), loads + 2);
}

INSTANTIATE_TEST_SUITE_P(
    PlayScreen, IconScaling,
    ::testing::Values(IconCase{"Wide", 1000, 400, 256, 256, 102}, IconCase{"Tall", 400, 1000, 256, 102, 256},
                      IconCase{"Small", 200, 100, 256, 200, 100}, IconCase{"Exact", 256, 256, 256, 256, 256},
                      IconCase{"Square", 300, 300, 260, 260, 260}, IconCase{"Sliver", 1000, 1, 256, 256, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Pictures, MissingQuestionPictureShowsThePromptOnTheDesktopAndIsNeverRetried) {
    Trial trial = trial_with({"가", "나", "다"}, "무엇인가요?");
    trial.image = "no_such_picture_for_the_question.png";
    const std::size_t before = icon_loads();
    {
        auto game = playing(one_question(trial));
        EXPECT_EQ(load_icon(trial.image, 256), nullptr);
        EXPECT_TRUE(ink_bounds(game->screen(), game->prompt_rect(), WHITE).has_value());
        for (int i = 0; i < 5; ++i) frame(*game);
        EXPECT_EQ(icon_loads(), before + 1);
    }
    {
        auto game = playing(one_question(trial), 1440, 900, true);
        frame(*game);
        EXPECT_EQ(icon_loads(), before + 1);
        EXPECT_FALSE(ink_bounds(game->screen(), game->prompt_rect(), WHITE).has_value());
        // A picture question makes no prompt block; the options still have theirs.
        const JsonArray blocks = game->content_blocks();
        ASSERT_EQ(blocks.size(), 3u);
        EXPECT_EQ(blocks[0].find("text")->as_string(), "가");
    }
}

TEST(Pictures, QuestionPictureIsCentredOnTheBoard) {
    Trial trial = trial_with({"가", "나", "다"}, "무엇인가요?");
    trial.image = write_icon("question_picture", 300, 300, ICON);
    REQUIRE_ICON(trial.image);
    auto game = playing(one_question(trial), 1440, 900, true);
    // Fitted into min(300, 280 - 24) = 256 and centred on (720, 270).
    expect_probes(game->screen(),
                  {{592, 142, ICON},
                   {847, 397, ICON},
                   {591, 200, WHITE},
                   {848, 200, WHITE},
                   {700, 141, WHITE},
                   {700, 398, WHITE}},
                  "question picture");
    EXPECT_EQ(game->content_blocks().size(), 3u) << "labels only, no prompt block";
}

TEST(Pictures, PictureTilesHaveAFrameAndNoLabel) {
    Trial trial = trial_with({"가", "나", "다"});
    const std::string tile = write_icon("tile_picture", 200, 200, ICON);
    REQUIRE_ICON(tile);
    trial.option_images = std::vector<std::string>{tile, "no_such_tile_1.png", "no_such_tile_2.png"};
    for (bool web : {false, true}) {
        SCOPED_TRACE(web ? "web" : "desktop");
        auto game = playing(one_question(trial), 1440, 900, web);
        SDL_Surface* s = game->screen();
        for (const Rect& r : game->option_rects()) expect_probes(s, frame_probes(r), "tile frame");
        // Tile 0: fitted into min(1120, 126) - 16 = 110 and centred on (720, 499).
        expect_probes(s, {{665, 444, ICON}, {774, 553, ICON}, {664, 499, WHITE}, {775, 499, WHITE}}, "tile 0");
        // A tile whose picture is missing stays blank: no text takes its place.
        EXPECT_FALSE(ink_bounds(s, game->option_rects()[1].inflate(-40, -8), WHITE).has_value());
        expect_probes(s, ring_probes(game->option_rects()[0], true), "ring on tile 0");
        const JsonArray blocks = game->content_blocks();
        if (web) {
            ASSERT_EQ(blocks.size(), 1u);
            EXPECT_EQ(blocks[0].find("text")->as_string(), "옛 물건");
        } else {
            EXPECT_TRUE(blocks.empty());
        }
    }
}

// --- option labels longer than their buttons --------------------------------------

// A carer's own labels, longer than any of the game's: two lines' worth, more than two
// lines at the label's size, far more, and one without a space to break it at.
const std::vector<std::string> LONG_LABELS = {
    "아궁이에 불을 지펴 가마솥에 밥을 짓고 남은 불씨로 방을 데우던 일",
    "할머니께서 겨울마다 장독대 옆에서 손수 담그시던 동치미와 총각김치, 그리고 봄이면 꺼내 드시던 묵은지",
    "정월 대보름 밤에 온 동네 사람들이 논두렁에 모여 쥐불을 놓고 깡통에 구멍을 뚫어 불을 담아 빙빙 돌리며 한 해의 "
    "복을 빌고 부럼을 깨물던 일, 그리고 다음 날 아침 더위를 팔던 일까지",
    "가나다라마바사아자차카타파하가나다라마바사아자차카타파하가나다라마바사아자차카타파하",
};

struct LabelScreen {
    ScreenSize display;
    TextSize text;
    int options;
};

class LongLabels : public ::testing::TestWithParam<LabelScreen> {};

// Every pixel a label inks lies inside its own button, within its border: drawn once
// with the labels and once with none, the frames differ only there, and in every button.
TEST_P(LongLabels, InkStaysInsideItsOwnButton) {
    const LabelScreen c = GetParam();
    const ScreenSize size = screen_size_for_display(c.display);
    const std::vector<std::string> labels(LONG_LABELS.begin(), LONG_LABELS.begin() + c.options);
    const auto draw = [&](const std::vector<std::string>& options) {
        GameOptions o;
        o.width = size.width;
        o.height = size.height;
        o.settings.text_size = c.text;
        auto game = make_game(scripted(one_question(trial_with(options)), o));
        frame(*game, {key_event(SDLK_SPACE)});
        return game;
    };
    auto labelled = draw(labels);
    auto bare = draw(std::vector<std::string>(labels.size(), std::string()));
    const std::vector<Rect>& rects = labelled->option_rects();
    ASSERT_EQ(rects, bare->option_rects());
    ASSERT_EQ(rects.size(), labels.size());
    SDL_Surface* a = labelled->screen();
    SDL_Surface* b = bare->screen();
    std::vector<int> ink(rects.size(), 0);
    int outside = 0;
    for (int y = 0; y < a->h; ++y) {
        for (int x = 0; x < a->w; ++x) {
            if (pixel_at(a, x, y) == pixel_at(b, x, y)) continue;
            const auto in = std::find_if(rects.begin(), rects.end(), [&](const Rect& r) {
                return r.inflate(-6, -6).contains({x, y});
            });
            if (in == rects.end()) {
                if (++outside <= 3) ADD_FAILURE() << "ink outside every button at (" << x << ", " << y << ")";
                continue;
            }
            ++ink[static_cast<std::size_t>(in - rects.begin())];
        }
    }
    EXPECT_EQ(outside, 0);
    for (std::size_t i = 0; i < ink.size(); ++i) EXPECT_GT(ink[i], 100) << "option " << i + 1 << " shows no label";
    // For a person to look at: the frame as NAME.bmp in $TALLOWEN_LOOK_SHOTS when it is set.
    if (const char* dir = std::getenv("TALLOWEN_LOOK_SHOTS"); dir != nullptr && *dir != '\0') {
        std::filesystem::create_directories(dir);
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string file = name.substr(name.rfind('/') + 1) + "-long-labels.bmp";
        SDL_SaveBMP(a, (std::filesystem::path(dir) / file).string().c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, LongLabels,
    ::testing::Values(LabelScreen{{1024, 768}, TextSize::Normal, 4}, LabelScreen{{1024, 768}, TextSize::Large, 4},
                      LabelScreen{{1440, 900}, TextSize::Normal, 4}, LabelScreen{{1440, 900}, TextSize::Large, 4},
                      LabelScreen{{3840, 2160}, TextSize::Normal, 4}, LabelScreen{{3840, 2160}, TextSize::Large, 4},
                      LabelScreen{{1024, 768}, TextSize::Large, 3}, LabelScreen{{3840, 2160}, TextSize::Normal, 3}),
    [](const auto& info) {
        const LabelScreen& c = info.param;
        return std::to_string(c.display.width) + "x" + std::to_string(c.display.height) +
               (c.text == TextSize::Large ? "Large" : "Normal") + std::to_string(c.options) + "Options";
    });

// How each label is set in the lowest button the game lays out (88 pixels, its label at
// 49): every letter kept as long as two lines hold them, at the label's own size while
// they can, never under three quarters of it, and an ellipsis only at the end.
TEST(LongLabels, TwoLinesFirstThenSmallerThenAnEllipsis) {
    constexpr int kSize = 49;
    const Rect room = label_room(Rect{160, 436, 1120, 88});
    std::map<int, FontPtr> fonts;
    const auto font_at = [&](int size) {
        FontPtr& f = fonts[size];
        if (!f) f = load_ui_font(size);
        return f.get();
    };
    ASSERT_NE(font_at(kSize), nullptr);
    TextCache texts;
    struct Case {
        std::string label;
        bool full_size;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"빨래를 두드려 펴는 데", true, true}, {LONG_LABELS[0], false, true}, {LONG_LABELS[1], false, true},
        {LONG_LABELS[2], false, false},        {LONG_LABELS[3], false, true},
    };
    const auto joined = [](const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& l : lines) out += (out.empty() ? "" : " ") + l;
        return out;
    };
    const auto letters = [](std::string text) {
        std::erase(text, ' ');
        return text;
    };
    for (const Case& c : cases) {
        const LabelFit fit = fit_label(c.label, kSize, font_at, room, texts);
        ASSERT_FALSE(fit.lines.empty()) << c.label;
        EXPECT_LE(fit.lines.size(), 2u) << c.label;
        EXPECT_EQ(fit.font_size == kSize, c.full_size) << c.label << ": " << fit.font_size;
        EXPECT_GE(fit.font_size * 4, kSize * 3) << c.label;
        EXPECT_EQ(fit.shortened, !c.whole) << c.label;
        if (c.whole) {
            // Broken at spaces, or between letters where a word is wider than the button.
            EXPECT_EQ(letters(joined(fit.lines)), letters(c.label));
        } else {
            // Only shortened at the smallest size, and what is shown is the label's beginning.
            EXPECT_EQ(fit.font_size, (kSize * 3 + 3) / 4) << c.label;
            const std::string shown = joined(fit.lines);
            const std::string ellipsis = "\u2026";
            ASSERT_GE(shown.size(), ellipsis.size());
            EXPECT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis) << shown;
            const std::string start = letters(shown.substr(0, shown.size() - ellipsis.size()));
            EXPECT_EQ(letters(c.label).rfind(start, 0), 0u) << shown;
        }
        for (const std::string& line : fit.lines) {
            EXPECT_LE(texts.width(font_at(fit.font_size), line).value_or(INT_MAX), room.width) << line;
        }
    }
}

}  // namespace
}  // namespace tallowen
