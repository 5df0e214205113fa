// The frame: when and how much of it is drawn, what an input's change means in
// pixels, and the drawing of each screen through the renderer and the screens.
#include <algorithm>

#include "engine/choice_engine.h"
#include "engine/layout.h"
#include "engine/page_link.h"
#include "fast_fill.h"
#include "platform/process_guard.h"
#include "render/text_sink.h"
#include "screens/exit_question.h"
#include "screens/play_screen.h"
#include "screens/settings_screen.h"
#include "screens/who_screen.h"

namespace tallowen {

bool ChoiceGame::handle_events() {
    std::vector<SDL_Event> events;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        display_->take_event(event);
        events.push_back(event);
    }
    if (quit_signal() != 0) {
        // A quit signal ends the game as closing its window does.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        events.push_back(quit);
    }
    return handle_event_batch(events);
}

bool ChoiceGame::handle_event_batch(std::span<const SDL_Event> events) {
    for (const SDL_Event& event : events) {
        if (std::optional<Input> input = input_from_event(event, screen_, build_.web)) {
            apply(*input);
            if (input->kind == InputKind::Close) {
                return false;
            }
        }
    }
    return true;
}

void ChoiceGame::update() {
    if (speech_) {
        speech_->poll();
    }
    watch_voice();
    if (overlay_) {
        overlay_->take_page_action(*this);
    }
    apply(Input::of(InputKind::Tick));
    // A row the session file could not take at once goes in as soon as it can; the frame never waits for it.
    if (session_logger_->retry_pending() && sessions_written_) {
        sessions_written_();
    }
    for (const auto& earlier : earlier_loggers_) {
        earlier->retry_pending();
    }
}

void ChoiceGame::request_redraw(Rect area) {
    if (area.empty()) {
        return;
    }
    redraw_pending_ = true;
    if (!full_redraw_) {
        changed_areas_.push_back(area);
        // A window scaled to another size keeps no copy of the frame: what the part
        // shows now is kept for the present to compare with.
        if (display_) display_->keep_before(area);
    }
}

void ChoiceGame::draw() { draw_whole(false); }

ChoiceGame::ShownScreen ChoiceGame::screen_now() const {
    return {.state = state_ == GameState::FEEDBACK ? GameState::PLAYING : state_,
            .settings = overlay_up_ == Overlay::Settings,
            .who = overlay_up_ == Overlay::WhoIsPlaying};
}

void ChoiceGame::draw_whole(bool in_window) {
    if (!drawing_) {
        return;
    }
    // draw_in_window() leaves the frame surface on its own pixels when the window cannot take it.
    if (in_window) {
        display_->draw_in_window();
    } else {
        display_->draw_in_frame();
    }
    drawn_screen_ = screen_now();
    redraw_pending_ = false;
    full_redraw_ = false;
    changed_areas_.clear();
    if (overlay_) {
        overlay_->begin_frame();
    }
    draw_frame();
    if (overlay_) {
        overlay_->end_frame(*this);
    }
}

bool ChoiceGame::draw_if_changed() {
    // A window that was exposed, resized or restored holds none of the last
    // frame: it gets the whole frame again.
    if (!drawing_) {
        return false;
    }
    if (!redraw_pending_ && !display_->repaint_pending()) {
        if (overlay_) {
            overlay_->idle_frame();
        }
        // A frame with nothing to draw makes the next change's texts ready.
        const bool rehearsed_before = rehearsed_;
        rehearse_next_frame();
        const bool rehearsed_now = rehearsed_ && !rehearsed_before;
        const bool made_block = ui_renderer_->prepare_guide(
            draw_context(), state_ == GameState::LICENSE && !overlay_ && overlay_up_ != Overlay::Settings,
            license_scroll_offset_);
        idle_ready_ = !rehearsed_now && !made_block;
        return false;
    }
    idle_ready_ = false;
    if (!full_redraw_ && !display_->repaint_pending() && draw_changed_areas()) {
        redraw_pending_ = false;
        changed_areas_.clear();
        ++partial_frames_;
        return true;
    }
    // A change of screen changes every row: drawn in the window, it is not copied there as well.
    draw_whole(screen_now() != drawn_screen_);
    return true;
}

bool ChoiceGame::run_frame() {
    bool running = handle_events();
    update();
    draw_if_changed();
    clock_.tick(FPS);
    return running;
}

void ChoiceGame::run() {
    bool running = true;
    while (running) {
        running = run_frame();
        if (running) {
            wait_while_at_rest();
        }
    }
}

bool ChoiceGame::nothing_to_come() const {
    // A toast counts down in every state; one that waits for a press holds its timer.
    // The answer guard counts frames too: resting would stretch it; so does a held settings key.
    const bool timer_running = (feedback_timer_ > 0 && !feedback_waits()) || answer_guard_ > 0;
    // A row the records folder's lock kept out is tried again on the frames to come.
    const bool rows_held = (session_logger_ && !session_logger_->unwritten_rows().empty()) ||
                           std::any_of(earlier_loggers_.begin(), earlier_loggers_.end(),
                                       [](const auto& earlier) { return !earlier->unwritten_rows().empty(); });
    // The voice's commands go out a frame at a time; a press may wait for the voice to end.
    const bool speech_busy = speech_ && (speech_->has_work() || advance_when_quiet_);
    return drawing_ && !timer_running && !settings_key_frames_ && !rows_held && !speech_busy && !redraw_pending_ &&
           !display_->repaint_pending() && idle_ready_;
}

bool ChoiceGame::at_rest() const {
    return build_.window_is_the_games && !overlay_ && nothing_to_come() && quit_signal() == 0;
}

bool ChoiceGame::at_rest_in_page() const { return overlay_ && overlay_->settled() && nothing_to_come(); }

void ChoiceGame::wait_while_at_rest() {
    // The longest a rest lasts without an event: a quit signal wakes no SDL wait.
    constexpr int kRestMs = 200;
    if (waits_on_window_system_ && at_rest()) {
        SDL_WaitEventTimeout(nullptr, kRestMs);
    }
}

// --- what an input changed ---------------------------------------------------

void ChoiceGame::show_change(const Change& change) {
    switch (change.kind) {
        case Change::Kind::Nothing: return;
        case Change::Kind::Everything: request_redraw(); return;
        case Change::Kind::FocusMoved:
            for (const Rect& band : PlayScreen::focus_ring_bands(play_view(), change.focus_before))
                request_redraw(band);
            for (const Rect& band : PlayScreen::focus_ring_bands(play_view(), keyboard_focus_index_))
                request_redraw(band);
            return;
        case Change::Kind::GuideScrolled:
            // The lines move inside their band; the title and the hint stay.
            request_redraw(ui_renderer_->guide_lines_area());
            return;
        case Change::Kind::ToastGone:
            request_redraw(ui_renderer_->feedback_area(change.toast.value_or(""), option_rects_));
            return;
        case Change::Kind::Answered:
            if (change.toast) {
                request_redraw(ui_renderer_->feedback_area(*change.toast, option_rects_));
            }
            // The answer's frame: the toast, the score and hint in the top bar, and the marks on the options.
            request_redraw(ui_renderer_->top_bar_area());
            request_redraw(ui_renderer_->feedback_area(feedback_text_, option_rects_));
            if (settings_.show_answers) {
                for (int i = 0; i < static_cast<int>(option_rects_.size()); ++i) {
                    request_redraw(PlayScreen::option_area(play_view(), i));
                }
            }
            return;
        case Change::Kind::NextQuestion:
            // The next question on a board laid out as before changes the board,
            // the options, the top bar and the toast's place.
            if (!full_redraw_ && state_ == GameState::PLAYING && !change.studied_before && !study_phase_ &&
                !level_study_active() && option_rects_ == change.options_before) {
                request_next_question_redraw(change);
            } else {
                request_redraw();
            }
            return;
    }
}

bool ChoiceGame::on_menu_guide_line(Point p) const { return ui_renderer_->menu_guide_line().contains(p); }

bool ChoiceGame::on_stop_button(Point p) const { return ui_renderer_->stop_button_area().contains(p); }

Rect ChoiceGame::repeat_button() const { return ui_renderer_->repeat_button_area(); }

int ChoiceGame::guide_line_pitch() const { return ui_renderer_->guide_line_pitch(); }

int ChoiceGame::guide_last_offset() const { return ui_renderer_->guide_last_offset(); }

int ChoiceGame::guide_page_lines() const {
    // A screenful, less the line that stays in view to read on from.
    return std::max(1, ui_renderer_->guide_visible_lines() - 1);
}

bool ChoiceGame::on_guide_more(Point p) const {
    return ui_renderer_->guide_more_area(license_scroll_offset_).contains(p);
}

// --- drawing -----------------------------------------------------------------

void ChoiceGame::rehearse_next_frame() {
    // The page lays out the browser build's texts: there is nothing to make ready.
    if (rehearsed_ || build_.page_draws_texts || overlay_ || overlay_up_ != Overlay::None) {
        return;
    }
    if (state_ == GameState::LEVEL_COMPLETE) {
        rehearse_next_level();
        return;
    }
    if (state_ != GameState::FEEDBACK || !pending_advance_ || feedback_waits()) {
        return;
    }
    rehearsed_ = true;
    const DrawContext ctx = draw_context();
    const SDL_Rect nowhere{0, 0, 0, 0};
    SDL_SetClipRect(screen_, &nowhere);
    if (const Trial* next = level_manager_->upcoming_trial()) {
        LevelInfo info = level_manager_->get_level_info();
        ++info.question;
        // Where its texts land tells the next frame what changes.
        rehearsed_texts_.clear();
        TextCache& texts = ui_renderer_->text_cache();
        texts.note_drawn(&rehearsed_texts_);
        // The question's texts all sit on white panels.
        const Color white = palette::WHITE;
        texts.draw_ahead_onto(SDL_MapRGB(screen_->format, white.r, white.g, white.b));
        play_screen_->rehearse_question(ctx, play_view(), *next, info);
        texts.draw_ahead_onto(std::nullopt);
        texts.note_drawn(nullptr);
        rehearsed_trial_ = next;
    } else {
        // The summary's texts sit on its layer.
        const bool last = on_last_level();
        TextCache& texts = ui_renderer_->text_cache();
        texts.draw_ahead_onto(ui_renderer_->summary_layer_colour(ctx, last));
        if (last) {
            ui_renderer_->draw_game_complete(ctx, game_summary_lines());
        } else {
            ui_renderer_->draw_level_complete(ctx, level_summary_lines(), false);
        }
        texts.draw_ahead_onto(std::nullopt);
    }
    SDL_SetClipRect(screen_, nullptr);
    ui_renderer_->finish_frame(ctx);
}

void ChoiceGame::rehearse_next_level() {
    rehearsed_ = true;
    const std::vector<Trial>* next = level_manager_->prepare_next_level();
    if (next == nullptr || next->empty()) {
        return;
    }
    const Trial& first = next->front();
    // The first question as it will stand: its own layout (the next level may
    // show another number of options), no focus moved, nothing answered.
    const QuestionLayout layout =
        lay_out_question(cfg_, traits_.option_columns, static_cast<int>(first.options.size()));
    const std::vector<StudyScreen> no_study;
    const PlayView view{GameState::PLAYING,
                        false,
                        !first.study_text.empty(),
                        false,
                        settings_.show_answers,
                        settings_.strong_focus,
                        level_manager_.get(),
                        layout.board,
                        layout.prompt,
                        layout.options,
                        0,
                        -1,
                        no_study,
                        0};
    const LevelInfo info{level_manager_->current_level() + 2, 1, static_cast<int>(next->size()), 0};
    const DrawContext ctx = draw_context();
    const SDL_Rect nowhere{0, 0, 0, 0};
    SDL_SetClipRect(screen_, &nowhere);
    TextCache& texts = ui_renderer_->text_cache();
    const Color white = palette::WHITE;
    texts.draw_ahead_onto(SDL_MapRGB(screen_->format, white.r, white.g, white.b));
    play_screen_->rehearse_question(ctx, view, first, info);
    texts.draw_ahead_onto(std::nullopt);
    SDL_SetClipRect(screen_, nullptr);
    ui_renderer_->finish_frame(ctx);
}

namespace {

bool has_pictures(const Trial* trial) {
    return trial == nullptr || !trial->image.empty() || (trial->option_images && !trial->option_images->empty());
}

// The texts of `a` that `b` does not hold.
std::vector<Rect> texts_not_in(const std::vector<TextCache::Drawn>& a, const std::vector<TextCache::Drawn>& b) {
    std::vector<Rect> out;
    for (const TextCache::Drawn& t : a) {
        if (std::find(b.begin(), b.end(), t) == b.end()) {
            out.push_back(t.rect);
        }
    }
    return out;
}

}  // namespace

void ChoiceGame::request_next_question_redraw(const Change& change) {
    const Trial* answered = change.answered;
    const int focus_before = change.focus_before;
    request_redraw(ui_renderer_->feedback_area(change.toast.value_or(std::string()), option_rects_));
    const Trial* trial = level_manager_->get_current_trial();
    if (trial != nullptr && trial == rehearsed_trial_ && !has_pictures(trial) && !has_pictures(answered) &&
        !settings_.show_answers) {
        // The panels stay: the texts that went and came, and the ring, change.
        rehearsed_trial_ = nullptr;
        for (const Rect& r : texts_not_in(shown_texts_, rehearsed_texts_)) request_redraw(r);
        for (const Rect& r : texts_not_in(rehearsed_texts_, shown_texts_)) request_redraw(r);
        if (focus_before != keyboard_focus_index_) {
            for (const Rect& band : PlayScreen::focus_ring_bands(play_view(), focus_before)) request_redraw(band);
            for (const Rect& band : PlayScreen::focus_ring_bands(play_view(), keyboard_focus_index_))
                request_redraw(band);
        }
        return;
    }
    request_redraw(ui_renderer_->top_bar_area());
    request_redraw(board_rect_);
    for (int i = 0; i < static_cast<int>(option_rects_.size()); ++i) {
        request_redraw(PlayScreen::option_area(play_view(), i));
    }
}

namespace {

long long pixels(const Rect& r) { return r.empty() ? 0 : static_cast<long long>(r.width) * r.height; }

// The areas cut to the frame; two are joined into one when they meet, or when
// the pixels their joint rectangle adds cost less than one more drawing pass
// (which makes every drawing call of the screen again; about a sixteenth of the frame).
std::vector<Rect> joined_areas(const std::vector<Rect>& areas, Rect frame) {
    const long long pass = pixels(frame) / 16;
    std::vector<Rect> out;
    for (const Rect& area : areas) {
        Rect r = intersection(area, frame);
        if (r.empty()) {
            continue;
        }
        // Joining two may make the result worth joining with one joined before.
        for (bool joined = true; joined;) {
            joined = false;
            for (auto it = out.begin(); it != out.end(); ++it) {
                const Rect both = united(*it, r);
                if (!intersection(*it, r).empty() || pixels(both) - pixels(*it) - pixels(r) < pass) {
                    r = united(*it, r);
                    out.erase(it);
                    joined = true;
                    break;
                }
            }
        }
        out.push_back(r);
    }
    return out;
}

bool inside_any(const std::vector<Rect>& areas, const Rect& r) {
    return std::any_of(areas.begin(), areas.end(), [&](const Rect& a) { return a.covers(r); });
}

// Every text in one list and not in the other lies wholly inside one of the areas.
bool changed_texts_inside(const std::vector<TextCache::Drawn>& a, const std::vector<TextCache::Drawn>& b,
                          const std::vector<Rect>& areas) {
    for (const TextCache::Drawn& t : a) {
        if (std::find(b.begin(), b.end(), t) == b.end() && !inside_any(areas, t.rect)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool ChoiceGame::draw_changed_areas() {
    if (overlay_up_ != Overlay::None || changed_areas_.empty()) {
        return false;
    }
    // Each part is drawn anew in the frame surface and copied from there.
    display_->draw_in_frame();
    const std::vector<Rect> areas = joined_areas(changed_areas_, Rect{0, 0, screen_->w, screen_->h});
    for (const Rect& area : areas) {
        const SDL_Rect clip{area.x, area.y, area.width, area.height};
        SDL_SetClipRect(screen_, &clip);
        // Each pass makes every drawing call; the clip keeps its pixels inside the area.
        if (overlay_) {
            overlay_->begin_frame();
        }
        draw_screen();
    }
    SDL_SetClipRect(screen_, nullptr);
    // A text that came, went or moved outside the areas: the frame is drawn whole.
    if (!changed_texts_inside(drawn_texts_, shown_texts_, areas) ||
        !changed_texts_inside(shown_texts_, drawn_texts_, areas)) {
        return false;
    }
    shown_texts_ = drawn_texts_;
    display_->present(palette::BACKGROUND, areas);
    if (overlay_) {
        overlay_->end_frame(*this);
    }
    return true;
}

void ChoiceGame::draw_frame() {
    draw_screen();
    shown_texts_ = drawn_texts_;
    display_->present(palette::BACKGROUND);
}

void ChoiceGame::draw_screen() {
    drawn_texts_.clear();
    ui_renderer_->text_cache().note_drawn(&drawn_texts_);
    text_sink_->begin_frame();
    const DrawContext ctx = draw_context();
    if (overlay_up_ == Overlay::Settings) {
        draw_settings_screen(ctx);
        ui_renderer_->text_cache().note_drawn(nullptr);
        return;
    }
    if (overlay_up_ == Overlay::WhoIsPlaying) {
        draw_who_screen(ctx);
        ui_renderer_->text_cache().note_drawn(nullptr);
        return;
    }
    const Color bg = palette::BACKGROUND;
    const Uint32 background = SDL_MapRGB(screen_->format, bg.r, bg.g, bg.b);
    const bool summary = state_ == GameState::LEVEL_COMPLETE || state_ == GameState::GAME_COMPLETE;
    if (summary && ui_renderer_->shortcuts().no_clear_under_layers && ui_renderer_->layer_covers_screen(ctx)) {
        // The summary's layer paints every pixel from the background: the clear would be painted over unseen.
        ui_renderer_->screen_to_clear(background);
    } else {
        const std::vector<SDL_Rect> panels = ui_renderer_->shortcuts().clear_around_panels
                                                 ? PlayScreen::solid_panels(play_view())
                                                 : std::vector<SDL_Rect>{};
        fill_pixels_around(screen_, background, panels);
        if (panels.empty()) {
            ui_renderer_->screen_cleared();
        }
    }
    const bool stop_button = stop_button_shown();
    ui_renderer_->show_stop_button(stop_button && state_ != GameState::LEVEL_COMPLETE);
    ui_renderer_->show_repeat_button(repeat_button_shown());
    switch (state_) {
        case GameState::MENU: ui_renderer_->draw_menu(ctx); break;
        case GameState::PLAYING:
        case GameState::FEEDBACK:
            play_screen_->draw(ctx, play_view());
            if (feedback_timer_ > 0) {
                ui_renderer_->draw_feedback(ctx, feedback_text_, feedback_color_, option_rects_);
            }
            if (overlay_up_ == Overlay::ExitQuestion) {
                draw_exit_question(ctx);
            }
            break;
        case GameState::LEVEL_COMPLETE:
            ui_renderer_->draw_level_complete(ctx, summary_lines_, false);
            if (stop_button) {
                ui_renderer_->draw_stop_button(ctx);
            }
            if (overlay_up_ == Overlay::ExitQuestion) {
                draw_exit_question(ctx);
            }
            break;
        case GameState::GAME_COMPLETE: ui_renderer_->draw_game_complete(ctx, game_summary_lines()); break;
        case GameState::LICENSE: ui_renderer_->draw_license(ctx, license_scroll_offset_); break;
    }
    ui_renderer_->finish_frame(ctx);
    ui_renderer_->text_cache().note_drawn(nullptr);
}

DrawContext ChoiceGame::draw_context() const {
    return ui_renderer_->context(screen_, *text_sink_, focus_style(settings_), palette_for(settings_.high_contrast));
}

void ChoiceGame::draw_exit_question(const DrawContext& ctx) {
    if (overlay_) {
        // The page draws it, as one of its dialogs with two buttons.
        overlay_->show_exit_question();
        return;
    }
    if (build_.page_draws_texts) {
        return;
    }
    tallowen::draw_exit_question(ctx, cfg_, exit_question_leave_focused_);
}

void ChoiceGame::draw_settings_screen([[maybe_unused]] const DrawContext& ctx) {
#ifndef TALLOWEN_WEB
    const Color bg = palette::BACKGROUND;
    fill_pixels(ctx.frame, nullptr, SDL_MapRGB(ctx.frame->format, bg.r, bg.g, bg.b));
    ui_renderer_->screen_cleared();
    settings_screen_->draw(ctx);
    ui_renderer_->finish_frame(ctx);
#endif
}

void ChoiceGame::draw_who_screen(const DrawContext& ctx) {
    const Color bg = palette::BACKGROUND;
    fill_pixels(ctx.frame, nullptr, SDL_MapRGB(ctx.frame->format, bg.r, bg.g, bg.b));
    ui_renderer_->screen_cleared();
    who_screen_->draw(ctx);
    ui_renderer_->finish_frame(ctx);
}

}  // namespace tallowen
