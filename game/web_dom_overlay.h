// The browser build's overlay: the renderer's text screens become captures for the
// page, the frame's update and draw are wrapped, and the page's buttons act.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "choice_engine.h"
#include "page_bridge.h"

namespace tallowen {

// Installs the overlay (browser build, or `force` in tests) and returns the same game.
ChoiceGame& apply_web_dom_overlay(ChoiceGame& game, std::string_view bundle, std::unique_ptr<PageHost> host = nullptr,
                                  bool force = false);

// The installed bridge of a game, or nullptr when no overlay is installed.
BrowserOverlayBridge* overlay_bridge(ChoiceGame& game);

void _handle_action(ChoiceGame& game, const std::optional<std::string>& action, BrowserOverlayBridge& bridge);
void _reset_start_fields(ChoiceGame& game);
void _advance_level(ChoiceGame& game);
void _go_menu(ChoiceGame& game);

}  // namespace tallowen
