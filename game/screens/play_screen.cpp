#include "screens/play_screen.h"

#include <algorithm>
#include <optional>

#include "content/care_texts.h"
#include "keyboard_nav.h"
#include "platform/platform_utils.h"
#include "render/icon_cache.h"
#include "senior_helpers.h"
#include "settings/settings.h"

namespace tallowen {

namespace {

constexpr int kBoardRadius = 24;
constexpr int kOptionRadius = 18;

// A question's picture: at most this big, and this much smaller than the board is high.
constexpr int kPictureMax = 300;
constexpr int kPictureMargin = 24;
// An option tile's picture is this much smaller than the tile's shorter side.
constexpr int kTileIconMargin = 16;
// The study text's panel below the board (its height in lines of the medium
// font) and the hint below the panel (in lines of the small font).
constexpr int kStudyGap = 26;
constexpr double kStudyPanelLines = 2.2;
constexpr int kStudyHintGap = 18;
constexpr double kHintLines = 1.8;

// A level's study screen: a board from the question board's top down to this
// far above the screen's bottom (the hint goes there), its texts inset from
// its edges, a line of the medium font 1.6 of its size high and a few pixels
// apart; lines that do not fit close up to 1.25 of the small font and shrink
// their font to two thirds of their height.
constexpr int kStudyBoardRoomBelow = 110;
constexpr int kStudyInset = 26;
constexpr int kStudyTitleInset = 24;
constexpr int kStudyLineInset = 30;
constexpr int kStudyTitleGap = 10;
constexpr int kStudyPictureGap = 14;
constexpr int kStudyPictureMax = 260;
constexpr int kStudyLineGap = 4;
constexpr int kStudyScreenHintGap = 16;
constexpr double kStudyLineRatio = 1.6;
constexpr double kStudyTightLineRatio = 1.25;
constexpr double kStudyStepPerSize = 1.5;
// Borders: the board's (the study panels' too) and a tile's; the width of the mark on an answer.
constexpr int kBoardBorder = 2;
constexpr int kTileBorder = 3;
constexpr int kMarkWidth = 6;

// The rows of a rounded panel that its fill paints solid from edge to edge
// (all but the corner rows), or nothing when the panel is too flat to have any.
std::optional<SDL_Rect> solid_band(Rect r, int radius) {
    if (r.width <= 0 || r.height <= 0) {
        return std::nullopt;
    }
    const int rr = std::clamp(radius, 0, std::min(r.width, r.height) / 2);
    if (r.height - 2 * rr <= 0) {
        return std::nullopt;
    }
    return SDL_Rect{r.x, r.y + rr, r.width, r.height - 2 * rr};
}

// Where an answer mark's tag is set, at the right end of its option.
constexpr int kTagRightInset = 240;
constexpr int kTagWidth = 220;
Rect answer_tag_box(Rect option) { return Rect{option.right() - kTagRightInset, option.y, kTagWidth, option.height}; }

void blit_at(SDL_Surface* icon, SDL_Surface* screen, Rect r) {
    SDL_Rect dst{r.x, r.y, r.width, r.height};
    SDL_BlitSurface(icon, nullptr, screen, &dst);
}

// The texts on an option (its label, a mark's tag): bold black, closely set.
TextStyle option_text_style(int font_size) {
    return TextStyle{.font_size = font_size,
                     .weight = 800,
                     .padding_x = 14,
                     .padding_y = 8,
                     .line_height = 1.15,
                     .color = palette::BLACK};
}

void centre_text(const DrawContext& ctx, Rect rect, const std::string& text, TTF_Font* font, int font_size,
                 int weight) {
    ctx.sink.text(rect, text, font,
                  TextStyle{.font_size = font_size,
                            .weight = weight,
                            .padding_x = 16,
                            .padding_y = 10,
                            .line_height = 1.25,
                            .color = ctx.colors.BLACK});
}

}  // namespace

PlayScreen::PlayScreen(UIRenderer& ui, const LanguageManager& language, const Config& config)
    : ui_(ui), language_(language), config_(config) {}

// Every drawing step works pixel by pixel, so whatever the clear would have
// put under a solid panel is painted over unseen.
std::vector<SDL_Rect> PlayScreen::solid_panels(const PlayView& view) {
    std::vector<SDL_Rect> out;
    if ((view.state != GameState::PLAYING && view.state != GameState::FEEDBACK) || view.level_study_active ||
        view.levels->get_current_trial() == nullptr) {
        return out;
    }
    if (auto band = solid_band(view.board, kBoardRadius)) {
        out.push_back(*band);
    }
    if (!view.study_phase) {
        for (const Rect& r : view.options) {
            if (auto band = solid_band(r, kOptionRadius)) {
                out.push_back(*band);
            }
        }
    }
    return out;
}

Rect PlayScreen::option_area(const PlayView& view, int index) {
    const std::vector<Rect>& rects = view.options;
    if (rects.empty()) {
        return {};
    }
    const Rect r = rects[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(rects.size()) - 1))];
    const FocusStyle ring = focus_style(view.strong_focus);
    return united(united(r, focus_ring(r, ring.padding).rect), answer_tag_box(r));
}

std::array<Rect, 4> PlayScreen::focus_ring_bands(const PlayView& view, int index) {
    const std::vector<Rect>& rects = view.options;
    if (rects.empty()) {
        return {};
    }
    const Rect r = rects[static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(rects.size()) - 1))];
    const FocusStyle style = focus_style(view.strong_focus);
    const FocusRing ring = focus_ring(r, style.padding);
    // The outline lies inside the ring's rectangle, its curves inside the corner squares.
    const Rect o = ring.rect;
    const int k = std::min({std::max(ring.radius, style.width), o.width, o.height});
    return {Rect{o.x, o.y, o.width, k}, Rect{o.x, o.bottom() - k, o.width, k}, Rect{o.x, o.y, k, o.height},
            Rect{o.right() - k, o.y, k, o.height}};
}

void PlayScreen::draw(const DrawContext& ctx, const PlayView& view) {
    if (view.level_study_active) {
        draw_study_screen(ctx, view);
    } else {
        draw_question(ctx, view);
    }
}

void PlayScreen::draw_question(const DrawContext& ctx, const PlayView& view) {
    const Trial* trial = view.levels->get_current_trial();
    if (trial == nullptr) {
        return;
    }
    draw_question_top_bar(ctx, view.levels->get_level_info(), view.study_phase, view.feedback_waits);
    draw_panel(ctx.frame, view.board, palette::WHITE, ctx.colors.PANEL_BORDER, kBoardRadius, kBoardBorder);
    draw_board_content(ctx, view, *trial, view.study_phase);
    if (view.study_phase) {
        return;
    }
    draw_options(ctx, view, *trial);
    if (view.state == GameState::FEEDBACK && view.show_answers) {
        draw_answer_marks(ctx, view, *trial);
    }
    if (!view.options.empty()) {
        const int index = std::clamp(view.focus, 0, static_cast<int>(view.options.size()) - 1);
        const FocusStyle& ring = ctx.focus;
        draw_rect_focus(ctx.frame, view.options[static_cast<std::size_t>(index)], ring.color, ring.padding, ring.width);
    }
}

void PlayScreen::rehearse_question(const DrawContext& ctx, const PlayView& view, const Trial& trial,
                                   const LevelInfo& info) {
    const bool study = !trial.study_text.empty();
    draw_question_top_bar(ctx, info, study, false);
    draw_board_content(ctx, view, trial, study);
    if (!study) {
        draw_options(ctx, view, trial);
    }
}

void PlayScreen::draw_question_top_bar(const DrawContext& ctx, const LevelInfo& info, bool study, bool waits) {
    const auto& t = language_;
    ui_.draw_top_bar(
        ctx,
        {t.get_text("level") + " " + std::to_string(info.level),
         t.get_text("question") + " " + std::to_string(info.question) + " / " + std::to_string(info.total_questions)},
        study   ? t.get_text("study_now")
        : waits ? std::string(TOUCH_CONTINUE_HINT)
                : t.get_text("pick_answer"),
        player_name_.empty() ? Lines{t.get_text("score") + " " + std::to_string(info.score)}
                             : Lines{player_name_ + " 님", t.get_text("score") + " " + std::to_string(info.score)});
}

void PlayScreen::draw_board_content(const DrawContext& ctx, const PlayView& view, const Trial& trial, bool study) {
    const Rect board = view.board;
    TTF_Font* medium = ctx.medium;
    TTF_Font* small = ctx.small;
    if (!trial.image.empty()) {
        SDL_Surface* icon = load_icon(trial.image, std::min(kPictureMax, board.height - kPictureMargin));
        if (icon != nullptr) {
            blit_at(icon, ctx.frame, rect_centered_at(icon->w, icon->h, board.centerx(), board.centery()));
        } else {
            ctx.sink.stand_in(view.prompt, trial.prompt, medium, ctx.colors.BLACK);
        }
    } else {
        centre_text(ctx, view.prompt, trial.prompt, medium, config_.FONT_SIZE_MEDIUM, 800);
    }
    if (!study) {
        return;
    }
    Rect panel{board.x, board.bottom() + kStudyGap, board.width,
               static_cast<int>(config_.FONT_SIZE_MEDIUM * kStudyPanelLines)};
    draw_panel(ctx.frame, panel, palette::SOFT_BLUE, ctx.colors.PANEL_BORDER, kOptionRadius, kBoardBorder);
    centre_text(ctx, panel, trial.study_text, medium, config_.FONT_SIZE_MEDIUM, 800);
    Rect hint{board.x, panel.bottom() + kStudyHintGap, board.width,
              static_cast<int>(config_.FONT_SIZE_SMALL * kHintLines)};
    centre_text(ctx, hint, language_.get_text("study_continue"), small, config_.FONT_SIZE_SMALL, 700);
}

void PlayScreen::draw_options(const DrawContext& ctx, const PlayView& view, const Trial& trial) {
    TTF_Font* medium = ctx.medium;
    const bool tiles = trial.option_images && !trial.option_images->empty();
    const TextStyle label_style = option_text_style(config_.FONT_SIZE_MEDIUM);
    for (std::size_t i = 0; i < view.options.size(); ++i) {
        const Rect& r = view.options[i];
        if (tiles) {
            draw_panel(ctx.frame, r, palette::WHITE, ctx.colors.PANEL_BORDER, kOptionRadius, kTileBorder);
            if (i < trial.option_images->size()) {
                SDL_Surface* icon = load_icon((*trial.option_images)[i], std::min(r.width, r.height) - kTileIconMargin);
                if (icon != nullptr) {
                    blit_at(icon, ctx.frame, rect_centered_at(icon->w, icon->h, r.centerx(), r.centery()));
                }
            }
        } else {
            const std::string& label = i < trial.options.size() ? trial.options[i] : std::string();
            ctx.sink.button(r, label, medium, palette::WHITE, ctx.colors.PANEL_BORDER, label_style);
        }
    }
}

PlayScreen::AnswerMarks PlayScreen::answer_marks(const PlayView& view, const Trial& trial) {
    const int count = static_cast<int>(view.options.size());
    const int chosen = view.last_choice;
    if (view.state != GameState::FEEDBACK || !view.show_answers || chosen < 0 || chosen >= count) {
        return {};
    }
    const int right = trial.correct_index;
    return {right >= 0 && right < count ? right : -1, chosen};
}

void PlayScreen::draw_answer_marks(const DrawContext& ctx, const PlayView& view, const Trial& trial) {
    const AnswerMarks marks = answer_marks(view, trial);
    if (marks.chosen < 0) {
        return;
    }
    const TextStyle tag_style = option_text_style(config_.FONT_SIZE_SMALL);
    auto mark = [&](int index, Color color, std::string_view tag) {
        const Rect r = view.options[static_cast<std::size_t>(index)];
        // Over the option's own border, so the option keeps its size and place.
        outline_rounded_rect(ctx.frame, r, kOptionRadius, kMarkWidth, color);
        ctx.sink.text(answer_tag_box(r), std::string(tag), ctx.small, tag_style);
    };
    if (marks.chosen != marks.right) {
        mark(marks.chosen, ctx.colors.ERROR, CHOSEN_TAG);
    }
    if (marks.right >= 0) {
        mark(marks.right, ctx.colors.SUCCESS, RIGHT_TAG);
    }
}

TTF_Font* PlayScreen::study_line_font(int size) {
    auto it = study_fonts_.find(size);
    if (it == study_fonts_.end()) {
        it = study_fonts_.emplace(size, load_ui_font(size)).first;
    }
    return it->second.get();
}

void PlayScreen::draw_study_screen(const DrawContext& ctx, const PlayView& view) {
    const int m = config_.FONT_SIZE_MEDIUM;
    const int s = config_.FONT_SIZE_SMALL;
    const StudyScreen& record = view.study_screens.at(static_cast<std::size_t>(view.study_index));
    const LevelInfo info = view.levels->get_level_info();
    const auto& t = language_;
    const int text_line = static_cast<int>(m * kStudyLineRatio);
    const int small_line = static_cast<int>(s * kHintLines);

    ui_.draw_top_bar(ctx, {t.get_text("level") + " " + std::to_string(info.level)}, t.get_text("study_now"),
                     Lines{std::to_string(view.study_index + 1) + " / " + std::to_string(view.study_screens.size())});

    const int h = config_.SCREEN_HEIGHT;
    const Rect board = view.board;
    Rect study_board{board.x, board.y, board.width, h - board.y - kStudyBoardRoomBelow};
    draw_panel(ctx.frame, study_board, palette::WHITE, ctx.colors.PANEL_BORDER, kBoardRadius, kBoardBorder);

    SDL_Surface* icon = record.image.empty() ? nullptr : load_icon(record.image, kStudyPictureMax);
    const int line_count = static_cast<int>(record.lines.size());

    int used = 2 * kStudyInset;
    if (!record.title.empty()) used += text_line;
    if (icon != nullptr) used += icon->h + kStudyPictureGap;
    const int room = study_board.height - used;
    int line_size = m;
    int line_step = text_line + kStudyLineGap;
    if (line_count > 0 && line_step * line_count > room) {
        // Floor division, as room can be negative when an icon fills the board.
        int share = room >= 0 ? room / line_count : -((-room + line_count - 1) / line_count);
        line_step = std::max(static_cast<int>(s * kStudyTightLineRatio), share);
        line_size = std::max(s, static_cast<int>(line_step / kStudyStepPerSize));
    }
    TTF_Font* line_font = study_line_font(line_size);

    int y = study_board.y + kStudyInset;
    if (!record.title.empty()) {
        Rect title_box{study_board.x + kStudyTitleInset, y, study_board.width - 2 * kStudyTitleInset, text_line};
        centre_text(ctx, title_box, record.title, ctx.medium, m, 800);
        y = title_box.bottom() + kStudyTitleGap;
    }
    if (icon != nullptr) {
        Rect r = rect_midtop_at(icon->w, icon->h, study_board.centerx(), y);
        blit_at(icon, ctx.frame, r);
        y = r.bottom() + kStudyPictureGap;
    }
    for (const auto& line : record.lines) {
        Rect line_box{study_board.x + kStudyLineInset, y, study_board.width - 2 * kStudyLineInset, line_step};
        centre_text(ctx, line_box, line, line_font, line_size, 800);
        y += line_step;
    }
    Rect hint{study_board.x, study_board.bottom() + kStudyScreenHintGap, study_board.width, small_line};
    centre_text(ctx, hint, t.get_text("study_continue"), ctx.small, s, 700);
}

}  // namespace tallowen
