#include "senior_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "surface_test_util.h"

namespace tallowen {
namespace {

using test::count_pixels;
using test::ink_bounds;
using test::ink_row_runs;
using test::make_filled_surface;
using test::pixel_at;

const auto* const kTtf = ::testing::AddGlobalTestEnvironment(new test::TtfEnvironment);

constexpr Color kBackground{240, 236, 228};
constexpr Color kFill{255, 255, 255};
constexpr Color kBorder{180, 170, 160};
constexpr Color kInk{0, 0, 0};

// ---- Rounded rectangles ------------------------------------------------------

TEST(RoundedRect, PanelBorderLiesInsideTheRectWithExactEdges) {
    SurfacePtr screen = make_filled_surface(1440, 900, kBackground);
    ASSERT_TRUE(screen);
    draw_panel(screen.get(), {160, 130, 1120, 280}, kFill, kBorder);
    struct Probe {
        int x, y;
        Color want;
    };
    const std::vector<Probe> probes{
        // middle row, left and right edges
        {159, 270, kBackground},
        {160, 270, kBorder},
        {161, 270, kBorder},
        {162, 270, kFill},
        {1277, 270, kFill},
        {1278, 270, kBorder},
        {1279, 270, kBorder},
        {1280, 270, kBackground},
        // middle column, top and bottom edges
        {720, 129, kBackground},
        {720, 130, kBorder},
        {720, 131, kBorder},
        {720, 132, kFill},
        {720, 407, kFill},
        {720, 408, kBorder},
        {720, 409, kBorder},
        {720, 410, kBackground},
        // top-left corner, circle centre (180, 150), radius 20 outside and 18 inside
        {160, 130, kBackground},
        {160, 145, kBackground},
        {160, 146, kBorder},
        {165, 135, kBackground},
        {166, 136, kBorder},
        {167, 137, kFill},
        // the other corners, mirrored
        {1274, 135, kBackground},
        {1273, 136, kBorder},
        {1272, 137, kFill},
        {165, 404, kBackground},
        {166, 403, kBorder},
        {167, 402, kFill},
        {1274, 404, kBackground},
        {1273, 403, kBorder},
        {1272, 402, kFill},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(pixel_at(screen.get(), p.x, p.y), p.want) << "at (" << p.x << ", " << p.y << ")";
    }
    EXPECT_EQ(count_pixels(screen.get(), {0, 0, 1440, 130}, kBackground), 1440 * 130);
}

// Drawing the same shape mirrored must give the mirrored picture: any
// off-by-one on the right or bottom side shows up here.
TEST(RoundedRect, ShapesAreSymmetricForOddAndEvenSizes) {
    struct Case {
        int width, height, radius, border;
    };
    const std::vector<Case> cases{
        {101, 61, 20, 2}, {100, 60, 20, 2}, {41, 41, 100, 3}, {40, 21, 18, 4}, {9, 7, 3, 1},
    };
    for (const Case& c : cases) {
        const int margin = 5;
        const int w = c.width + 2 * margin;
        const int h = c.height + 2 * margin;
        SurfacePtr screen = make_filled_surface(w, h, kBackground);
        ASSERT_TRUE(screen);
        draw_panel(screen.get(), {margin, margin, c.width, c.height}, kFill, kBorder, c.radius, c.border);
        int mismatches = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Color here = pixel_at(screen.get(), x, y);
                mismatches += here == pixel_at(screen.get(), w - 1 - x, y) ? 0 : 1;
                mismatches += here == pixel_at(screen.get(), x, h - 1 - y) ? 0 : 1;
            }
        }
        EXPECT_EQ(mismatches, 0) << c.width << "x" << c.height << " r" << c.radius;
        // Shape drawn at all, corners cut unless the radius is 0.
        EXPECT_EQ(pixel_at(screen.get(), w / 2, h / 2), c.border * 2 >= c.height ? kBorder : kFill);
        EXPECT_EQ(pixel_at(screen.get(), margin, margin), kBackground);
    }
}

TEST(RoundedRect, RadiusIsClippedToHalfTheSmallerSide) {
    const Rect rect{4, 4, 40, 20};
    SurfacePtr clipped = make_filled_surface(48, 28, kBackground);
    SurfacePtr half = make_filled_surface(48, 28, kBackground);
    ASSERT_TRUE(clipped && half);
    fill_rounded_rect(clipped.get(), rect, 500, kFill);
    fill_rounded_rect(half.get(), rect, 10, kFill);
    int differences = 0;
    for (int y = 0; y < 28; ++y) {
        for (int x = 0; x < 48; ++x) {
            differences += pixel_at(clipped.get(), x, y) == pixel_at(half.get(), x, y) ? 0 : 1;
        }
    }
    EXPECT_EQ(differences, 0);
    // A stadium: the straight middle rows reach both ends.
    EXPECT_EQ(pixel_at(half.get(), 4, 13), kFill);
    EXPECT_EQ(pixel_at(half.get(), 43, 14), kFill);
    EXPECT_EQ(pixel_at(half.get(), 4, 4), kBackground);
}

TEST(RoundedRect, ZeroRadiusFillsTheWholeRectAndAThickOutlineFillsTheShape) {
    SurfacePtr screen = make_filled_surface(50, 50, kBackground);
    ASSERT_TRUE(screen);
    fill_rounded_rect(screen.get(), {10, 10, 30, 20}, 0, kFill);
    EXPECT_EQ(count_pixels(screen.get(), {0, 0, 50, 50}, kFill), 30 * 20);
    EXPECT_EQ(ink_bounds(screen.get(), {0, 0, 50, 50}, kBackground), (Rect{10, 10, 30, 20}));

    SurfacePtr filled = make_filled_surface(50, 50, kBackground);
    SurfacePtr outlined = make_filled_surface(50, 50, kBackground);
    ASSERT_TRUE(filled && outlined);
    fill_rounded_rect(filled.get(), {5, 5, 30, 12}, 5, kBorder);
    outline_rounded_rect(outlined.get(), {5, 5, 30, 12}, 5, 6, kBorder);
    EXPECT_EQ(count_pixels(outlined.get(), {0, 0, 50, 50}, kBorder),
              count_pixels(filled.get(), {0, 0, 50, 50}, kBorder));
    EXPECT_EQ(pixel_at(outlined.get(), 20, 10), kBorder);
}

TEST(RoundedRect, DrawingStaysInsideTheSurfaceClip) {
    SurfacePtr screen = make_filled_surface(40, 40, kBackground);
    ASSERT_TRUE(screen);
    const SDL_Rect clip{10, 10, 20, 20};
    SDL_SetClipRect(screen.get(), &clip);
    // Far larger than the surface and partly at negative coordinates.
    draw_panel(screen.get(), {-100, -100, 300, 300}, kFill, kBorder);
    blend_fill(screen.get(), {-5, -5, 100, 100}, kInk, 128);
    SDL_SetClipRect(screen.get(), nullptr);
    // Inside the clip: the panel's fill darkened by half, (255 * 127 + 127) / 255 = 127.
    EXPECT_EQ(count_pixels(screen.get(), {0, 0, 40, 40}, kBackground), 40 * 40 - 20 * 20);
    EXPECT_EQ(pixel_at(screen.get(), 10, 10), (Color{127, 127, 127}));
    EXPECT_EQ(pixel_at(screen.get(), 29, 29), (Color{127, 127, 127}));
}

// ---- Blending ----------------------------------------------------------------

TEST(BlendFill, RoundsEachChannelToNearest) {
    struct Case {
        Color src, dst;
        std::uint8_t alpha;
        Color want;
    };
    const std::vector<Case> cases{
        {{255, 255, 255}, {0, 0, 0}, 215, {215, 215, 215}},
        {{255, 255, 255}, {10, 20, 30}, 215, {217, 218, 220}},  // 216.57, 218.14, 219.71
        {{255, 255, 255}, {10, 20, 30}, 225, {226, 227, 229}},  // 226.18, 227.35, 228.53
        {{0, 0, 0}, {255, 1, 200}, 128, {127, 0, 100}},         // 127, 0.498, 99.6
        {{100, 0, 255}, {200, 255, 0}, 128, {150, 127, 128}},   // 149.8, 127, 128
        {{255, 0, 0}, {0, 255, 255}, 1, {1, 254, 254}},
        {{12, 34, 56}, {90, 80, 70}, 0, {90, 80, 70}},
        {{12, 34, 56}, {90, 80, 70}, 255, {12, 34, 56}},
    };
    // The window surface may come with or without an alpha channel and in
    // either byte order; the odd width leaves pixels outside groups of four.
    const std::vector<Uint32> formats{SDL_PIXELFORMAT_ARGB8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ABGR8888};
    for (Uint32 format : formats) {
        for (const Case& c : cases) {
            SurfacePtr screen(SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, format));
            ASSERT_TRUE(screen);
            test::fill_surface(screen.get(), c.dst);
            blend_fill(screen.get(), {2, 2, 5, 4}, c.src, c.alpha);
            const std::string where = SDL_GetPixelFormatName(format);
            EXPECT_EQ(pixel_at(screen.get(), 2, 2), c.want) << where;
            EXPECT_EQ(pixel_at(screen.get(), 6, 5), c.want) << where;
            EXPECT_EQ(count_pixels(screen.get(), {0, 0, 8, 8}, c.want), c.want == c.dst ? 64 : 20) << where;
            EXPECT_EQ(test::alpha_at(screen.get(), 3, 3), 255) << where;
        }
    }
}

TEST(BlendFill, OtherPixelFormatsBlendApproximately) {
    SurfacePtr screen(SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 16, SDL_PIXELFORMAT_RGB565));
    ASSERT_TRUE(screen);
    test::fill_surface(screen.get(), {0, 0, 0});
    blend_fill(screen.get(), {0, 0, 2, 4}, {255, 255, 255}, 215);
    const Color c = pixel_at(screen.get(), 1, 1);
    EXPECT_NEAR(c.r, 215, 8);
    EXPECT_NEAR(c.g, 215, 8);
    EXPECT_EQ(pixel_at(screen.get(), 2, 1), (Color{0, 0, 0}));
}

// ---- Grid ----------------------------------------------------------------------

TEST(GridRects, CellsFillTheAreaRowByRow) {
    struct Case {
        const char* name;
        Rect area;
        int count, columns;
        std::optional<int> item_height;
        int gap;
        std::vector<Rect> want;
    };
    const std::vector<Case> cases{
        {"three in two columns",
         {0, 0, 400, 300},
         3,
         2,
         std::nullopt,
         16,
         {{0, 0, 192, 142}, {208, 0, 192, 142}, {0, 158, 192, 142}}},
        {"given item height, offset area",
         {10, 20, 300, 1000},
         3,
         1,
         50,
         10,
         {{10, 20, 300, 50}, {10, 80, 300, 50}, {10, 140, 300, 50}}},
        {"widths truncate",
         {0, 0, 100, 100},
         3,
         3,
         std::nullopt,
         5,
         {{0, 0, 30, 100}, {35, 0, 30, 100}, {70, 0, 30, 100}}},
        {"fewer items than columns keep one row", {0, 0, 90, 60}, 1, 3, std::nullopt, 0, {{0, 0, 30, 60}}},
        {"gaps wider than the area truncate toward zero",
         {0, 0, 10, 10},
         2,
         3,
         std::nullopt,
         16,
         {{0, 0, -7, 10}, {9, 0, -7, 10}}},
        {"nothing to lay out", {0, 0, 400, 300}, 0, 2, std::nullopt, 16, {}},
        {"negative count", {0, 0, 400, 300}, -2, 2, std::nullopt, 16, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get_grid_rects(c.area, c.count, c.columns, c.item_height, c.gap), c.want) << c.name;
    }
}

TEST(GridRects, FiveInTwoColumnsMakeThreeRows) {
    const std::vector<Rect> rects = get_grid_rects({0, 0, 200, 332}, 5, 2);
    ASSERT_EQ(rects.size(), 5U);
    EXPECT_EQ(rects[4], (Rect{0, 232, 92, 100}));
    EXPECT_EQ(rects[3], (Rect{108, 116, 92, 100}));
}

TEST(GridRects, RejectsFewerThanOneColumn) {
    EXPECT_THROW(get_grid_rects({0, 0, 100, 100}, 3, 0), std::invalid_argument);
    EXPECT_THROW(get_grid_rects({0, 0, 100, 100}, 0, -1), std::invalid_argument);
}

// ---- Text ------------------------------------------------------------------------

class TextTest : public ::testing::Test {
protected:
    void SetUp() override {
        font_ = test::open_test_font(32);
        if (!font_) {
            GTEST_SKIP() << "no Hangul TrueType font installed";
        }
    }

    TTF_Font* font() { return font_.get(); }
    int width_of(const std::string& text) { return text_size(font(), text).x; }

    // Where the ink of `text` sits inside its own rendered image.
    Rect ink_in_image(const std::string& text) {
        SurfacePtr image = render_text(font(), text, kInk);
        SurfacePtr canvas = make_filled_surface(image->w, image->h, kBackground);
        blit_image(canvas.get(), image.get(), {0, 0});
        return ink_bounds(canvas.get(), {0, 0, image->w, image->h}, kBackground).value();
    }

private:
    FontPtr font_;
};

using WrapText = TextTest;
using Lines = std::vector<std::string>;

TEST_F(WrapText, BlankTextGivesOneEmptyLine) {
    for (const char* text : {"", " ", "  \t\r\n  ", "\v\f"}) {
        EXPECT_EQ(wrap_text(text, font(), 500), Lines{""}) << '"' << text << '"';
    }
}

TEST_F(WrapText, RunsOfWhiteSpaceWrapLikeOneSpace) {
    const int width = width_of("할머니 댁");
    const Lines want{"할머니 댁", "다듬잇돌"};
    for (const char* text : {"할머니 댁 다듬잇돌", "  할머니   댁\t다듬잇돌  ", "할머니\n댁\r\n다듬잇돌",
                             "\t할머니 \n\n 댁    다듬잇돌\n"}) {
        EXPECT_EQ(wrap_text(text, font(), width), want) << text;
    }
}

TEST_F(WrapText, CandidateExactlyMaxWidthStaysOnTheLine) {
    const int width = width_of("동지 팥죽");
    EXPECT_EQ(wrap_text("동지 팥죽", font(), width), (Lines{"동지 팥죽"}));
    EXPECT_EQ(wrap_text("동지 팥죽", font(), width - 1), (Lines{"동지", "팥죽"}));
}

TEST_F(WrapText, TheWholeCandidateIsMeasured) {
    // Kerning and rounding make a joined line narrower ("LT" before a word) or
    // wider ("Va To") than the sum of its parts; only the whole width decides.
    int told_apart = 0;
    for (const Lines& words : {Lines{"LT", "할머니"}, Lines{"Va", "To"}}) {
        const std::string joined = words[0] + " " + words[1];
        const int whole = width_of(joined);
        if (whole == width_of(words[0]) + width_of(" ") + width_of(words[1])) {
            continue;
        }
        ++told_apart;
        EXPECT_EQ(wrap_text(joined, font(), whole), Lines{joined});
        EXPECT_EQ(wrap_text(joined, font(), whole - 1), words);
    }
    if (told_apart == 0) {
        GTEST_SKIP() << "this font measures these lines the same either way";
    }
}

TEST_F(WrapText, AWordWiderThanTheLineStandsAloneUnbroken) {
    EXPECT_EQ(wrap_text("빨래방망이", font(), 10), (Lines{"빨래방망이"}));
    EXPECT_EQ(wrap_text("옛 빨래방망이 소리", font(), 10), (Lines{"옛", "빨래방망이", "소리"}));
    EXPECT_EQ(wrap_text("옛 빨래방망이 소리", font(), 0), (Lines{"옛", "빨래방망이", "소리"}));
}

// Greedy wrapping of a real question: every line that holds several words
// fits, no line could have taken the next word, and no word is lost.
TEST_F(WrapText, SentenceWrapsGreedilyAtEveryWidth) {
    const std::string text =
        "옛날 어머니들이 냇가에서 빨래를 두드릴 때 쓰던 납작한 돌과 나무 방망이는 무엇이라고 "
        "불렀을까요?";
    for (int max_width : {60, 150, 240, 333, 500, 800, 2000}) {
        const Lines lines = wrap_text(text, font(), max_width);
        std::string rejoined;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            rejoined += (i == 0 ? "" : " ") + line;
            if (line.find(' ') != std::string::npos) {
                EXPECT_LE(width_of(line), max_width) << max_width << ": " << line;
            }
            if (i + 1 < lines.size()) {
                const std::string next_word = lines[i + 1].substr(0, lines[i + 1].find(' '));
                std::string with_next = line;
                with_next += ' ';
                with_next += next_word;
                EXPECT_GT(width_of(with_next), max_width) << max_width << ": " << line;
            }
        }
        EXPECT_EQ(rejoined, text) << max_width;
    }
    EXPECT_EQ(wrap_text(text, font(), 100000).size(), 1U);
}

using WrappedText = TextTest;

TEST_F(WrappedText, LinesAreCentredAsABlockAndNeverStartAboveTheBox) {
    // A size whose line skip is 40 gives the figures of the layout rules:
    // line height 48, block height 136 for three lines.
    FontPtr sized;
    for (int size = 20; size <= 60 && !sized; ++size) {
        FontPtr candidate = test::open_test_font(size);
        if (candidate && TTF_FontLineSkip(candidate.get()) == 40) {
            sized = std::move(candidate);
        }
    }
    if (!sized) {
        GTEST_SKIP() << "no size of this font has a line skip of 40";
    }
    // Three copies of one word, one per line, so each line's ink sits at the
    // same offset below the line's top.
    const std::string word = "가";
    const int max_width = text_size(sized.get(), word + " " + word).x - 1;
    SurfacePtr image = render_text(sized.get(), word, kInk);
    ASSERT_TRUE(image);
    SurfacePtr alone = make_filled_surface(image->w, image->h, kBackground);
    blit_image(alone.get(), image.get(), {0, 0});
    const Rect ink = ink_bounds(alone.get(), {0, 0, image->w, image->h}, kBackground).value();

    struct Case {
        int box_height;
        std::vector<int> tops;
    };
    for (const Case& c :
         {Case{200, {32, 80, 128}}, Case{100, {0, 48, 96}}, Case{136, {0, 48, 96}}, Case{139, {1, 49, 97}}}) {
        SurfacePtr screen = make_filled_surface(400, 400, kBackground);
        const Rect box{50, 60, max_width, c.box_height};
        std::string three_words = word;
        three_words += ' ';
        three_words += word;
        three_words += ' ';
        three_words += word;
        draw_wrapped_text(screen.get(), three_words, sized.get(), kInk, box);
        const std::vector<test::RowRun> runs = ink_row_runs(screen.get(), {0, 0, 400, 400}, kBackground);
        ASSERT_EQ(runs.size(), 3U) << "box " << c.box_height;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(runs[i].first, box.y + c.tops[i] + ink.y) << "box " << c.box_height << " line " << i;
            EXPECT_EQ(runs[i].end - runs[i].first, ink.height);
        }
    }
}

TEST_F(WrappedText, LineGapAddsToTheLineSkip) {
    const int skip = TTF_FontLineSkip(font());
    const int max_width = width_of("가 가") - 1;
    for (int gap : {0, 8, 20}) {
        SurfacePtr screen = make_filled_surface(300, 400, kBackground);
        draw_wrapped_text(screen.get(), "가 가", font(), kInk, {0, 0, max_width, 10}, gap);
        const auto runs = ink_row_runs(screen.get(), {0, 0, 300, 400}, kBackground);
        ASSERT_EQ(runs.size(), 2U) << gap;
        EXPECT_EQ(runs[1].first - runs[0].first, skip + gap) << gap;
    }
}

TEST_F(WrappedText, AlignmentPlacesEachLineLeftOrOnTheCentre) {
    // Three words, each too wide to share a line with any other; odd widths
    // on an even box show whether half the text width is rounded down.
    const Lines words{"가나다라마", "1가나다", "가나다라?"};
    const std::string text = words[0] + " " + words[1] + " " + words[2];
    const Rect box{100, 50, width_of(words[0]), 400};
    ASSERT_EQ(wrap_text(text, font(), box.width), words);

    for (TextAlign align : {TextAlign::Left, TextAlign::Center}) {
        SurfacePtr screen = make_filled_surface(600, 600, kBackground);
        draw_wrapped_text(screen.get(), text, font(), kInk, box, 8, align);
        const auto runs = ink_row_runs(screen.get(), {0, 0, 600, 600}, kBackground);
        ASSERT_EQ(runs.size(), 3U);
        for (std::size_t i = 0; i < 3; ++i) {
            const Rect found =
                ink_bounds(screen.get(), {0, runs[i].first, 600, runs[i].end - runs[i].first}, kBackground).value();
            const int image_width = render_text(font(), words[i], kInk)->w;
            const int left = align == TextAlign::Left ? box.x : box.centerx() - image_width / 2;
            EXPECT_EQ(found.x, left + ink_in_image(words[i]).x)
                << (align == TextAlign::Left ? "left " : "centre ") << i;
        }
    }
}

TEST_F(WrappedText, BlankTextDrawsNothing) {
    SurfacePtr screen = make_filled_surface(200, 200, kBackground);
    draw_wrapped_text(screen.get(), " \n\t ", font(), kInk, {10, 10, 180, 180});
    EXPECT_EQ(count_pixels(screen.get(), {0, 0, 200, 200}, kBackground), 200 * 200);
}

using Button = TextTest;

TEST_F(Button, PanelHasRadius18AndA3PixelBorder) {
    SurfacePtr button = make_filled_surface(400, 200, kBackground);
    SurfacePtr panel = make_filled_surface(400, 200, kBackground);
    const Rect rect{20, 30, 300, 120};
    draw_button(button.get(), rect, "", font(), kFill, kBorder, kInk);
    draw_panel(panel.get(), rect, kFill, kBorder, 18, 3);
    int differences = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 400; ++x) {
            differences += pixel_at(button.get(), x, y) == pixel_at(panel.get(), x, y) ? 0 : 1;
        }
    }
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(pixel_at(button.get(), 22, 90), kBorder);
    EXPECT_EQ(pixel_at(button.get(), 23, 90), kFill);
}

TEST_F(Button, LabelIsCentredAndOverhangsBothSidesWhenWide) {
    struct Case {
        const char* label;
        Rect rect;
    };
    for (const Case& c : {Case{"다듬잇돌", {100, 100, 400, 120}},
                          Case{"아주 길고 긴 보기 글자가 버튼보다 넓어요", {250, 100, 100, 60}}}) {
        SurfacePtr screen = make_filled_surface(600, 300, kFill);
        draw_button(screen.get(), c.rect, c.label, font(), kFill, kFill, kInk);
        SurfacePtr image = render_text(font(), c.label, kInk);
        const Rect at = rect_centered_at(image->w, image->h, c.rect.centerx(), c.rect.centery());
        const Rect in_image = ink_in_image(c.label);
        const Rect found = ink_bounds(screen.get(), {0, 0, 600, 300}, kFill).value();
        EXPECT_EQ(found, (Rect{at.x + in_image.x, at.y + in_image.y, in_image.width, in_image.height})) << c.label;
    }
    // The wide label spills out on both sides by the same amount.
    SurfacePtr screen = make_filled_surface(600, 300, kBackground);
    const Rect rect{250, 100, 100, 60};
    const std::string wide = "아주 길고 긴 보기 글자가 버튼보다 넓어요";
    draw_button(screen.get(), rect, wide, font(), kFill, kBorder, kInk);
    const int image_width = render_text(font(), wide, kInk)->w;
    const int left_overhang = rect.x - (rect.centerx() - image_width / 2);
    const int right_overhang = (rect.centerx() - image_width / 2 + image_width) - rect.right();
    EXPECT_GT(left_overhang, 100);
    EXPECT_LE(std::abs(left_overhang - right_overhang), 1);
    EXPECT_LT(ink_bounds(screen.get(), {0, 0, 250, 300}, kBackground).value().x, rect.x - 100);
    EXPECT_GT(ink_bounds(screen.get(), {350, 0, 250, 300}, kBackground).value().right(), rect.right() + 100);
}

TEST_F(TextTest, EmptyTextRendersNothingAndMeasuresZeroWide) {
    EXPECT_EQ(render_text(font(), "", kInk), nullptr);
    EXPECT_EQ(text_size(font(), ""), (Point{0, TTF_FontHeight(font())}));
    SurfacePtr screen = make_filled_surface(50, 50, kBackground);
    EXPECT_EQ(blit_text(screen.get(), font(), "", kInk, {5, 6}), (Rect{5, 6, 0, 0}));
    EXPECT_EQ(count_pixels(screen.get(), {0, 0, 50, 50}, kBackground), 50 * 50);

    SurfacePtr image = render_text(font(), "윷놀이", kInk);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->w, text_size(font(), "윷놀이").x);
    EXPECT_EQ(image->h, TTF_FontHeight(font()));
}

}  // namespace
}  // namespace tallowen
