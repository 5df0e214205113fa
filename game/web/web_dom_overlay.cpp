#include "web/web_dom_overlay.h"

#include <utility>

#include "content/care_texts.h"
#include "engine/choice_engine.h"
#include "platform/input.h"
#include "platform/platform_utils.h"

namespace tallowen {

WebDomOverlay::WebDomOverlay(std::unique_ptr<PageHost> host, std::string bundle)
    : bridge_(std::move(host)), bundle_(std::move(bundle)) {}

void WebDomOverlay::take_over_screens(UIRenderer& ui) { ui.watch_screens(this, true); }

bool WebDomOverlay::top_bar(const Lines& left, const std::optional<std::string>& center,
                            const std::optional<Lines>& right) {
    capture_.hud = HudRecord{left, center.value_or(std::string()), right.value_or(Lines{})};
    return true;
}

bool WebDomOverlay::feedback(const std::string& text, Color /*color*/) {
    capture_.toast = text;
    return true;
}

bool WebDomOverlay::level_complete(const Lines& summary_lines, bool /*is_last_level*/) {
    capture_.modal = capture_level_complete(summary_lines);
    return true;
}

bool WebDomOverlay::game_complete(const Lines& summary_lines) {
    capture_.modal = capture_game_complete(summary_lines);
    return true;
}

bool WebDomOverlay::license(int /*scroll_offset*/) {
    capture_.modal = capture_license();
    return true;
}

void WebDomOverlay::take_page_action(ChoiceGame& game) {
    const std::optional<std::string> action = bridge_.consume_action();
    took_action_ = action.has_value();
    if (!action) {
        return;
    }
    const std::optional<Input> input = input_from_page_action(*action);
    // The canvas gets the keyboard back once a page button did something.
    if (input && game.apply(*input)) {
        bridge_.focus();
    }
}

void WebDomOverlay::begin_frame() { capture_ = OverlayCapture{}; }

void WebDomOverlay::end_frame(const ChoiceGame& game) {
    JsonValue payload = build_payload(game.state(), capture_, game.content_blocks());
    if (game.question_heard_again()) {
        // Only while reading aloud is on: the page shows its "다시 듣기" when it has a voice.
        JsonObject fields = payload.as_object();
        fields.emplace_back("repeatButton", true);
        payload = JsonValue(std::move(fields));
    }
    bridge_.sync(payload);
}

void WebDomOverlay::idle_frame() { bridge_.resync(); }

void WebDomOverlay::show_exit_question() {
    ModalRecord modal;
    modal.modalTitle = std::string(EXIT_QUESTION_TITLE);
    modal.modalBody = std::string(EXIT_QUESTION_BODY);
    modal.primaryAction = "exit-stay";
    modal.primaryLabel = std::string(EXIT_QUESTION_STAY);
    modal.secondaryAction = "exit-leave";
    modal.secondaryLabel = std::string(EXIT_QUESTION_LEAVE);
    capture_.modal = std::move(modal);
}

ChoiceGame& apply_web_dom_overlay(ChoiceGame& game, std::string_view bundle, std::unique_ptr<PageHost> host,
                                  bool force) {
    if (!IS_WEB_PLATFORM && !force) {
        return game;
    }
    if (!host) {
        host = make_default_page_host();
    }
    game.install_overlay(std::make_unique<WebDomOverlay>(std::move(host), std::string(bundle)));
    return game;
}

WebDomOverlay* web_overlay(const ChoiceGame& game) {
    // The browser overlay is the only page link there is.
    return static_cast<WebDomOverlay*>(game.overlay());
}

BrowserOverlayBridge* overlay_bridge(ChoiceGame& game) {
    WebDomOverlay* overlay = web_overlay(game);
    return overlay != nullptr ? &overlay->bridge() : nullptr;
}

}  // namespace tallowen
