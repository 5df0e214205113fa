// The look the carer can ask for: high contrast (its colours measured from
// the pixels the game draws) and large text (every screen laid out again so
// that no text leaves the screen or the panel it sits on).
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "platform/platform_utils.h"
#include "screens/exit_question.h"
#include "screens/settings_screen.h"
#include "surface_test_util.h"

namespace tallowen {
namespace {

using namespace tallowen::testing;
using test::pixel_at;

// WCAG 2 relative luminance and contrast ratio.
double luminance(Color c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}

double contrast(Color a, Color b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour most pixels of `r` have: what lies under a text drawn there.
Color ground_of(SDL_Surface* s, Rect r) {
    std::map<std::tuple<int, int, int>, int> counts;
    for (int y = std::max(0, r.y); y < std::min(s->h, r.bottom()); ++y) {
        for (int x = std::max(0, r.x); x < std::min(s->w, r.right()); ++x) {
            const Color c = pixel_at(s, x, y);
            ++counts[{c.r, c.g, c.b}];
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    const auto [r0, g0, b0] = most->first;
    return Color{static_cast<std::uint8_t>(r0), static_cast<std::uint8_t>(g0), static_cast<std::uint8_t>(b0)};
}

// The ink of a text in `r`: the pixel that stands out most from its ground
// (a fully covered pixel of an anti-aliased glyph is the text's own colour).
Color ink_of(SDL_Surface* s, Rect r, Color ground) {
    Color best = ground;
    double best_ratio = 1.0;
    for (int y = std::max(0, r.y); y < std::min(s->h, r.bottom()); ++y) {
        for (int x = std::max(0, r.x); x < std::min(s->w, r.right()); ++x) {
            const Color c = pixel_at(s, x, y);
            const double ratio = contrast(c, ground);
            if (ratio > best_ratio) {
                best_ratio = ratio;
                best = c;
            }
        }
    }
    return best;
}

// The longest question of the bank with its four options, and with three.
Trial longest_trial(int options) {
    const Memory* longest = &MEMORIES[0];
    for (const Memory& m : MEMORIES) {
        if (m.q.size() > longest->q.size()) longest = &m;
    }
    std::vector<std::string> texts{std::string(longest->a)};
    for (int i = 0; i + 1 < options; ++i) texts.emplace_back(longest->w[static_cast<std::size_t>(i)]);
    return text_trial(std::string(longest->q), texts, 0);
}

// The option texts of the bank that are widest, with four options.
Trial widest_options_trial() {
    const Memory* widest = &MEMORIES[0];
    for (const Memory& m : MEMORIES) {
        if (m.a.size() > widest->a.size()) widest = &m;
    }
    std::vector<std::string> texts{std::string(widest->a)};
    for (std::string_view w : widest->w) texts.emplace_back(w);
    return text_trial(std::string(widest->q), texts, 0);
}

GameOptions look_options(int width, int height, bool high_contrast, TextSize size, std::vector<Trial> trials) {
    GameOptions options;
    options.width = width;
    options.height = height;
    options.settings.high_contrast = high_contrast;
    options.settings.text_size = size;
    options.settings.confirm_exit = true;
    return scripted(LevelScript{.trials = std::move(trials), .study_screens = {}, .levels = 2}, options);
}

// Saves the frame as NAME.bmp in $TALLOWEN_LOOK_SHOTS when it is set, for a person to look at.
void keep_shot(SDL_Surface* frame, const std::string& name) {
    const char* dir = std::getenv("TALLOWEN_LOOK_SHOTS");
    if (dir == nullptr || *dir == '\0') return;
    std::filesystem::create_directories(dir);
    SDL_SaveBMP(frame, (std::filesystem::path(dir) / (name + ".bmp")).string().c_str());
}

// --- high contrast -----------------------------------------------------------

// One measured pair: what is drawn, and what it stands against.
struct Pair {
    const char* what;
    Color ink;
    Color ground;
    double at_least;  // under high contrast
};

// Plays to each screen of the table and measures its colours as drawn.
std::vector<Pair> measured_pairs(bool high_contrast) {
    std::vector<Pair> pairs;
    auto game = make_game(
        look_options(1440, 900, high_contrast, TextSize::Normal,
                     {longest_trial(4), longest_trial(4), longest_trial(4), longest_trial(4), longest_trial(4)}));
    const std::string mode = high_contrast ? "contrast-on-" : "contrast-off-";
    game->apply(Input::of(InputKind::Confirm));
    frame(*game);
    SDL_Surface* s = game->screen();
    keep_shot(s, mode + "question");
    const std::vector<Rect>& options = game->option_rects();
    const Rect second = options.at(1);
    const Color white = pixel_at(s, second.centerx(), second.y + 8);
    const Color border = pixel_at(s, second.centerx(), second.y);
    pairs.push_back({"option border on the background", border, pixel_at(s, second.centerx(), second.y - 2), 3.0});
    pairs.push_back({"option border on the button", border, white, 3.0});
    const Rect first = options.at(0);
    const FocusStyle ring = focus_style(game->settings());
    pairs.push_back({"focus ring on the background", pixel_at(s, first.centerx(), first.y - ring.padding + 1),
                     pixel_at(s, first.centerx(), first.y - ring.padding - 2), 3.0});
    const Rect bar = game->ui_renderer()->top_bar_area();
    pairs.push_back({"top bar border", pixel_at(s, bar.centerx(), bar.y), pixel_at(s, bar.centerx(), bar.y - 2), 3.0});
    const Rect board = game->board_rect();
    pairs.push_back(
        {"board border", pixel_at(s, board.centerx(), board.y), pixel_at(s, board.centerx(), board.y - 2), 3.0});
    for (const TextCache::Drawn& t : EngineTestAccess::shown_texts(*game)) {
        const Color ground = ground_of(s, t.rect);
        const bool centre_line = t.rect.bottom() <= bar.bottom() && std::abs(t.rect.centerx() - bar.centerx()) < 4;
        pairs.push_back(
            {centre_line ? "top bar centre line" : "a play screen text", ink_of(s, t.rect, ground), ground, 4.5});
    }

    // A wrong answer's message on its toast.
    game->apply(Input::answer(1));
    frame(*game);
    keep_shot(s, mode + "feedback");
    const Rect toast = game->ui_renderer()->feedback_area(game->feedback_text(), game->option_rects());
    const Color toast_fill = pixel_at(s, toast.x + 20, toast.centery());
    pairs.push_back({"wrong-answer message", ink_of(s, toast.inflate(-40, -12), toast_fill), toast_fill, 4.5});
    pairs.push_back({"wrong-answer toast border", pixel_at(s, toast.centerx(), toast.y), toast_fill, 3.0});

    // The level summary's title, lines and hint on its layer.
    EngineTestAccess::set_leftovers(*game, 0, "", {"점수 3 / 5"});
    EngineTestAccess::set_state(*game, GameState::LEVEL_COMPLETE);
    frame(*game);
    keep_shot(s, mode + "level-summary");
    for (const TextCache::Drawn& t : EngineTestAccess::shown_texts(*game)) {
        const Color ground = ground_of(s, t.rect);
        pairs.push_back({"a level summary text", ink_of(s, t.rect, ground), ground, 4.5});
    }
    // The menu's texts, the secondary ones among them.
    EngineTestAccess::set_state(*game, GameState::MENU);
    frame(*game);
    keep_shot(s, mode + "menu");
    for (const TextCache::Drawn& t : EngineTestAccess::shown_texts(*game)) {
        const Color ground = ground_of(s, t.rect);
        pairs.push_back({"a menu text", ink_of(s, t.rect, ground), ground, 4.5});
    }
    // The game summary and the guide.
    for (const GameState state : {GameState::GAME_COMPLETE, GameState::LICENSE}) {
        EngineTestAccess::set_state(*game, state);
        frame(*game);
        keep_shot(s, mode + (state == GameState::LICENSE ? "guide" : "game-summary"));
        for (const TextCache::Drawn& t : EngineTestAccess::shown_texts(*game)) {
            const Color ground = ground_of(s, t.rect);
            pairs.push_back({"a summary or guide text", ink_of(s, t.rect, ground), ground, 4.5});
        }
    }
    return pairs;
}

TEST(HighContrast, EveryBorderAndTextAsDrawnMeetsItsRatio) {
    const std::vector<Pair> pairs = measured_pairs(true);
    ASSERT_GT(pairs.size(), 12u);
    for (const Pair& p : pairs) {
        EXPECT_GE(contrast(p.ink, p.ground), p.at_least)
            << p.what << ": " << ::testing::PrintToString(p.ink) << " on " << ::testing::PrintToString(p.ground);
    }
}

TEST(HighContrast, OffTheGameKeepsItsOwnColours) {
    // The same places measured without the setting: the game's own palette, weak borders and all.
    const std::vector<Pair> pairs = measured_pairs(false);
    const auto find = [&](const char* what) {
        return *std::find_if(pairs.begin(), pairs.end(), [&](const Pair& p) { return std::string(p.what) == what; });
    };
    EXPECT_EQ(find("option border on the background").ink, palette::PANEL_BORDER);
    EXPECT_EQ(find("focus ring on the background").ink, palette::ACCENT);
    // A text's fullest ink comes within a step or two of its colour.
    const auto near = [](Color a, Color b) {
        return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
    };
    EXPECT_TRUE(near(find("top bar centre line").ink, palette::HEADER));
    EXPECT_LT(contrast(find("top bar centre line").ink, palette::WHITE), 4.5);
    EXPECT_TRUE(near(find("wrong-answer message").ink, palette::ERROR));
    EXPECT_LT(contrast(find("wrong-answer message").ink, palette::WHITE), 4.5);
    EXPECT_LT(contrast(find("option border on the background").ink, palette::BACKGROUND), 3.0);
}

TEST(HighContrast, ThePaletteTwinsMapOnlyTheGamesColours) {
    for (const auto& [name, color] : COLORS) {
        EXPECT_EQ(GAME_PALETTE.of(color), color) << name;
    }
    EXPECT_EQ(HIGH_CONTRAST_PALETTE.of(palette::ERROR), HIGH_CONTRAST_PALETTE.ERROR);
    EXPECT_EQ(HIGH_CONTRAST_PALETTE.of(palette::WHITE), palette::WHITE) << "fills stay";
    EXPECT_EQ(HIGH_CONTRAST_PALETTE.of(Color{1, 2, 3}), (Color{1, 2, 3})) << "a colour of no palette is drawn as it is";
}

// --- large text ----------------------------------------------------------------

struct Screen {
    std::string name;
    // The panels the texts of this screen sit on; a text whose centre lies
    // in one must lie wholly inside it.
    std::vector<Rect> panels;
    // Drawn over the rest (the toast): the texts under it are hidden, not cut.
    std::optional<Rect> cover = std::nullopt;
    // Texts of the screen beneath (a question under its dialog), left out.
    std::vector<TextCache::Drawn> beneath = {};
};

// Every text of the frame lies inside the screen and inside the panel its centre is on.
void expect_texts_fit(ChoiceGame& game, const Screen& screen, const std::string& size) {
    const Config& cfg = game.cfg();
    const Rect whole{0, 0, cfg.SCREEN_WIDTH, cfg.SCREEN_HEIGHT};
    std::vector<TextCache::Drawn> texts;
    for (const TextCache::Drawn& t : EngineTestAccess::shown_texts(game)) {
        if (std::find(screen.beneath.begin(), screen.beneath.end(), t) == screen.beneath.end()) texts.push_back(t);
    }
    EXPECT_FALSE(texts.empty()) << screen.name;
    for (const TextCache::Drawn& t : texts) {
        EXPECT_EQ(intersection(t.rect, whole), t.rect)
            << size << " " << screen.name << ": a text leaves the screen at " << ::testing::PrintToString(t.rect);
        for (const Rect& panel : screen.panels) {
            if (panel.contains(t.rect.center())) {
                EXPECT_EQ(intersection(t.rect, panel), t.rect)
                    << size << " " << screen.name << ": a text " << ::testing::PrintToString(t.rect)
                    << " runs out of its panel " << ::testing::PrintToString(panel);
            }
        }
        for (const TextCache::Drawn& other : texts) {
            if (&other == &t) continue;
            if (screen.cover && screen.cover->contains(t.rect.center()) &&
                screen.cover->contains(other.rect.center())) {
                continue;
            }
            EXPECT_TRUE(intersection(t.rect, other.rect).empty())
                << size << " " << screen.name << ": texts overlap at " << ::testing::PrintToString(t.rect) << " and "
                << ::testing::PrintToString(other.rect);
        }
    }
    keep_shot(game.screen(), "large-" + size + "-" + screen.name);
}

std::vector<Rect> play_panels(const ChoiceGame& game) {
    std::vector<Rect> panels{game.ui_renderer()->top_bar_area(), game.board_rect()};
    for (const Rect& r : game.option_rects()) panels.push_back(r);
    return panels;
}

class LargeText : public ::testing::TestWithParam<ScreenSize> {};

TEST_P(LargeText, EveryScreenKeepsEachTextInsideTheScreenAndItsPanel) {
    const ScreenSize at = GetParam();
    const std::string size = std::to_string(at.width) + "x" + std::to_string(at.height);
    for (const int options : {3, 4}) {
        std::vector<Trial> trials(5, options == 4 ? longest_trial(4) : longest_trial(3));
        trials[1] = widest_options_trial();
        GameOptions opts = look_options(at.width, at.height, false, TextSize::Large, trials);
        opts.settings_file = fresh_dir(::testing::UnitTest::GetInstance()->current_test_info()->name()) / "s.toml";
        // The stop button shares the top bar with the larger texts.
        opts.settings.stop_button = options == 4 ? StopButton::On : StopButton::Auto;
        // The settings screen lists packs: a good one and one that cannot play, with its message.
        opts.packs = {PackChoice{.name = "우리 가족.zip",
                                 .title = "우리 가족과 고향 마을에서 있었던 일들",
                                 .description = "국민학교와 서당, 농사일과 마을 모임, 장터와 가게, 버스와 기차 이야기",
                                 .questions = 12,
                                 .problem = {},
                                 .warnings = {}},
                      PackChoice{.name = "고향",
                                 .title = {},
                                 .description = {},
                                 .questions = 0,
                                 .problem = "고향: questions.csv: 3번 문제: 정답이 오답과 같습니다",
                                 .warnings = {}}};
        opts.packs_folder = "/home/돌보미/.local/share/tallowen/packs";
        auto game = make_game(opts);
        ASSERT_TRUE(game->cfg().LARGE_TEXT);
        const std::string n = std::to_string(options);
        if (options == 3) {
            frame(*game);
            expect_texts_fit(*game, {"menu", {}}, size);
            EXPECT_TRUE(
                game->ui_renderer()->menu_guide_line().contains(game->ui_renderer()->menu_guide_line().center()));
        }
        game->apply(Input::of(InputKind::Confirm));
        frame(*game);
        expect_texts_fit(*game, {"question-" + n, play_panels(*game)}, size);
        game->apply(Input::answer(1));
        frame(*game);
        const Rect toast = game->ui_renderer()->feedback_area(game->feedback_text(), game->option_rects());
        expect_texts_fit(*game, {"feedback-" + n, {toast, game->board_rect()}, toast}, size);
        for (const Rect& r : game->option_rects()) {
            EXPECT_TRUE(intersection(toast, r).empty()) << size << ": the toast covers an option";
        }
        EXPECT_TRUE(intersection(toast, game->board_rect()).empty()) << size << ": the toast covers the question";
        // The next question, with the widest options of the bank.
        for (int i = 0; i < 200 && game->state() == GameState::FEEDBACK; ++i) frame(*game);
        frame(*game);
        expect_texts_fit(*game, {"widest-options-" + n, play_panels(*game)}, size);
        const std::vector<TextCache::Drawn> question = EngineTestAccess::shown_texts(*game);
        game->apply(Input::of(InputKind::Back));
        frame(*game);
        const ExitQuestionLayout exit = exit_question_layout(game->cfg());
        expect_texts_fit(*game, {"exit-question-" + n, {exit.panel, exit.stay, exit.leave}, std::nullopt, question},
                         size);
        if (options == 4) continue;
        EngineTestAccess::set_leftovers(*game, 0, "", {"이번 단계 점수 3 / 5", "전체 점수 3 / 5"});
        game->apply(Input::of(InputKind::ExitStay));
        EngineTestAccess::set_state(*game, GameState::LEVEL_COMPLETE);
        frame(*game);
        expect_texts_fit(*game, {"level-summary", {}}, size);
        EngineTestAccess::set_totals(*game, 87, 100);
        EngineTestAccess::set_state(*game, GameState::GAME_COMPLETE);
        frame(*game);
        expect_texts_fit(*game, {"game-summary", {}}, size);
        for (const int offset : {0, game->ui_renderer()->guide_last_offset()}) {
            EngineTestAccess::set_leftovers(*game, offset, "", {});
            EngineTestAccess::set_state(*game, GameState::LICENSE);
            frame(*game);
            expect_texts_fit(*game, {"guide-" + std::to_string(offset), {}}, size);
        }
        EngineTestAccess::set_state(*game, GameState::MENU);
        // The carer holds S.
        game->apply(Input::of(InputKind::Settings));
        for (int i = 0; i < SETTINGS_HOLD_FRAMES && !game->settings_screen_open(); ++i) frame(*game);
        ASSERT_TRUE(game->settings_screen_open());
        const SettingsScreen& settings = *game->settings_screen();
        for (int page = 0; page < settings.page_count(); ++page) {
            frame(*game);
            std::vector<Rect> panels{settings.save_button(), settings.cancel_button(), settings.records_button()};
            for (int row : settings.rows_on_page()) {
                const SettingsScreen::RowLayout l = settings.row_layout(row);
                panels.insert(panels.end(), {l.label, l.value, l.previous, l.next});
            }
            expect_texts_fit(*game, {"settings-" + std::to_string(page + 1), panels}, size);
            game->apply(Input::press(settings.next_page_button().center()));
        }
        // The packs' page, from the packs' row on the last page.
        while (settings.page() != settings.page_of(SettingsScreen::PACKS_ROW)) {
            game->apply(Input::press(settings.next_page_button().center()));
        }
        game->apply(Input::press(settings.row_layout(SettingsScreen::PACKS_ROW).value.center()));
        ASSERT_TRUE(settings.packs_page_open());
        frame(*game);
        std::vector<Rect> pack_panels{settings.packs_previous_button(), settings.packs_back_button(),
                                      settings.packs_next_button()};
        for (int row = 0; row < SettingsScreen::PACK_ROWS_PER_PAGE; ++row) {
            if (settings.pack_item_at(row) >= 0) pack_panels.push_back(settings.pack_row_layout(row).row);
        }
        expect_texts_fit(*game, {"settings-packs", pack_panels}, size);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, LargeText, ::testing::Values(ScreenSize{1100, 740}, ScreenSize{1440, 900}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

TEST(LargeText, EveryFontIsAQuarterLargerAtLeastAndNormalKeepsTheGamesSizes) {
    for (const int height : {740, 810, 900}) {
        const Config base = config_for(1440, height);
        const Config large = with_large_text(base, true);
        EXPECT_GE(large.FONT_SIZE_LARGE * 4, base.FONT_SIZE_LARGE * 5) << height;
        EXPECT_GE(large.FONT_SIZE_MEDIUM * 4, base.FONT_SIZE_MEDIUM * 5) << height;
        EXPECT_GE(large.FONT_SIZE_SMALL * 4, base.FONT_SIZE_SMALL * 5) << height;
        EXPECT_LE(large.FONT_SIZE_SMALL * 4, base.FONT_SIZE_SMALL * 5 + 4) << "no more than rounding up";
        const Config normal = with_large_text(base, false);
        EXPECT_EQ(normal.FONT_SIZE_MEDIUM, base.FONT_SIZE_MEDIUM);
        EXPECT_FALSE(normal.LARGE_TEXT);
    }
}

TEST(LargeText, AGameSwitchedToLargeTextLaysItsNextQuestionOutAgain) {
    auto game = make_game(look_options(1440, 900, false, TextSize::Normal, {longest_trial(4)}));
    const int normal_medium = game->cfg().FONT_SIZE_MEDIUM;
    Settings large;
    large.text_size = TextSize::Large;
    game->apply_settings(large);
    EXPECT_EQ(game->cfg().FONT_SIZE_MEDIUM, (normal_medium * 5 + 3) / 4);
    EXPECT_EQ(TTF_FontHeight(game->ui_renderer()->font_medium()),
              TTF_FontHeight(load_ui_font(game->cfg().FONT_SIZE_MEDIUM).get()))
        << "the fonts are opened again at the new size";
    game->apply(Input::of(InputKind::Confirm));
    frame(*game);
    const Rect bar = game->ui_renderer()->top_bar_area();
    EXPECT_GT(bar.height, 96) << "the bar holds two lines of the larger side font";
    EXPECT_GE(game->board_rect().y, bar.bottom());
    for (const Rect& r : game->option_rects()) {
        EXPECT_GE(r.height, TTF_FontHeight(game->ui_renderer()->font_medium()) + 6) << "a label fits its button";
        EXPECT_LE(r.bottom(), 900);
    }
    expect_texts_fit(*game, {"switched", play_panels(*game)}, "1440x900");
}

}  // namespace
}  // namespace tallowen
