// What differs between Windows, macOS, Linux and the browser build: the platform
// name, process set-up, resource and font locations, and pointer positions.
#pragma once

#include <SDL.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"
#include "sdl_handles.h"
#include "web_platform.h"

namespace tallowen {

// Lower-case identifier of the running system ("linux", "win32", "darwin", "emscripten", ...).
std::string platform_identifier();

// Platform name from an identifier: "Windows", "macOS", "Linux", or the identifier itself.
std::string platform_name_for(std::string_view identifier);
bool is_windows_id(std::string_view identifier);
bool is_macos_id(std::string_view identifier);
bool is_linux_id(std::string_view identifier);

std::string get_platform();
// The running platform by name. The game itself does not ask (the build's
// differences are chosen at compile time); the family's games may.
bool is_windows();
bool is_macos();
bool is_linux();

// Process set-up before SDL opens its window (DPI awareness, audio driver).
void setup_sdl_environment();

// The SDL_AUDIODRIVER rule, given the platform identifier and build kind; testable alone.
void apply_audio_driver_rule(std::string_view identifier, bool web_build);

inline constexpr std::string_view FONT_RELATIVE_PATH = "assets/fonts/malgun.ttf";

// The directory resource paths are relative to: the installed data directory when the
// program runs from an installed package, else the game/ directory of the source tree.
std::filesystem::path resource_base_dir();
bool running_installed();

// The game's folder in the user's data folders, as each platform spells its
// programs' folders: "Tallowen" on Windows, "tallowen" elsewhere.
std::string_view product_folder();
// Where the session file goes when the settings name no folder: the game's
// own folder from a source tree or a portable copy, the user's data folder
// once installed.
std::filesystem::path game_default_log_dir();
// The user's own folders of the game, as the platform names them: on Windows
// through the known-folder API (not the environment, which anyone can change),
// elsewhere by the XDG rules. Nothing when there is no home at all.
// Settings: %APPDATA%\tallowen (roaming), $XDG_CONFIG_HOME/tallowen or ~/.config/tallowen.
std::optional<std::filesystem::path> user_config_dir();
// Data the game makes for this computer (the records page): %LOCALAPPDATA%\tallowen,
// $XDG_DATA_HOME/tallowen or ~/.local/share/tallowen.
std::filesystem::path user_data_dir();
// Where question packs are looked for, in order: "packs" in the user's data
// folder, on Windows "packs" beside the program (a portable copy), and the
// game's own (the example pack), so a copy the carer changed wins.
std::vector<std::filesystem::path> pack_folders();
std::filesystem::path get_resource_path(std::string_view relative_path);

// A font counts only when it draws every Hangul syllable of the game's texts.
const std::vector<char32_t>& game_hangul_syllables();
bool covers_game_hangul(TTF_Font* font);

// The first font file of the lookup that exists and covers the game's Hangul.
std::optional<std::filesystem::path> get_font_path();
std::optional<std::filesystem::path> font_path_in(const std::filesystem::path& base);
std::string get_font_name();
std::string font_name_for(std::string_view identifier);

// Opens the interface font at a pixel size; never fails (falls back to the built-in font).
// The file, then the system font, each only when it covers the game's Hangul.
FontPtr load_ui_font(int size);
// Same, with the font file lookup rooted at a given base directory (tests).
FontPtr load_ui_font_from(const std::optional<std::filesystem::path>& font_file, int size);
// The built-in font, opened from memory.
FontPtr open_default_font(int size);
// System font of a family, looked up by name; nullptr when the system lacks that family.
FontPtr open_system_font(std::string_view family, int size);

#ifdef _WIN32
// The font file of a family in the font registry (the machine's fonts, then
// the user's own); family names compare without case and spaces.
std::optional<std::filesystem::path> windows_font_file(std::string_view family);
// Whether a program in `dir` counts as installed: the installer's marker is
// beside it, or it lies under Program Files.
bool windows_installed_at(const std::filesystem::path& dir);
#endif

// The page's canvas metrics object in the browser build; every field may be missing.
struct CanvasMetrics {
    std::optional<double> left, top, width, height;
    std::optional<double> clientX, clientY;
    std::optional<double> viewportWidth, viewportHeight;
};

std::optional<CanvasMetrics> _get_web_canvas_metrics();

// Pointer position of a mouse or finger press on the screen surface, or none;
// `web`: a finger is placed through the page's canvas metrics.
std::optional<Point> get_touch_pos(const SDL_Event& event, SDL_Surface* screen, bool web = IS_WEB_PLATFORM);

// The same rule with its inputs spelled out, for every build.
struct TouchInput {
    std::optional<Point> pos;    // a mouse press carries its pixel position
    std::optional<double> x, y;  // a finger press carries window fractions
};
TouchInput touch_input_of(const SDL_Event& event);
std::optional<Point> resolve_touch_pos(const TouchInput& input, int screen_w, int screen_h, bool web_build,
                                       const std::optional<CanvasMetrics>& metrics);
std::optional<Point> _map_web_client_to_screen(int screen_w, int screen_h, double client_x, double client_y,
                                               const std::optional<CanvasMetrics>& metrics);

double _clamp(double value, double minimum, double maximum);

}  // namespace tallowen
