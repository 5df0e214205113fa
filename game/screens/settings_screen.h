// The carer's settings screen of the desktop game: one row per setting with
// a value that steps back and forth, the session folder, and save / cancel.
// Rows that do not fit the screen (a short one, or large text) go on further
// pages, turned by the two buttons beside the title. With question packs
// found, a last row opens their page: the built-in questions and each pack
// turned on or off, a page of rows at a time, a bad pack with its message.
// Works with the arrow keys, Space / Return and Escape, the mouse and touch.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/constants.h"
#include "geometry.h"
#include "platform/input.h"
#include "render/text_cache.h"
#include "screens/draw_context.h"
#include "settings/settings.h"

namespace tallowen {

class SettingsScreen {
public:
    // ShowRecords: the carer asked for the records report; the caller opens it
    // and tells the screen how that went (show_message). Ignored: an input the
    // screen takes no notice of (it waits until the screen is closed).
    enum class Outcome { None, Saved, Cancelled, ShowRecords, Ignored };

    // `file`: where saving writes; `initial`: the values the rows start from.
    // `shown_log_dir`: the session folder as the game will use it.
    // `packs`: every pack found, in the order they are listed; `packs_folder`:
    // where the carer puts more.
    // `lines`: the heights of the fonts' lines (large, medium, small), as the
    // screen is drawn; none: as the game's font has them at the config's sizes.
    struct LineHeights {
        int large = 0;
        int medium = 0;
        int small = 0;
    };
    SettingsScreen(const Config& config, std::filesystem::path file, Settings initial,
                   std::filesystem::path shown_log_dir, std::vector<PackChoice> packs = {},
                   std::filesystem::path packs_folder = {}, std::optional<LineHeights> lines = std::nullopt);

    // Large text: the folder line wrapped to the screen with `font`, so the
    // rows leave room for all of it.
    void fit_folder_line(TTF_Font* font, TextSource& texts);

    Outcome handle(const Input& input);
    void draw(const DrawContext& ctx) const;

    // The values as they stand on the screen.
    const Settings& settings() const { return settings_; }
    // Why the last save failed, or empty.
    // Why the last save failed, in Korean and whole; empty after a success or a change.
    const std::string& save_error() const { return save_error_; }
    // Below the buttons: where a message or a save error of one line goes.
    Rect message_area() const;
    // Where a message of `line_count` lines goes: below the buttons when it
    // fits there, else in a panel above them, over the lowest rows.
    Rect message_box(int line_count, int line_skip) const;
    // `text` as the lines it is drawn in there: wrapped at spaces, and a word
    // longer than a line (a path) broken, after a slash where it can.
    // A `width` other than 0 wraps to it instead of the message's.
    std::vector<std::string> message_lines(std::string_view text, TTF_Font* font, TextSource& texts,
                                           int width = 0) const;
    // A line under the buttons until the next change: an error in ERROR's colour.
    void show_message(std::string text, bool error);
    const std::string& message() const { return message_; }
    int focus() const { return focus_; }

    // Where things are, for the pointer and for tests.
    static constexpr int ROWS = 8;
    // The row that opens the packs' page, after the settings' rows, there
    // when packs are listed or a packs folder is named (so the carer learns
    // where they go). Its place in the focus order follows the page buttons.
    static constexpr int PACKS_ROW = ROWS + 5;
    bool has_packs_row() const { return !packs_.empty() || !packs_folder_.empty(); }
    // The rows shown over all pages: the settings', then the packs' row.
    int row_count() const { return ROWS + (has_packs_row() ? 1 : 0); }
    // The page a row is on.
    int page_of(int row) const;
    // The packs' row's value: how many packs play.
    std::string packs_row_value() const;

    // --- the packs' page ---------------------------------------------------
    // Its rows: the built-in questions first, then each pack, at most four to
    // a page (fewer with large text).
    static constexpr int PACK_ROWS_PER_PAGE = 4;
    int pack_rows_per_page() const;
    bool packs_page_open() const { return packs_page_open_; }
    int packs_page() const { return packs_page_; }
    int packs_page_count() const;
    // The list's item in a row of the page shown, or -1 for an empty row;
    // item 0 is the built-in questions, item i the pack packs()[i - 1].
    int pack_item_at(int row) const;
    // The page's buttons, in the places of the records, save and cancel buttons.
    Rect packs_previous_button() const { return records_button(); }
    Rect packs_back_button() const { return save_button(); }
    Rect packs_next_button() const { return cancel_button(); }
    // Focus on the page: rows 0-3, then previous (4), back (5) and next (6).
    int packs_focus() const { return packs_focus_; }
    std::string pack_label(int item) const;
    std::string pack_detail(int item) const;
    std::string pack_value(int item) const;
    const std::vector<PackChoice>& packs() const { return packs_; }
    // The line under the packs' page's buttons while no message shows.
    static constexpr std::string_view PACKS_KEYS_HINT =
        "위아래 화살표로 고르고, 좌우 화살표를 누르거나 값을 직접 눌러 켜고 끕니다 · Esc: 돌아가기";
    // The line under the buttons while no message shows.
    static constexpr std::string_view KEYS_HINT =
        "위아래 화살표로 고르고, 좌우 화살표를 누르거나 값을 직접 눌러 바꿉니다 · Esc: 취소";
    struct RowLayout {
        Rect row;
        Rect label;     // where the setting's name goes
        Rect previous;  // the left arrow
        Rect value;
        Rect next;  // the right arrow
    };
    // Where a row lies on its page.
    RowLayout row_layout(int row) const;
    // The packs' page's rows: two lines each, beside the arrows (large text: above them).
    RowLayout pack_row_layout(int row) const;
    // The pages of rows: how many, the one shown, and its rows.
    int rows_per_page() const;
    int page_count() const;
    int page() const { return page_; }
    std::vector<int> rows_on_page() const;
    // Beside the title when there is more than one page.
    Rect previous_page_button() const;
    Rect next_page_button() const;
    Rect save_button() const;
    Rect cancel_button() const;
    Rect records_button() const;
    // The value shown in a row.
    std::string value_label(int row) const;
    static std::string row_label(int row);

private:
    Outcome press(Point p);
    void turn_page(int direction);
    // The focus targets shown, each with its place in the focus order.
    std::vector<std::pair<int, Rect>> focus_targets() const;
    int row_height() const;
    int rows_top() const;
    int button_height() const;
    Outcome handle_packs_page(const Input& input);
    Outcome press_packs_page(Point p);
    void step_pack(int item);
    void open_packs_page();
    void turn_packs_page(int direction);
    void show_focused_pack();
    std::vector<Rect> packs_focus_rects() const;
    void draw_packs_page(const DrawContext& ctx) const;
    void draw_message(const DrawContext& ctx) const;
    void step(int row, int direction);
    Outcome activate_focused();
    Outcome save();

    Config cfg_;
    std::filesystem::path file_;
    std::filesystem::path shown_log_dir_;
    Settings settings_;
    std::vector<std::optional<FeedbackPacing>> feedback_choices_;
    LineHeights lines_;
    std::vector<std::string> folder_lines_;
    int page_ = 0;
    // rows 0-7, then save (8), cancel (9), the records (10), the page buttons
    // (11, 12) and the packs' row (13)
    int focus_ = 0;
    std::vector<PackChoice> packs_;
    std::filesystem::path packs_folder_;
    bool packs_page_open_ = false;
    int packs_page_ = 0;
    int packs_focus_ = 0;
    std::string save_error_;
    std::string message_;
    bool message_is_error_ = false;
};

}  // namespace tallowen
