#include "screens/settings_screen.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "content/care_texts.h"
#include "keyboard_nav.h"
#include "senior_helpers.h"
#include "settings/settings_file.h"

namespace tallowen {

namespace {

constexpr int SAVE = SettingsScreen::ROWS;
constexpr int CANCEL = SettingsScreen::ROWS + 1;
constexpr int RECORDS = SettingsScreen::ROWS + 2;
constexpr int PREVIOUS_PAGE = SettingsScreen::ROWS + 3;
constexpr int NEXT_PAGE = SettingsScreen::ROWS + 4;
// The three buttons under the rows.
constexpr int BUTTON_W = 280;
constexpr int BUTTON_GAP = 40;
// The row of the stop button's three choices, in the order they step.
constexpr int STOP_BUTTON_ROW = 7;
constexpr std::array<StopButton, 3> STOP_BUTTON_CHOICES = {StopButton::Auto, StopButton::On, StopButton::Off};
constexpr int TEXT_SIZE_ROW = 6;
// The rows from this far down; between them; the folder line's room under the last.
constexpr int ROWS_TOP = 110;
constexpr int ROW_GAP = 10;
constexpr int FOLDER_ROOM = 41;
constexpr int TITLE_Y = 56;
// Large text: texts keep this far from the screen's edges.
constexpr int EDGE = 12;

bool Settings::*switch_field(int row) {
    switch (row) {
        case 1: return &Settings::show_answers;
        case 2: return &Settings::confirm_exit;
        case 3: return &Settings::strong_focus;
        case 4: return &Settings::fullscreen;
        case 5: return &Settings::high_contrast;
        default: return nullptr;
    }
}

// The game's font sets its lines at a little under one and a half of its size.
SettingsScreen::LineHeights usual_lines(const Config& cfg) {
    const auto line = [](int size) { return (size * 3 + 1) / 2; };
    return {line(cfg.FONT_SIZE_LARGE), line(cfg.FONT_SIZE_MEDIUM), line(cfg.FONT_SIZE_SMALL)};
}

// The desktop's own 1.2 s is the default, however it was written.
std::optional<FeedbackPacing> normalised(const std::optional<FeedbackPacing>& pacing) {
    if (pacing && !pacing->touch && std::lround(60.0 * pacing->seconds) == FEEDBACK_DURATION) {
        return std::nullopt;
    }
    return pacing;
}

// A filled triangle pointing left (-1) or right (+1), centred in `box`.
void draw_arrow(SDL_Surface* screen, Rect box, int direction, Color color) {
    const int half = std::max(6, std::min(box.width, box.height) / 4);
    const int cx = box.centerx();
    const int cy = box.centery();
    const Uint32 pixel = SDL_MapRGB(screen->format, color.r, color.g, color.b);
    for (int dy = -half; dy <= half; ++dy) {
        const int len = half - std::abs(dy);
        SDL_Rect line{direction < 0 ? cx - half / 2 + (half - len) : cx - half / 2, cy + dy, len + 1, 1};
        SDL_FillRect(screen, &line, pixel);
    }
}

constexpr int PAGE_PREVIOUS = SettingsScreen::PACK_ROWS_PER_PAGE;
constexpr int PAGE_BACK = SettingsScreen::PACK_ROWS_PER_PAGE + 1;
constexpr int PAGE_NEXT = SettingsScreen::PACK_ROWS_PER_PAGE + 2;
// A pack's row holds two lines: its title and what it holds, or what is wrong with it.
constexpr int PACK_ROW_TALLEST = 124;

// `text` cut at a character so that it fits `width`, with "…" where it was cut.
std::string fitted(TextSource& texts, TTF_Font* font, const std::string& text, int width) {
    if (texts.width(font, text).value_or(0) <= width) return text;
    std::size_t cut = text.size();
    while (cut > 0) {
        --cut;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        std::string shorter = text.substr(0, cut) + "…";
        if (texts.width(font, shorter).value_or(0) <= width) return shorter;
    }
    return "…";
}

void text_at(SDL_Surface* screen, TextSource& texts, TTF_Font* font, const std::string& text, Color color, int x,
             int cy, bool centred) {
    const int w = texts.width(font, text).value_or(0);
    const int h = TTF_FontHeight(font);
    texts.draw(screen, font, text, color, Point{centred ? x - w / 2 : x, cy - h / 2});
}

}  // namespace

SettingsScreen::SettingsScreen(const Config& config, std::filesystem::path file, Settings initial,
                               std::filesystem::path shown_log_dir, std::vector<PackChoice> packs,
                               std::filesystem::path packs_folder, std::optional<LineHeights> lines)
    : cfg_(config),
      file_(std::move(file)),
      shown_log_dir_(std::move(shown_log_dir)),
      settings_(std::move(initial)),
      lines_(lines.value_or(usual_lines(config))),
      packs_(std::move(packs)),
      packs_folder_(std::move(packs_folder)) {
    settings_.feedback = normalised(settings_.feedback);
    feedback_choices_ = {std::nullopt};
    for (double s : {2.0, 3.0, 5.0, 10.0, 20.0, 30.0}) {
        feedback_choices_.emplace_back(FeedbackPacing{false, s});
    }
    if (settings_.feedback && !settings_.feedback->touch &&
        std::find(feedback_choices_.begin(), feedback_choices_.end(), settings_.feedback) == feedback_choices_.end()) {
        // A value written by hand keeps its place among the others.
        auto at = std::find_if(feedback_choices_.begin() + 1, feedback_choices_.end(),
                               [&](const auto& c) { return c->seconds > settings_.feedback->seconds; });
        feedback_choices_.insert(at, settings_.feedback);
    }
    feedback_choices_.emplace_back(FeedbackPacing{true, 0.0});
}

std::string SettingsScreen::row_label(int row) {
    switch (row) {
        case 0: return std::string(setting_label("feedback_seconds"));
        case 1: return std::string(setting_label("show_answers"));
        case 2: return std::string(setting_label("confirm_exit"));
        case 3: return std::string(setting_label("strong_focus"));
        case 4: return std::string(setting_label("fullscreen"));
        case STOP_BUTTON_ROW: return std::string(setting_label("stop_button"));
        case 5: return std::string(setting_label("high_contrast"));
        case TEXT_SIZE_ROW: return std::string(setting_label("text_size"));
        case PACKS_ROW: return "문제 꾸러미";
        default: return {};
    }
}

std::string SettingsScreen::value_label(int row) const {
    if (row == PACKS_ROW) return packs_row_value();
    if (row == 0) {
        if (!settings_.feedback) return "1.2초" + std::string(DEFAULT_MARK);
        if (settings_.feedback->touch) return std::string(FEEDBACK_UNTIL_PRESS);
        return seconds_text(settings_.feedback->seconds) + "초";
    }
    if (row == STOP_BUTTON_ROW) {
        switch (settings_.stop_button) {
            case StopButton::On: return std::string(STOP_BUTTON_ALWAYS);
            case StopButton::Off: return std::string(STOP_BUTTON_NEVER);
            case StopButton::Auto: break;
        }
        return std::string(STOP_BUTTON_AUTO) + std::string(DEFAULT_MARK);
    }
    if (row == TEXT_SIZE_ROW) {
        return settings_.text_size == TextSize::Large ? std::string(TEXT_SIZE_LARGE)
                                                      : std::string(TEXT_SIZE_NORMAL) + std::string(DEFAULT_MARK);
    }
    bool Settings::*field = switch_field(row);
    if (field == nullptr) return {};
    return settings_.*field ? std::string(SWITCH_ON) : std::string(SWITCH_OFF) + std::string(DEFAULT_MARK);
}

int SettingsScreen::rows_top() const {
    // Large text: below the title's line, with the page buttons beside it.
    return cfg_.LARGE_TEXT ? EDGE + std::max(lines_.large, button_height()) + ROW_GAP : ROWS_TOP;
}

int SettingsScreen::button_height() const { return cfg_.LARGE_TEXT ? std::max(84, lines_.medium + 2 * (3 + 5)) : 84; }

int SettingsScreen::row_height() const {
    if (cfg_.LARGE_TEXT) {
        // The name on a line of its own above the arrows and the value.
        return 6 + lines_.medium + 2 + button_height() + 6;
    }
    return std::clamp((cfg_.SCREEN_HEIGHT - 310 - ROW_GAP * (ROWS - 1)) / ROWS, 72, 96);
}

void SettingsScreen::fit_folder_line(TTF_Font* font, TextSource& texts) {
    if (cfg_.LARGE_TEXT) {
        folder_lines_ =
            message_lines("기록 폴더: " + shown_log_dir_.string(), font, texts, row_layout(0).row.width - 16);
    }
}

int SettingsScreen::rows_per_page() const {
    const int folder =
        cfg_.LARGE_TEXT ? 8 + std::max<int>(1, static_cast<int>(folder_lines_.size())) * lines_.small : FOLDER_ROOM;
    const int room = records_button().y - folder - rows_top();
    return std::clamp((room + ROW_GAP) / (row_height() + ROW_GAP), 1, row_count());
}

int SettingsScreen::page_count() const { return (row_count() + rows_per_page() - 1) / rows_per_page(); }

// The packs' row comes after the settings' rows on the pages.
std::vector<int> SettingsScreen::rows_on_page() const {
    std::vector<int> rows;
    const int per_page = rows_per_page();
    for (int index = page_ * per_page; index < std::min(row_count(), (page_ + 1) * per_page); ++index) {
        rows.push_back(index == ROWS ? PACKS_ROW : index);
    }
    return rows;
}

int SettingsScreen::page_of(int row) const { return (row == PACKS_ROW ? ROWS : row) / rows_per_page(); }

SettingsScreen::RowLayout SettingsScreen::row_layout(int row) const {
    const int w = cfg_.SCREEN_WIDTH;
    const int width = std::min(1120, w - 80);
    const int x = (w - width) / 2;
    const int height = row_height();
    const int slot = (row == PACKS_ROW ? ROWS : row) % rows_per_page();
    RowLayout l;
    l.row = Rect{x, rows_top() + slot * (height + ROW_GAP), width, height};
    if (cfg_.LARGE_TEXT) {
        l.label = Rect{l.row.x + 24, l.row.y + 6, l.row.width - 48, lines_.medium};
        const int top = l.label.bottom() + 2;
        const int arrow = button_height();
        l.previous = Rect{l.row.x + 12, top, arrow, arrow};
        l.next = Rect{l.row.right() - 12 - arrow, top, arrow, arrow};
        l.value = Rect{l.previous.right() + 8, top, l.next.x - 8 - l.previous.right() - 8, arrow};
        return l;
    }
    const int inner = height - 16;
    const int arrow = inner;
    const int value_w = std::min(360, width / 3);
    l.next = Rect{l.row.right() - 12 - arrow, l.row.y + 8, arrow, inner};
    l.value = Rect{l.next.x - 8 - value_w, l.row.y + 8, value_w, inner};
    l.previous = Rect{l.value.x - 8 - arrow, l.row.y + 8, arrow, inner};
    l.label = Rect{l.row.x + 28, l.row.y, l.previous.x - 8 - (l.row.x + 28), l.row.height};
    return l;
}

Rect SettingsScreen::next_page_button() const {
    const int side = button_height();
    const int top = cfg_.LARGE_TEXT ? EDGE : TITLE_Y - side / 2;
    return Rect{std::min(1120, cfg_.SCREEN_WIDTH - 80) +
                    (cfg_.SCREEN_WIDTH - std::min(1120, cfg_.SCREEN_WIDTH - 80)) / 2 - side,
                top, side, side};
}

Rect SettingsScreen::previous_page_button() const {
    const Rect next = next_page_button();
    return Rect{(cfg_.SCREEN_WIDTH - std::min(1120, cfg_.SCREEN_WIDTH - 80)) / 2, next.y, next.width, next.height};
}

void SettingsScreen::turn_page(int direction) {
    const int pages = page_count();
    page_ = ((page_ + direction) % pages + pages) % pages;
}

// Saving sits in the middle, where Down from the last row lands; the records to its left.
Rect SettingsScreen::records_button() const {
    const int left = (cfg_.SCREEN_WIDTH - 3 * BUTTON_W - 2 * BUTTON_GAP) / 2;
    const int height = button_height();
    // Large text: above the keys' line at the bottom edge.
    const int top =
        cfg_.LARGE_TEXT ? cfg_.SCREEN_HEIGHT - EDGE - 2 * lines_.small - 8 - height : cfg_.SCREEN_HEIGHT - 150;
    return Rect{left, top, BUTTON_W, height};
}

Rect SettingsScreen::save_button() const {
    const Rect records = records_button();
    return Rect{records.right() + BUTTON_GAP, records.y, BUTTON_W, records.height};
}

std::vector<std::string> SettingsScreen::message_lines(std::string_view text, TTF_Font* font, TextSource& texts,
                                                       int wrap_width) const {
    const int width = wrap_width > 0 ? wrap_width : message_area().width;
    const auto fits = [&](std::string_view line) { return texts.width(font, line).value_or(0) <= width; };
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view word = text.substr(start, end - start);
        start = end + 1;
        const std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
        if (fits(joined)) {
            line = joined;
            continue;
        }
        if (!line.empty()) lines.push_back(std::move(line));
        line.clear();
        // A word longer than a line (a path) is broken: after a slash where
        // one falls late enough, else between two characters.
        while (!fits(word)) {
            std::size_t low = 1;
            std::size_t high = word.size();
            while (low < high) {
                const std::size_t mid = (low + high + 1) / 2;
                if (fits(word.substr(0, mid))) {
                    low = mid;
                } else {
                    high = mid - 1;
                }
            }
            std::size_t cut = low;
            while (cut > 1 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) --cut;
            const std::size_t slash = word.substr(0, cut).find_last_of("/\\");
            if (slash != std::string_view::npos && slash + 1 > cut / 2) cut = slash + 1;
            lines.emplace_back(word.substr(0, cut));
            word.remove_prefix(cut);
        }
        line = std::string(word);
    }
    if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
    return lines;
}

Rect SettingsScreen::message_box(int line_count, int line_skip) const {
    const Rect below = message_area();
    if (line_count * line_skip <= below.height) return below;
    const int height = line_count * line_skip + 24;
    const int bottom = records_button().y - 12;
    return Rect{below.x, std::max(row_layout(0).row.y, bottom - height), below.width, height};
}

Rect SettingsScreen::message_area() const {
    const int top = save_button().bottom() + 4;
    return Rect{40, top, cfg_.SCREEN_WIDTH - 80, cfg_.SCREEN_HEIGHT - 4 - top};
}

Rect SettingsScreen::cancel_button() const {
    const Rect save = save_button();
    return Rect{save.right() + BUTTON_GAP, save.y, BUTTON_W, save.height};
}

void SettingsScreen::show_message(std::string text, bool error) {
    message_ = std::move(text);
    message_is_error_ = error;
}

std::vector<std::pair<int, Rect>> SettingsScreen::focus_targets() const {
    std::vector<std::pair<int, Rect>> targets;
    for (int row : rows_on_page()) targets.emplace_back(row, row_layout(row).row);
    targets.emplace_back(SAVE, save_button());
    targets.emplace_back(CANCEL, cancel_button());
    targets.emplace_back(RECORDS, records_button());
    if (page_count() > 1) {
        targets.emplace_back(PREVIOUS_PAGE, previous_page_button());
        targets.emplace_back(NEXT_PAGE, next_page_button());
    }
    return targets;
}

void SettingsScreen::step(int row, int direction) {
    save_error_.clear();
    message_.clear();
    if (row == 0) {
        auto it = std::find(feedback_choices_.begin(), feedback_choices_.end(), settings_.feedback);
        const int n = static_cast<int>(feedback_choices_.size());
        int index = it == feedback_choices_.end() ? 0 : static_cast<int>(it - feedback_choices_.begin());
        index = ((index + direction) % n + n) % n;
        settings_.feedback = feedback_choices_[static_cast<std::size_t>(index)];
        return;
    }
    if (row == STOP_BUTTON_ROW) {
        const auto n = static_cast<int>(STOP_BUTTON_CHOICES.size());
        const auto at = std::find(STOP_BUTTON_CHOICES.begin(), STOP_BUTTON_CHOICES.end(), settings_.stop_button);
        const int index = ((static_cast<int>(at - STOP_BUTTON_CHOICES.begin()) + direction) % n + n) % n;
        settings_.stop_button = STOP_BUTTON_CHOICES[static_cast<std::size_t>(index)];
        return;
    }
    if (row == TEXT_SIZE_ROW) {
        settings_.text_size = settings_.text_size == TextSize::Large ? TextSize::Normal : TextSize::Large;
        return;
    }
    if (bool Settings::*field = switch_field(row)) {
        settings_.*field = !(settings_.*field);
    }
}

SettingsScreen::Outcome SettingsScreen::save() {
    if (auto fault = save_settings(file_, settings_)) {
        save_error_ = settings_save_failure(*fault);
        message_.clear();
        return Outcome::None;
    }
    save_error_.clear();
    return Outcome::Saved;
}

SettingsScreen::Outcome SettingsScreen::activate_focused() {
    if (focus_ == PACKS_ROW) {
        open_packs_page();
        return Outcome::None;
    }
    if (focus_ == SAVE) return save();
    if (focus_ == CANCEL) return Outcome::Cancelled;
    if (focus_ == RECORDS) return Outcome::ShowRecords;
    if (focus_ == PREVIOUS_PAGE || focus_ == NEXT_PAGE) {
        turn_page(focus_ == NEXT_PAGE ? +1 : -1);
        return Outcome::None;
    }
    step(focus_, +1);
    return Outcome::None;
}

SettingsScreen::Outcome SettingsScreen::handle(const Input& input) {
    if (packs_page_open_) return handle_packs_page(input);
    switch (input.kind) {
        case InputKind::Press: return press(input.point);
        case InputKind::Back: return Outcome::Cancelled;
        case InputKind::Confirm: return activate_focused();
        case InputKind::Move:
            // Left and right step a row's value; elsewhere the arrows move the focus.
            if (focus_ < ROWS && (input.direction == FocusKey::Left || input.direction == FocusKey::Right)) {
                step(focus_, input.direction == FocusKey::Left ? -1 : +1);
            } else if (focus_ == PACKS_ROW && input.direction == FocusKey::Right) {
                open_packs_page();
            } else if (focus_ == PACKS_ROW && input.direction == FocusKey::Left) {
                // The packs' row has nothing to step back to.
            } else {
                const std::vector<std::pair<int, Rect>> targets = focus_targets();
                std::vector<Rect> rects;
                int at = 0;
                for (std::size_t i = 0; i < targets.size(); ++i) {
                    rects.push_back(targets[i].second);
                    if (targets[i].first == focus_) at = static_cast<int>(i);
                }
                focus_ = targets[static_cast<std::size_t>(move_rect_focus(rects, at, input.direction))].first;
            }
            return Outcome::None;
        // The menu's other keys wait until the screen is closed.
        default: return Outcome::Ignored;
    }
}

SettingsScreen::Outcome SettingsScreen::press(Point p) {
    if (save_button().contains(p)) {
        focus_ = SAVE;
        return save();
    }
    if (cancel_button().contains(p)) {
        return Outcome::Cancelled;
    }
    if (records_button().contains(p)) {
        focus_ = RECORDS;
        return Outcome::ShowRecords;
    }
    if (page_count() > 1 && (previous_page_button().contains(p) || next_page_button().contains(p))) {
        focus_ = next_page_button().contains(p) ? NEXT_PAGE : PREVIOUS_PAGE;
        turn_page(focus_ == NEXT_PAGE ? +1 : -1);
        return Outcome::None;
    }
    for (int row : rows_on_page()) {
        const RowLayout l = row_layout(row);
        if (!l.row.contains(p)) continue;
        focus_ = row;
        if (row == PACKS_ROW) {
            open_packs_page();
            return Outcome::None;
        }
        step(row, l.previous.contains(p) ? -1 : +1);
        return Outcome::None;
    }
    return Outcome::None;
}

void SettingsScreen::draw(const DrawContext& ctx) const {
    SDL_Surface* screen = ctx.frame;
    TextSource& texts = ctx.texts;
    const int w = cfg_.SCREEN_WIDTH;
    const Color black = ctx.colors.BLACK;
    const Color white = palette::WHITE;
    const Color border = ctx.colors.PANEL_BORDER;
    const Color gray = ctx.colors.DARK_GRAY;
    if (packs_page_open_) {
        draw_packs_page(ctx);
        return;
    }

    const int pages = page_count();
    const std::string title =
        pages > 1 ? "설정 " + std::to_string(page_ + 1) + " / " + std::to_string(pages) : std::string("설정");
    text_at(screen, texts, ctx.large, title, black, w / 2, cfg_.LARGE_TEXT ? EDGE + lines_.large / 2 : TITLE_Y, true);
    if (pages > 1) {
        draw_button(screen, previous_page_button(), {}, ctx.medium, palette::SOFT_BLUE, border, black, &texts);
        draw_arrow(screen, previous_page_button(), -1, black);
        draw_button(screen, next_page_button(), {}, ctx.medium, palette::SOFT_BLUE, border, black, &texts);
        draw_arrow(screen, next_page_button(), +1, black);
    }

    for (int row : rows_on_page()) {
        const RowLayout l = row_layout(row);
        draw_panel(screen, l.row, white, border, 18, 2);
        text_at(screen, texts, ctx.medium, row_label(row), black, l.label.x, l.label.centery(), false);
        // The packs' row only opens their page: no arrow back.
        if (row != PACKS_ROW) {
            draw_button(screen, l.previous, {}, ctx.medium, palette::SOFT_BLUE, border, black, &texts);
            draw_arrow(screen, l.previous, -1, black);
        }
        draw_button(screen, l.value, value_label(row), ctx.medium, white, border, black, &texts);
        draw_button(screen, l.next, {}, ctx.medium, palette::SOFT_BLUE, border, black, &texts);
        draw_arrow(screen, l.next, +1, black);
    }

    const Rect last = row_layout(rows_on_page().back()).row;
    if (cfg_.LARGE_TEXT) {
        int cy = last.bottom() + 4 + lines_.small / 2;
        for (const std::string& line : folder_lines_) {
            text_at(screen, texts, ctx.small, line, gray, last.x + 8, cy, false);
            cy += lines_.small;
        }
    } else {
        text_at(screen, texts, ctx.small, "기록 폴더: " + shown_log_dir_.string(), gray, last.x + 8, last.bottom() + 28,
                false);
    }

    draw_button(screen, save_button(), "저장", ctx.medium, palette::SOFT_BLUE, border, black, &texts);
    draw_button(screen, cancel_button(), "취소", ctx.medium, white, border, black, &texts);
    draw_button(screen, records_button(), "기록 보기", ctx.medium, white, border, black, &texts);

    draw_message(ctx);

    const FocusStyle& style = ctx.focus;
    for (const auto& [id, rect] : focus_targets()) {
        if (id == focus_) draw_rect_focus(screen, rect, style.color, style.padding, style.width);
    }
}

void SettingsScreen::draw_message(const DrawContext& ctx) const {
    SDL_Surface* screen = ctx.frame;
    TextSource& texts = ctx.texts;
    const int w = cfg_.SCREEN_WIDTH;
    const int h = cfg_.SCREEN_HEIGHT;
    const Color black = ctx.colors.BLACK;
    const Color white = palette::WHITE;
    const Color gray = ctx.colors.DARK_GRAY;
    // A message is shown whole, wrapped to the screen's width below the buttons.
    const auto whole = [&](const std::string& text, Color color) {
        const std::vector<std::string> lines = message_lines(text, ctx.small, texts);
        const int skip = TTF_FontLineSkip(ctx.small);
        const Rect box = message_box(static_cast<int>(lines.size()), skip);
        if (box.y < message_area().y) {
            // Over the lowest rows, above the buttons, until the next change.
            draw_panel(screen, box, white, color, 14, 2);
        }
        int cy = box.centery() - (static_cast<int>(lines.size()) - 1) * skip / 2;
        for (const std::string& line : lines) {
            text_at(screen, texts, ctx.small, line, color, w / 2, cy, true);
            cy += skip;
        }
    };
    if (!message_.empty()) {
        whole(message_, message_is_error_ ? ctx.colors.ERROR : black);
    } else if (!save_error_.empty()) {
        whole(save_error_, ctx.colors.ERROR);
    } else {
        const std::string_view keys = packs_page_open_ ? PACKS_KEYS_HINT : KEYS_HINT;
        if (cfg_.LARGE_TEXT) {
            // Two lines above the bottom edge, wrapped to the screen.
            const std::vector<std::string> hint = message_lines(keys, ctx.small, texts);
            int cy = h - EDGE - static_cast<int>(hint.size()) * lines_.small + lines_.small / 2;
            for (const std::string& line : hint) {
                text_at(screen, texts, ctx.small, line, gray, w / 2, cy, true);
                cy += lines_.small;
            }
        } else {
            text_at(screen, texts, ctx.small, std::string(keys), gray, w / 2, h - 40, true);
        }
    }
}

// --- the packs' page -----------------------------------------------------------------

std::string SettingsScreen::packs_row_value() const {
    const auto on = std::count_if(packs_.begin(), packs_.end(), [&](const PackChoice& c) {
        return c.problem.empty() &&
               std::find(settings_.packs.begin(), settings_.packs.end(), c.name) != settings_.packs.end();
    });
    return on == 0 ? std::string("기본 문제만") : std::to_string(on) + "개 켬";
}

int SettingsScreen::pack_rows_per_page() const {
    if (!cfg_.LARGE_TEXT) return PACK_ROWS_PER_PAGE;
    // Room for the folder's line between the last row and the buttons.
    const int room = records_button().y - (8 + lines_.small) - rows_top();
    return std::clamp((room + ROW_GAP) / (pack_row_layout(0).row.height + ROW_GAP), 1, PACK_ROWS_PER_PAGE);
}

SettingsScreen::RowLayout SettingsScreen::pack_row_layout(int row) const {
    const int w = cfg_.SCREEN_WIDTH;
    const int width = std::min(1120, w - 80);
    const int x = (w - width) / 2;
    RowLayout l;
    if (cfg_.LARGE_TEXT) {
        // The title and what the pack holds on lines of their own, the arrows and the value below.
        const int arrow = button_height();
        const int height = 6 + lines_.medium + lines_.small + 2 + arrow + 6;
        l.row = Rect{x, rows_top() + row * (height + ROW_GAP), width, height};
        l.label = Rect{l.row.x + 24, l.row.y + 6, l.row.width - 48, lines_.medium + lines_.small};
        const int top = l.label.bottom() + 2;
        l.previous = Rect{l.row.x + 12, top, arrow, arrow};
        l.next = Rect{l.row.right() - 12 - arrow, top, arrow, arrow};
        l.value = Rect{l.previous.right() + 8, top, l.next.x - 8 - l.previous.right() - 8, arrow};
        return l;
    }
    constexpr int kGap = 10;
    const int height = std::clamp((cfg_.SCREEN_HEIGHT - 310 - kGap * (PACK_ROWS_PER_PAGE - 1)) / PACK_ROWS_PER_PAGE, 72,
                                  PACK_ROW_TALLEST);
    l.row = Rect{x, 110 + row * (height + kGap), width, height};
    const int inner = std::min(height - 16, 80);
    const int arrow = inner;
    const int value_w = std::min(360, width / 3);
    const int y = l.row.y + (height - inner) / 2;
    l.next = Rect{l.row.right() - 12 - arrow, y, arrow, inner};
    l.value = Rect{l.next.x - 8 - value_w, y, value_w, inner};
    l.previous = Rect{l.value.x - 8 - arrow, y, arrow, inner};
    l.label = Rect{l.row.x + 28, l.row.y, l.previous.x - 16 - (l.row.x + 28), l.row.height};
    return l;
}

int SettingsScreen::packs_page_count() const {
    const int items = 1 + static_cast<int>(packs_.size());
    return (items + pack_rows_per_page() - 1) / pack_rows_per_page();
}

int SettingsScreen::pack_item_at(int row) const {
    const int item = packs_page_ * pack_rows_per_page() + row;
    return row >= 0 && row < pack_rows_per_page() && item <= static_cast<int>(packs_.size()) ? item : -1;
}

std::string SettingsScreen::pack_label(int item) const {
    if (item == 0) return "기본 문제도 함께 내기";
    const PackChoice& c = packs_[static_cast<std::size_t>(item - 1)];
    return c.title.empty() ? c.name : c.title;
}

std::string SettingsScreen::pack_detail(int item) const {
    if (item == 0) return "끄면 꾸러미 문제만 나옵니다 (다섯 개 이상일 때)";
    const PackChoice& c = packs_[static_cast<std::size_t>(item - 1)];
    // The row names the pack already; the message's own "name: " is left out there.
    if (!c.problem.empty())
        return c.problem.starts_with(c.name + ": ") ? c.problem.substr(c.name.size() + 2) : c.problem;
    return "문제 " + std::to_string(c.questions) + "개 · " + (c.description.empty() ? c.name : c.description);
}

std::string SettingsScreen::pack_value(int item) const {
    if (item == 0) {
        return settings_.builtin_questions ? std::string(SWITCH_ON) + std::string(DEFAULT_MARK)
                                           : std::string(SWITCH_OFF);
    }
    const PackChoice& c = packs_[static_cast<std::size_t>(item - 1)];
    if (!c.problem.empty()) return "쓸 수 없음";
    const bool on = std::find(settings_.packs.begin(), settings_.packs.end(), c.name) != settings_.packs.end();
    return on ? std::string(SWITCH_ON) : std::string(SWITCH_OFF) + std::string(DEFAULT_MARK);
}

void SettingsScreen::open_packs_page() {
    save_error_.clear();
    message_.clear();
    packs_page_open_ = true;
    packs_page_ = 0;
    packs_focus_ = 0;
}

void SettingsScreen::turn_packs_page(int direction) {
    const int turned = std::clamp(packs_page_ + direction, 0, packs_page_count() - 1);
    if (turned == packs_page_) return;
    packs_page_ = turned;
    if (packs_focus_ < PACK_ROWS_PER_PAGE && pack_item_at(packs_focus_) < 0) packs_focus_ = 0;
    show_focused_pack();
}

// A bad pack's message, or a good one's warnings, while its row has the focus.
void SettingsScreen::show_focused_pack() {
    message_.clear();
    const int item = packs_focus_ < PACK_ROWS_PER_PAGE ? pack_item_at(packs_focus_) : -1;
    if (item < 1) return;
    const PackChoice& c = packs_[static_cast<std::size_t>(item - 1)];
    if (!c.problem.empty()) {
        show_message("이 꾸러미는 쓸 수 없습니다. " + c.problem, true);
    } else if (!c.warnings.empty()) {
        std::string text;
        for (const std::string& w : c.warnings) text += (text.empty() ? "" : " ") + w;
        show_message(text, false);
    }
}

void SettingsScreen::step_pack(int item) {
    save_error_.clear();
    if (item == 0) {
        settings_.builtin_questions = !settings_.builtin_questions;
        return;
    }
    const PackChoice& c = packs_[static_cast<std::size_t>(item - 1)];
    auto it = std::find(settings_.packs.begin(), settings_.packs.end(), c.name);
    if (it != settings_.packs.end()) {
        settings_.packs.erase(it);
    } else if (c.problem.empty()) {
        settings_.packs.push_back(c.name);
    }
    show_focused_pack();
}

std::vector<Rect> SettingsScreen::packs_focus_rects() const {
    std::vector<Rect> rects;
    rects.reserve(PACK_ROWS_PER_PAGE + 3);
    for (int row = 0; row < PACK_ROWS_PER_PAGE; ++row) {
        rects.push_back(pack_row_layout(row).row);
    }
    rects.push_back(packs_previous_button());
    rects.push_back(packs_back_button());
    rects.push_back(packs_next_button());
    return rects;
}

SettingsScreen::Outcome SettingsScreen::handle_packs_page(const Input& input) {
    const auto back = [this] {
        packs_page_open_ = false;
        message_.clear();
        return Outcome::None;
    };
    switch (input.kind) {
        case InputKind::Press: return press_packs_page(input.point);
        case InputKind::Back: return back();
        case InputKind::Confirm:
            if (packs_focus_ == PAGE_BACK) return back();
            if (packs_focus_ == PAGE_PREVIOUS) {
                turn_packs_page(-1);
            } else if (packs_focus_ == PAGE_NEXT) {
                turn_packs_page(+1);
            } else if (const int item = pack_item_at(packs_focus_); item >= 0) {
                step_pack(item);
            }
            return Outcome::None;
        case InputKind::Move: {
            const bool sideways = input.direction == FocusKey::Left || input.direction == FocusKey::Right;
            if (packs_focus_ < PACK_ROWS_PER_PAGE && sideways) {
                if (const int item = pack_item_at(packs_focus_); item >= 0) step_pack(item);
                return Outcome::None;
            }
            // Rows left empty on the last page take no focus: the move is
            // made among the rest, then told back in the page's numbering.
            const std::vector<Rect> all = packs_focus_rects();
            std::vector<Rect> rects;
            std::vector<int> ids;
            for (int id = 0; id < static_cast<int>(all.size()); ++id) {
                if (id < PACK_ROWS_PER_PAGE && pack_item_at(id) < 0) continue;
                rects.push_back(all[static_cast<std::size_t>(id)]);
                ids.push_back(id);
            }
            const auto at = std::find(ids.begin(), ids.end(), packs_focus_);
            const int moved = move_rect_focus(rects, static_cast<int>(at - ids.begin()), input.direction);
            if (ids[static_cast<std::size_t>(moved)] != packs_focus_) {
                packs_focus_ = ids[static_cast<std::size_t>(moved)];
                show_focused_pack();
            }
            return Outcome::None;
        }
        default: return Outcome::Ignored;
    }
}

SettingsScreen::Outcome SettingsScreen::press_packs_page(Point p) {
    if (packs_back_button().contains(p)) {
        packs_page_open_ = false;
        message_.clear();
        return Outcome::None;
    }
    if (packs_previous_button().contains(p)) {
        packs_focus_ = PAGE_PREVIOUS;
        turn_packs_page(-1);
        return Outcome::None;
    }
    if (packs_next_button().contains(p)) {
        packs_focus_ = PAGE_NEXT;
        turn_packs_page(+1);
        return Outcome::None;
    }
    for (int row = 0; row < PACK_ROWS_PER_PAGE; ++row) {
        const int item = pack_item_at(row);
        if (item < 0 || !pack_row_layout(row).row.contains(p)) continue;
        packs_focus_ = row;
        show_focused_pack();
        step_pack(item);
        return Outcome::None;
    }
    return Outcome::None;
}

void SettingsScreen::draw_packs_page(const DrawContext& ctx) const {
    SDL_Surface* screen = ctx.frame;
    TextSource& texts = ctx.texts;
    const int w = cfg_.SCREEN_WIDTH;
    const Color black = ctx.colors.BLACK;
    const Color white = palette::WHITE;
    const Color border = ctx.colors.PANEL_BORDER;
    const Color gray = ctx.colors.DARK_GRAY;

    text_at(screen, texts, ctx.large, "문제 꾸러미", black, w / 2, cfg_.LARGE_TEXT ? EDGE + lines_.large / 2 : TITLE_Y,
            true);
    for (int row = 0; row < PACK_ROWS_PER_PAGE; ++row) {
        const int item = pack_item_at(row);
        if (item < 0) break;
        const RowLayout l = pack_row_layout(row);
        const bool bad = item > 0 && !packs_[static_cast<std::size_t>(item - 1)].problem.empty();
        draw_panel(screen, l.row, white, bad ? ctx.colors.ERROR : border, 18, 2);
        const int text_x = l.label.x;
        const int room = l.label.width;
        const int label_h = TTF_FontHeight(ctx.medium);
        const int detail_h = TTF_FontHeight(ctx.small);
        const int top = cfg_.LARGE_TEXT ? l.label.y : l.row.centery() - (label_h + detail_h) / 2;
        text_at(screen, texts, ctx.medium, fitted(texts, ctx.medium, pack_label(item), room), black, text_x,
                top + label_h / 2, false);
        text_at(screen, texts, ctx.small, fitted(texts, ctx.small, pack_detail(item), room),
                bad ? ctx.colors.ERROR : gray, text_x, top + label_h + detail_h / 2, false);
        draw_button(screen, l.previous, {}, ctx.medium, palette::SOFT_BLUE, border, black, &texts);
        draw_arrow(screen, l.previous, -1, black);
        draw_button(screen, l.value, pack_value(item), ctx.medium, white, border, black, &texts);
        draw_button(screen, l.next, {}, ctx.medium, palette::SOFT_BLUE, border, black, &texts);
        draw_arrow(screen, l.next, +1, black);
    }
    const Rect last = pack_row_layout(pack_rows_per_page() - 1).row;
    const std::u8string folder = packs_folder_.u8string();
    text_at(screen, texts, ctx.small,
            fitted(texts, ctx.small,
                   std::to_string(packs_page_ + 1) + " / " + std::to_string(packs_page_count()) +
                       "쪽 · 꾸러미 폴더: " + std::string(folder.begin(), folder.end()),
                   last.width - 16),
            gray, last.x + 8, cfg_.LARGE_TEXT ? last.bottom() + 4 + lines_.small / 2 : last.bottom() + 28, false);
    const bool first = packs_page_ == 0;
    const bool final_page = packs_page_ == packs_page_count() - 1;
    draw_button(screen, packs_previous_button(), "이전 쪽", ctx.medium, white, border, first ? gray : black, &texts);
    draw_button(screen, packs_back_button(), "돌아가기", ctx.medium, palette::SOFT_BLUE, border, black, &texts);
    draw_button(screen, packs_next_button(), "다음 쪽", ctx.medium, white, border, final_page ? gray : black, &texts);

    draw_message(ctx);

    const std::vector<Rect> rects = packs_focus_rects();
    const FocusStyle& style = ctx.focus;
    draw_rect_focus(screen, rects[static_cast<std::size_t>(packs_focus_)], style.color, style.padding, style.width);
}

}  // namespace tallowen
