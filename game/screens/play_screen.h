// The play screen: the question board with its picture or prompt, the options
// and the focus ring, the study texts, and the level's study screens. Every
// text goes through the context's text sink, so the same drawing serves both builds.
#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "content/constants.h"
#include "content/language.h"
#include "content/levels.h"
#include "geometry.h"
#include "render/text_sink.h"
#include "screens/draw_context.h"
#include "screens/play_view.h"
#include "screens/ui.h"
#include "sdl_handles.h"

namespace tallowen {

class PlayScreen {
public:
    // The top bar is `ui`'s.
    PlayScreen(UIRenderer& ui, const LanguageManager& language, const Config& config);

    // Draws the game's question (or its level's study screen) and the top bar.
    void draw(const DrawContext& ctx, const PlayView& view);

    // Makes every drawing call of `trial`'s question, as it will show with
    // `info` in its top bar, under the caller's clip rectangle (an empty clip
    // only gets its texts and pictures ready).
    void rehearse_question(const DrawContext& ctx, const PlayView& view, const Trial& trial, const LevelInfo& info);

    // Where this frame's play screen paints a solid panel before anything
    // else of the frame lands there to stay; the clear can leave those out.
    static std::vector<SDL_Rect> solid_panels(const PlayView& view);
    // What the option `index` covers with its panel, its focus ring (when it
    // has the focus) and its answer mark: all that changes when either does.
    static Rect option_area(const PlayView& view, int index);
    // The four bands round the option `index` that hold its focus ring: all
    // that changes when the ring comes or goes.
    static std::array<Rect, 4> focus_ring_bands(const PlayView& view, int index);

    // The options marked while a feedback shows its answer (show_answers): the right one
    // and the chosen one (the same option after a right pick); -1 where none is marked.
    struct AnswerMarks {
        int right = -1;
        int chosen = -1;
        friend bool operator==(const AnswerMarks&, const AnswerMarks&) = default;
    };
    static AnswerMarks answer_marks(const PlayView& view, const Trial& trial);

    // The resident playing, named in the top bar; empty for the guest.
    void set_player_name(std::string name) { player_name_ = std::move(name); }

private:
    void draw_question(const DrawContext& ctx, const PlayView& view);
    void draw_question_top_bar(const DrawContext& ctx, const LevelInfo& info, bool study, bool waits);
    // The picture or prompt on the board, and under a study text its panel and hint.
    void draw_board_content(const DrawContext& ctx, const PlayView& view, const Trial& trial, bool study);
    void draw_options(const DrawContext& ctx, const PlayView& view, const Trial& trial);
    void draw_study_screen(const DrawContext& ctx, const PlayView& view);
    // While the feedback shows: the chosen option, and after a wrong pick the right one.
    void draw_answer_marks(const DrawContext& ctx, const PlayView& view, const Trial& trial);
    // The study line font at a size, kept between frames.
    TTF_Font* study_line_font(int size);

    UIRenderer& ui_;
    const LanguageManager& language_;
    const Config& config_;
    std::map<int, FontPtr> study_fonts_;
    std::string player_name_;
};

}  // namespace tallowen
