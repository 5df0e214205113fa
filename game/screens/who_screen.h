// "Who is playing?": a tile for each resident, with their photo and name,
// and one for a guest, before the menu. Tiles are at least as tall as an
// answer button; when they do not all fit, they come a page at a time and the
// focus carries the page along.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "content/constants.h"
#include "geometry.h"
#include "platform/input.h"
#include "screens/draw_context.h"

namespace tallowen {

inline constexpr const char* WHO_TITLE = "누구세요?";
inline constexpr const char* WHO_GUEST = "손님";
inline constexpr const char* WHO_HINT = "사진을 누르거나, 화살표로 고르고 스페이스를 눌러 주세요.";

struct WhoTile {
    std::string name;
    std::string photo;  // a picture name load_icon knows; empty: none
    std::string note;   // a short line under the name; may be empty
};

struct WhoLayout {
    Rect title;
    std::vector<Rect> tiles;  // the tiles of the page shown, in order
    int first = 0;            // the index of the page's first tile
    int per_page = 0;
    int pages = 1;
    Rect previous;  // the page buttons, empty with one page
    Rect next;
};

class WhoScreen {
public:
    // `tiles`: the residents in order, then the guest.
    WhoScreen(const Config& cfg, std::vector<WhoTile> tiles, int title_height, int name_height);

    enum class Outcome { Ignored, Moved, Chosen };
    Outcome handle(const Input& input);
    // The tile chosen last (valid after Chosen), and the focused one.
    int chosen() const { return chosen_; }
    int focused() const { return focus_; }
    const std::vector<WhoTile>& tiles() const { return tiles_; }

    WhoLayout layout() const;
    void draw(const DrawContext& ctx) const;

    // The smallest a tile is ever made, in frame pixels.
    static constexpr int TILE_MIN_HEIGHT = 200;
    static constexpr int TILE_MIN_WIDTH = 200;

private:
    Config cfg_;
    std::vector<WhoTile> tiles_;
    int title_height_;
    int name_height_;
    int focus_ = 0;
    int chosen_ = -1;
};

}  // namespace tallowen
