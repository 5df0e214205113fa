// The fixed screens around the question board: menu, top bar, feedback toast,
// level and game summaries, and the guide. A watcher sees each screen first,
// so the browser build can show each on its page instead.
#pragma once

#include <SDL.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "content/constants.h"
#include "content/language.h"
#include "geometry.h"
#include "render/text_cache.h"
#include "screens/draw_context.h"
#include "sdl_handles.h"

namespace tallowen {

using Lines = std::vector<std::string>;

struct SummaryLayout;

// Sees each fixed screen before the renderer draws it. A screen the watcher
// shows itself (the browser's page does) is not drawn into the frame; the
// others are drawn as usual. Every screen is left to the renderer by default.
class ScreenWatcher {
public:
    virtual ~ScreenWatcher() = default;
    // True when the watcher shows the screen itself.
    virtual bool menu() { return false; }
    virtual bool top_bar(const Lines& /*left_lines*/, const std::optional<std::string>& /*center_line*/,
                         const std::optional<Lines>& /*right_lines*/) {
        return false;
    }
    virtual bool feedback(const std::string& /*text*/, Color /*color*/) { return false; }
    virtual bool level_complete(const Lines& /*summary_lines*/, bool /*is_last_level*/) { return false; }
    virtual bool game_complete(const Lines& /*summary_lines*/) { return false; }
    virtual bool license(int /*scroll_offset*/) { return false; }
};

// Owns the three fonts and the text cache every screen draws with, and hands
// them out as a DrawContext; draws the fixed screens through such a context.
class UIRenderer {
public:
    UIRenderer(const LanguageManager& language_manager, const Config& config);

    // Takes the configuration's font sizes (large text or not): the fonts are
    // opened again and every text rendered with the old ones goes.
    void set_config(const Config& config);
    // The fonts are the large text's: the screens are laid out around them.
    bool large_text() const { return large_; }

    TTF_Font* font_large() const { return font_large_.get(); }
    TTF_Font* font_medium() const { return font_medium_.get(); }
    TTF_Font* font_small() const { return font_small_.get(); }

    // What a screen draws into `frame` with: these fonts and the text cache,
    // the play screen's texts going to `sink`, the focus ring looking `focus`,
    // in the colours of `colors`.
    DrawContext context(SDL_Surface* frame, TextSink& sink, FocusStyle focus, const Palette& colors = GAME_PALETTE);

    // The screens the engine draws.
    void draw_menu(const DrawContext& ctx);
    void draw_top_bar(const DrawContext& ctx, const Lines& left_lines, const std::optional<std::string>& center_line,
                      const std::optional<Lines>& right_lines);
    // The toast keeps clear of `keep_clear` (the question's options): where its
    // usual place above the bottom edge would cover one, it sits over the top bar.
    void draw_feedback(const DrawContext& ctx, const std::string& text, Color color,
                       const std::vector<Rect>& keep_clear = {});
    void draw_level_complete(const DrawContext& ctx, const Lines& summary_lines, bool is_last_level);
    void draw_game_complete(const DrawContext& ctx, const Lines& summary_lines);
    void draw_license(const DrawContext& ctx, int scroll_offset);

    // From now on `watcher` (not owned; nullptr for none) sees every screen first.
    // One that shows the summaries itself keeps them off the frame, which is
    // then cleared before them as before any screen.
    void watch_screens(ScreenWatcher* watcher, bool summaries_shown_elsewhere);
    const ScreenWatcher* watcher() const { return watcher_; }

    TextCache& text_cache() { return texts_; }

    // Where the top bar is drawn; nothing of it reaches outside.
    Rect top_bar_area() const;

    // The stop button: at the right end of the top bar, where the bar's right
    // lines then move to its left; on the level summary at the same place.
    // While it is shown the top bar leaves it room.
    void show_stop_button(bool shown) { stop_button_shown_ = shown; }
    bool stop_button_shown() const { return stop_button_shown_; }
    Rect stop_button_area();
    void draw_stop_button(const DrawContext& ctx);

    // The button that reads the question again: at the left end of the top
    // bar, as far from the stop button and the options as the bar allows;
    // while it is shown the bar's left lines start right of it.
    void show_repeat_button(bool shown) { repeat_button_shown_ = shown; }
    bool repeat_button_shown() const { return repeat_button_shown_; }
    Rect repeat_button_area();
    void draw_repeat_button(const DrawContext& ctx);

    // Where the feedback toast with `text` is drawn, clear of `keep_clear`.
    Rect feedback_area(const std::string& text, const std::vector<Rect>& keep_clear = {});
    // The band the guide's lines are drawn in; scrolling changes nothing outside it.
    Rect guide_lines_area();

    // How far one guide line lies below the one before it: the font's line
    // height, or closer (never under the font's height) so that every line fits.
    int guide_line_pitch();
    // The top of the guide's first line at offset 0: y 110, or lower under a title that reaches further.
    int guide_first_line();
    // The top of the guide's bottom hint; no guide line reaches below it.
    int guide_hint_top();
    // How many guide lines the screen shows at once.
    int guide_visible_lines();
    // The scroll offset that brings the guide's last line to the bottom of the
    // screen (0 when every line fits): a drag scrolls no further.
    int guide_last_offset();
    // Where the cue that more of the guide follows is drawn at `scroll_offset`
    // (a tap there scrolls on); empty when the last line is in view.
    Rect guide_more_area(int scroll_offset);
    // The guide's lines wrapped to the screen's width at their spaces.
    const Lines& guide_rows();
    // The rows of a line's box, [top, bottom), that the guide's glyphs ink.
    std::pair<int, int> guide_ink();
    // Where the menu's guide-key line is drawn.
    Rect menu_guide_line();
    // Where the top bar's left lines go: from y 30, 30 apart, unless their ink
    // would touch and the bar has room for them further apart.
    struct LeftLines {
        int first_y;
        int step;
    };
    LeftLines top_bar_left_lines(const Lines& left_lines, Rect bar);

    // Ways of drawing the same pixels for less; each can be turned off to
    // compare against the plain drawing.
    struct Shortcuts {
        // A summary's layer over the bare background is filled with its one colour.
        bool flat_layers = true;
        // The guide's lines over the bare background are kept drawn for the scroll offset.
        bool guide_block = true;
        // The engine's clear leaves out the panels the play screen paints solid (read by the engine).
        bool clear_around_panels = true;
        // Before a summary whose layer is filled flat the engine does not clear (read by the engine).
        bool no_clear_under_layers = true;
    };
    Shortcuts& shortcuts() { return shortcuts_; }
    const Shortcuts& shortcuts() const { return shortcuts_; }

    // The caller has just cleared the whole screen to BACKGROUND. Until the
    // next drawing operation the renderer may rely on that: a summary's layer
    // over the bare background is one flat colour and is filled, not blended.
    void screen_cleared();
    // Instead of clearing, the caller leaves the clear to the renderer: the
    // screen counts as bare BACKGROUND (`pixel`), and the first drawing
    // operation clears it, unless it paints every pixel from the background alone.
    void screen_to_clear(Uint32 pixel);
    // True while a summary paints every pixel of the screen from the
    // background alone (its layer filled flat), so the clear before it can
    // be left to the renderer.
    bool layer_covers_screen(const DrawContext& ctx) const;
    // The colour a summary's layer paints over the bare background (the game's
    // summary or a level's); none when the layer is blended.
    std::optional<Uint32> summary_layer_colour(const DrawContext& ctx, bool game_summary);
    // Carries out a clear left to the renderer that no drawing has taken up.
    void finish_frame(const DrawContext& ctx);
    // In a frame that draws nothing while the guide is `shown` at
    // `scroll_offset`: gets the lines one step further either way ready, so a
    // scroll finds them drawn.
    // True when it made a block (another may follow in the next frame).
    bool prepare_guide(const DrawContext& ctx, bool shown, int scroll_offset);

private:
    void native_draw_menu(const DrawContext& ctx);
    void native_draw_top_bar(const DrawContext& ctx, const Lines& left_lines,
                             const std::optional<std::string>& center_line, const std::optional<Lines>& right_lines);
    void native_draw_feedback(const DrawContext& ctx, const std::string& text, Color color,
                              const std::vector<Rect>& keep_clear);
    // The centre of the toast's text: above the bottom edge, or on the top bar.
    Point toast_centre(Point text_size, const std::vector<Rect>& keep_clear);
    // The toast at its usual place would cover something it must keep clear of.
    bool toast_covers(Point text_size, const std::vector<Rect>& keep_clear) const;
    bool toast_takes_bar(Point text_size, const std::vector<Rect>& keep_clear);
    Rect large_toast_box();
    void native_draw_level_complete(const DrawContext& ctx, const Lines& summary_lines, bool is_last_level);
    void native_draw_game_complete(const DrawContext& ctx, const Lines& summary_lines);
    void native_draw_license(const DrawContext& ctx, int scroll_offset);

    void draw_summary(const DrawContext& ctx, const SummaryLayout& layout, const Lines& summary_lines);
    // Large text: the menu's and the summaries' lines, wrapped to the screen
    // and stacked, each under the one before.
    struct StackedLine {
        TTF_Font* font;
        std::string text;
        Color color;
        Rect box;
    };
    enum class Ink { Text, Secondary, Title };
    struct StackPart {
        TTF_Font* font;
        std::string text;
        Ink ink;
    };
    // `parts` wrapped and stacked with `gap` between parts, the whole centred
    // on `centre_y` (or, with `top`, from there down; with `bottom`, up to there).
    std::vector<StackedLine> stack_lines(const std::vector<StackPart>& parts, const Palette& colors, int gap,
                                         std::optional<int> top, std::optional<int> bottom, int centre_y);
    void draw_stack(const DrawContext& ctx, const std::vector<StackedLine>& lines);
    std::vector<StackedLine> large_menu(const Palette& colors);
    // Large text: the guide's title, its band and its hint.
    int guide_title_y();
    int guide_band_top();
    int guide_hint_y();
    void white_layer(const DrawContext& ctx, std::uint8_t alpha);
    // Whether the screen was bare background since screen_cleared(); only the
    // first operation after it may know. A clear left to the renderer is
    // carried out here, unless the caller paints every pixel from the background (`covers`).
    bool take_bare(const DrawContext& ctx, bool covers = false);
    // The layer's colour over the bare background, or none when it cannot be worked out.
    std::optional<Uint32> layer_pixel(const SDL_Surface* frame, std::uint8_t alpha);

    struct LayerPixel {
        bool valid = false;
        std::uint8_t alpha = 0;
        Uint32 under = 0;
        Uint32 format = 0;
        Uint32 pixel = 0;
    };

    int width_;
    int height_;
    bool large_ = false;
    // The guide's visible lines drawn onto the bare background, for one scroll offset.
    struct GuideBlock {
        bool valid = false;
        int scroll_offset = 0;
        Uint32 under = 0;
        Uint32 format = 0;
        SDL_Rect area{};
        SurfacePtr pixels;
        // Per row of the block, the columns [first, second) that differ from the background.
        std::vector<std::pair<int, int>> ink;
    };
    int guide_comfortable_pitch() const;
    // How many rows fit between the first line's place and the hint.
    int guide_slots();
    // The guide's visible lines at a scroll offset, each with its top.
    std::vector<std::pair<std::string, int>> guide_lines(int scroll_offset);
    // Draws the lines through the block on a screen that is bare background
    // except for `drawn` (what was drawn on it since); false when it cannot.
    bool draw_guide_block(SDL_Surface* frame, const std::vector<std::pair<std::string, int>>& lines, int scroll_offset,
                          Rect drawn);
    // The block kept for the offset in `frame`'s format, made when there is
    // none; nullptr when it cannot be made.
    GuideBlock* guide_block(const SDL_Surface* frame, const std::vector<std::pair<std::string, int>>& lines,
                            int scroll_offset);
    bool build_guide_block(const SDL_Surface* frame, GuideBlock& out,
                           const std::vector<std::pair<std::string, int>>& lines, int scroll_offset);

    const LanguageManager& lang_;
    FontPtr font_large_;
    FontPtr font_medium_;
    FontPtr font_small_;
    Shortcuts shortcuts_;
    ScreenWatcher* watcher_ = nullptr;
    TextCache texts_;
    std::vector<GuideBlock> guides_;
    Lines guide_rows_;
    int guide_rows_width_ = -1;
    std::optional<std::pair<int, int>> guide_ink_;
    bool summaries_here_ = true;
    bool stop_button_shown_ = false;
    bool repeat_button_shown_ = false;
    bool bare_ = false;
    bool clear_pending_ = false;
    Uint32 clear_pixel_ = 0;
    LayerPixel layer_pixels_[2];
};

}  // namespace tallowen
