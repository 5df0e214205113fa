#include "web_dom_overlay.h"

#include <memory>

#include "platform_utils.h"

namespace tallowen {

namespace {

// One installation per game object, kept by the game itself for the rest of the run.
struct Installation {
    std::unique_ptr<BrowserOverlayBridge> bridge;
    std::function<void()> own_update;
    std::function<void()> own_draw;
    std::string bundle;
};

OverlayCapture& capture_of(ChoiceGame& game) {
    if (!game._quilix_overlay_capture) {
        game._quilix_overlay_capture.emplace();
    }
    return *game._quilix_overlay_capture;
}

void replace_renderer_operations(ChoiceGame& game) {
    UIRenderer* ui = game.ui_renderer.get();
    if (ui == nullptr) {
        return;
    }
    ChoiceGame* g = &game;
    ui->draw_menu = [] {};
    ui->draw_license = [g](int /*scroll_offset*/) { capture_of(*g).modal = _capture_license(); };
    ui->draw_feedback = [g](const std::string& text, Color /*color*/) { capture_of(*g).toast = text; };
    ui->draw_level_complete = [g](const Lines& summary_lines, bool /*is_last_level*/) {
        capture_of(*g).modal = _capture_level_complete(summary_lines);
    };
    ui->draw_game_complete = [g](const Lines& summary_lines) {
        capture_of(*g).modal = _capture_game_complete(summary_lines);
    };
    ui->draw_top_bar = [g](const Lines& left, const std::optional<std::string>& center,
                           const std::optional<Lines>& right) {
        capture_of(*g).hud = HudRecord{left, center.value_or(std::string()), right.value_or(Lines{})};
    };
}

}  // namespace

BrowserOverlayBridge* overlay_bridge(ChoiceGame& game) {
    auto* inst = static_cast<Installation*>(game._quilix_overlay.get());
    return inst != nullptr ? inst->bridge.get() : nullptr;
}

ChoiceGame& apply_web_dom_overlay(ChoiceGame& game, std::string_view bundle, std::unique_ptr<PageHost> host,
                                  bool force) {
    if (!IS_WEB_PLATFORM && !force) {
        return game;
    }
    if (!host) {
        host = make_default_page_host();
    }
    auto inst = std::make_shared<Installation>();
    inst->bridge = std::make_unique<BrowserOverlayBridge>(std::move(host));
    inst->bundle = std::string(bundle);
    game._quilix_overlay_capture = OverlayCapture{};
    replace_renderer_operations(game);
    inst->own_update = game.update_step;
    inst->own_draw = game.draw_step;

    BrowserOverlayBridge* bridge = inst->bridge.get();
    ChoiceGame* g = &game;
    std::function<void()> own_update = inst->own_update;
    std::function<void()> own_draw = inst->own_draw;
    game._quilix_overlay = inst;

    game.update_step = [g, bridge, own_update] {
        std::optional<std::string> action = bridge->consume_action();
        _handle_action(*g, action, *bridge);
        own_update();
    };
    game.draw_step = [g, bridge, own_draw] {
        g->_quilix_overlay_capture = OverlayCapture{};
        try {
            g->_reset_web_content_blocks();
        } catch (...) {
        }
        own_draw();
        bridge->sync(_build_payload(*g));
    };
    return game;
}

void _reset_start_fields(ChoiceGame& game) {
    game.total_score = 0;
    game.total_trials = 0;
    game.license_scroll_offset = 0;
    game.summary_lines.clear();
    game.feedback_text.clear();
    game.feedback_timer = 0;
}

void _advance_level(ChoiceGame& game) {
    if (!game.level_manager) {
        return;
    }
    if (_safe_is_last(game)) {
        game.state = GameState::GAME_COMPLETE;
        try {
            game._finish_session("completed");
        } catch (...) {
        }
        return;
    }
    game.level_manager->next_level();
    game.start_level(game.level_manager->current_level());
}

void _go_menu(ChoiceGame& game) {
    if (game.state != GameState::MENU && game.state != GameState::GAME_COMPLETE) {
        try {
            game._finish_session("stopped");
        } catch (...) {
        }
    }
    game.license_scroll_offset = 0;
    game.feedback_text.clear();
    game.feedback_timer = 0;
    game.summary_lines.clear();
    game.state = GameState::MENU;
}

void _handle_action(ChoiceGame& game, const std::optional<std::string>& action, BrowserOverlayBridge& bridge) {
    if (!action) {
        return;
    }
    const GameState s = game.state;
    if (*action == "start" && s == GameState::MENU) {
        _reset_start_fields(game);
        game.start_level(0);
    } else if (*action == "next" && s == GameState::LEVEL_COMPLETE) {
        _advance_level(game);
    } else if (*action == "stop" && (s == GameState::PLAYING || s == GameState::FEEDBACK)) {
        // The page's stop button, once confirmed: the same as Escape during play.
        game._finish_session("stopped");
        game.state = GameState::MENU;
    } else if (*action == "menu" &&
               (s == GameState::LEVEL_COMPLETE || s == GameState::GAME_COMPLETE || s == GameState::LICENSE)) {
        _go_menu(game);
    } else {
        return;
    }
    bridge.focus();
}

}  // namespace tallowen
