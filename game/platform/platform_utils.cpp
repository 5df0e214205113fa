#include "platform/platform_utils.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "content/constants.h"
#include "content/language.h"
#include "platform/default_font.h"
#include "shared_session_logger.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h goes first: the other two build on it.
#include <windows.h>
// clang-format off
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on
#endif
#ifdef TALLOWEN_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>

#if defined(__SANITIZE_ADDRESS__)
#define TALLOWEN_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALLOWEN_LEAK_CHECKED 1
#endif
#endif

#ifdef TALLOWEN_LEAK_CHECKED
// fontconfig 2.14 loses 288 bytes while it parses the system configuration,
// once per process and even with FcFini. Its frames carry no frame pointers,
// so the report names only the library; the leak checker is told to pass over
// allocations made inside it and keeps watching everything else.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
#endif

namespace tallowen {

namespace {

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

[[maybe_unused]] std::string squash(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c != ' ' && c != '\t') {
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return out;
}

void ensure_ttf() {
    if (TTF_WasInit() == 0) {
        TTF_Init();
    }
}

// SDL speaks UTF-8 for file names on every platform; a narrow path on Windows
// is in the ANSI code page instead, which cannot hold every user name.
std::string sdl_file_name(const std::filesystem::path& p) {
    const std::u8string text = p.u8string();
    return {text.begin(), text.end()};
}

#ifndef TALLOWEN_WEB
// The program's own directory, as SDL reports it (UTF-8), or empty.
std::filesystem::path program_dir() {
    char* base = SDL_GetBasePath();
    if (base == nullptr) {
        return {};
    }
    std::string text(base);
    SDL_free(base);
    return {std::u8string(text.begin(), text.end())};
}
#endif

#ifdef _WIN32
std::optional<std::filesystem::path> known_folder(REFKNOWNFOLDERID id) {
    PWSTR raw = nullptr;
    std::optional<std::filesystem::path> folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw)) && raw != nullptr) {
        folder = std::filesystem::path(raw);
    }
    CoTaskMemFree(raw);
    return folder;
}

std::wstring lower(std::wstring text) {
    if (!text.empty()) CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Whether `inner` lies in `outer`, compared the way Windows compares names.
bool lies_within(const std::filesystem::path& inner, const std::filesystem::path& outer) {
    std::wstring in = lower(inner.lexically_normal().wstring());
    std::wstring out = lower(outer.lexically_normal().wstring());
    while (!out.empty() && (out.back() == L'\\' || out.back() == L'/')) out.pop_back();
    return !out.empty() && in.size() > out.size() && in.compare(0, out.size(), out) == 0 &&
           (in[out.size()] == L'\\' || in[out.size()] == L'/');
}

std::string utf8_of(std::wstring_view text) {
    if (text.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    }
    return out;
}
#endif

// Appends the Hangul syllables of UTF-8 `text` that `seen` does not hold yet.
void collect_hangul(std::string_view text, std::vector<char32_t>& out, std::vector<bool>& seen) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (length == 3 && i + 2 < text.size()) {
            const char32_t c = ((lead & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                               (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            if (c >= 0xAC00 && c <= 0xD7A3 && !seen[c - 0xAC00]) {
                seen[c - 0xAC00] = true;
                out.push_back(c);
            }
        }
        i += length;
    }
}

}  // namespace

const std::vector<char32_t>& game_hangul_syllables() {
    static const std::vector<char32_t> syllables = [] {
        std::vector<char32_t> out;
        std::vector<bool> seen(0xD7A4 - 0xAC00, false);
        for (std::string_view text : {GAME_TITLE, GAME_SUBTITLE, PAPER_BASIS, LICENSE_TEXT}) {
            collect_hangul(text, out, seen);
        }
        for (const Translation& t : TRANSLATIONS) collect_hangul(t.text, out, seen);
        for (const Memory& m : MEMORIES) {
            collect_hangul(m.q, out, seen);
            collect_hangul(m.a, out, seen);
            for (std::string_view w : m.w) collect_hangul(w, out, seen);
        }
        return out;
    }();
    return syllables;
}

bool covers_game_hangul(TTF_Font* font) {
    if (font == nullptr) return false;
    for (char32_t c : game_hangul_syllables()) {
        if (TTF_GlyphIsProvided32(font, c) == 0) return false;
    }
    return true;
}

std::string platform_identifier() {
#if defined(TALLOWEN_WEB)
    return "emscripten";
#elif defined(_WIN32)
    return "win32";
#elif defined(__APPLE__)
    return "darwin";
#elif defined(__linux__)
    return "linux";
#elif defined(__FreeBSD__)
    return "freebsd";
#else
    return "unknown";
#endif
}

bool is_windows_id(std::string_view id) { return starts_with(id, "win"); }
bool is_macos_id(std::string_view id) { return starts_with(id, "darwin"); }
bool is_linux_id(std::string_view id) { return starts_with(id, "linux"); }

std::string platform_name_for(std::string_view id) {
    if (is_windows_id(id)) return "Windows";
    if (is_macos_id(id)) return "macOS";
    if (is_linux_id(id)) return "Linux";
    return std::string(id);
}

std::string get_platform() { return platform_name_for(platform_identifier()); }
bool is_windows() { return is_windows_id(platform_identifier()); }
bool is_macos() { return is_macos_id(platform_identifier()); }
bool is_linux() { return is_linux_id(platform_identifier()); }

void apply_audio_driver_rule(std::string_view identifier, bool web_build) {
    if (web_build || !is_linux_id(identifier)) {
        return;
    }
    // A variable that is present, even empty, is the user's choice and stays.
    if (std::getenv("SDL_AUDIODRIVER") == nullptr) {
#ifdef _WIN32
        _putenv_s("SDL_AUDIODRIVER", "pulseaudio");
#else
        setenv("SDL_AUDIODRIVER", "pulseaudio", 0);
#endif
    }
}

void setup_sdl_environment() {
#ifdef _WIN32
    // Without DPI awareness Windows scales the window up and blurs it; any failure is harmless.
    if (HMODULE user32 = LoadLibraryA("user32.dll")) {
        using SetAware = BOOL(WINAPI*)();
        // Through void*: the looked-up function has its own type, not FARPROC's.
        if (auto fn =
                reinterpret_cast<SetAware>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")))) {
            fn();
        }
    }
#else
    apply_audio_driver_rule(platform_identifier(), IS_WEB_PLATFORM);
#endif
}

#ifdef _WIN32
bool windows_installed_at(const std::filesystem::path& dir) {
    std::error_code ec;
    if (std::filesystem::exists(dir / TALLOWEN_INSTALLED_MARKER, ec)) {
        return true;
    }
    // A copy put under Program Files by hand is installed all the same: a
    // normal user cannot write there.
    for (REFKNOWNFOLDERID id : {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86}) {
        if (auto folder = known_folder(id); folder && lies_within(dir, *folder)) {
            return true;
        }
    }
    return false;
}
#endif

bool running_installed() {
#if defined(TALLOWEN_WEB)
    return false;
#elif defined(_WIN32)
    static const bool installed = [] {
        std::filesystem::path dir = program_dir();
        return !dir.empty() && windows_installed_at(dir);
    }();
    return installed;
#else
    static const bool installed = [] {
        std::filesystem::path exe_dir = program_dir();
        if (exe_dir.empty()) {
            return false;
        }
        std::error_code ec;
        return std::filesystem::is_directory(exe_dir / ".." / TALLOWEN_DATA_SUBDIR / "assets", ec);
    }();
    return installed;
#endif
}

std::filesystem::path resource_base_dir() {
#if defined(TALLOWEN_WEB)
    return "/game";
#elif defined(_WIN32)
    // The installer, the portable zip and the build tree all put the resource
    // directory beside the program.
    static const std::filesystem::path base = [] {
        std::filesystem::path dir = program_dir();
        std::error_code ec;
        if (!dir.empty() && std::filesystem::is_directory(dir / "assets", ec)) {
            return dir.lexically_normal();
        }
        return std::filesystem::path(TALLOWEN_SOURCE_GAME_DIR).make_preferred();
    }();
    return base;
#else
    if (running_installed()) {
        return std::filesystem::weakly_canonical(program_dir() / ".." / TALLOWEN_DATA_SUBDIR);
    }
    return {TALLOWEN_SOURCE_GAME_DIR};
#endif
}

std::string_view product_folder() {
#ifdef _WIN32
    return "Tallowen";
#else
    return "tallowen";
#endif
}

std::filesystem::path game_default_log_dir() { return default_log_dir(product_folder(), running_installed()); }

std::optional<std::filesystem::path> user_config_dir() {
#ifdef _WIN32
    if (auto base = known_folder(FOLDERID_RoamingAppData)) return *base / "tallowen";
    return std::nullopt;
#else
    auto absolute_env = [](const char* name) -> std::optional<std::filesystem::path> {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') return std::nullopt;
        std::filesystem::path p(value);
        if (!p.is_absolute()) return std::nullopt;
        return p;
    };
    if (auto base = absolute_env("XDG_CONFIG_HOME")) return *base / "tallowen";
    if (auto home = absolute_env("HOME")) return *home / ".config" / "tallowen";
    return std::nullopt;
#endif
}

std::filesystem::path user_data_dir() {
#ifdef _WIN32
    // Local, not roaming: the page is made again whenever it is asked for.
    if (auto base = known_folder(FOLDERID_LocalAppData)) return *base / "tallowen";
#endif
    // The records' own data folder without its session_logs.
    return default_log_dir(product_folder(), true).parent_path();
}

std::vector<std::filesystem::path> pack_folders() {
    std::vector<std::filesystem::path> folders = {user_data_dir() / "packs"};
#if defined(_WIN32)
    if (std::filesystem::path dir = program_dir(); !dir.empty()) folders.push_back(dir / "packs");
#endif
    folders.push_back(get_resource_path("assets/packs"));
#if defined(TALLOWEN_BUILD_PACKS_DIR) && !defined(_WIN32)
    // A source tree's program: the example pack is drawn into the build tree.
    if (!running_installed()) folders.emplace_back(TALLOWEN_BUILD_PACKS_DIR);
#endif
    return folders;
}

std::filesystem::path get_resource_path(std::string_view relative_path) {
    return resource_base_dir() / std::filesystem::path(relative_path).make_preferred();
}

namespace {

// A font file opened at a size, kept only when it can draw the game's texts.
FontPtr open_covering_font(const std::filesystem::path& file, int size) {
    ensure_ttf();
    FontPtr font{TTF_OpenFont(sdl_file_name(file).c_str(), size)};
    if (!covers_game_hangul(font.get())) return nullptr;
    return font;
}

}  // namespace

std::optional<std::filesystem::path> font_path_in(const std::filesystem::path& base) {
    for (std::string_view rel :
         {FONT_RELATIVE_PATH, std::string_view("malgun.ttf"), std::string_view("NotoSansKR-VF.ttf")}) {
        std::filesystem::path candidate = base / std::filesystem::path(rel).make_preferred();
        std::error_code ec;
        // A file that is there but lacks Hangul (a Latin-only font put in its
        // place) would show every Korean text as boxes: the lookup goes on.
        if (std::filesystem::exists(candidate, ec) && open_covering_font(candidate, 16)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> get_font_path() { return font_path_in(resource_base_dir()); }

std::string font_name_for(std::string_view identifier) {
    if (is_windows_id(identifier)) return "malgungothic";
    if (is_macos_id(identifier)) return "applegothic";
    return "notosanscjkkr";
}

std::string get_font_name() { return font_name_for(platform_identifier()); }

FontPtr open_default_font(int size) {
    ensure_ttf();
    auto data = default_font_data();
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
    return FontPtr(TTF_OpenFontRW(rw, 1, size));
}

#ifdef _WIN32
namespace {

// The families a font registry entry names: "Malgun Gothic & Malgun Gothic
// Semilight (TrueType)" names two.
std::vector<std::string> registry_families(std::wstring_view entry) {
    std::string text = utf8_of(entry);
    if (auto open = text.rfind(" ("); open != std::string::npos && text.back() == ')') {
        text.erase(open);
    }
    std::vector<std::string> families;
    std::size_t start = 0;
    for (;;) {
        std::size_t amp = text.find(" & ", start);
        families.push_back(text.substr(start, amp == std::string::npos ? std::string::npos : amp - start));
        if (amp == std::string::npos) break;
        start = amp + 3;
    }
    return families;
}

}  // namespace

std::optional<std::filesystem::path> windows_font_file(std::string_view family) {
    const std::string wanted = squash(family);
    const std::optional<std::filesystem::path> fonts_dir = known_folder(FOLDERID_Fonts);
    // Fonts installed for everyone, then the user's own (which the registry
    // lists with full paths).
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0, KEY_READ, &key) !=
            ERROR_SUCCESS) {
            continue;
        }
        std::optional<std::filesystem::path> found;
        for (DWORD i = 0; !found; ++i) {
            wchar_t name[512];
            DWORD name_len = 512;
            wchar_t data[1024];
            DWORD data_size = sizeof data - sizeof(wchar_t);
            DWORD type = 0;
            LONG rc = RegEnumValueW(key, i, name, &name_len, nullptr, &type, reinterpret_cast<BYTE*>(data), &data_size);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
            data[data_size / sizeof(wchar_t)] = L'\0';
            bool match = false;
            for (const std::string& f : registry_families(std::wstring_view(name, name_len))) {
                match = match || squash(f) == wanted;
            }
            if (!match) continue;
            std::filesystem::path file(data);
            if (!file.has_root_directory()) {  // a bare name lies in the fonts folder
                if (!fonts_dir) continue;
                file = *fonts_dir / file;
            }
            std::error_code ec;
            if (std::filesystem::is_regular_file(file, ec)) found = file;
        }
        RegCloseKey(key);
        if (found) return found;
    }
    return std::nullopt;
}
#endif

FontPtr open_system_font(std::string_view family, int size) {
#if defined(_WIN32)
    ensure_ttf();
    if (auto file = windows_font_file(family)) {
        return FontPtr(TTF_OpenFont(sdl_file_name(*file).c_str(), size));
    }
    return nullptr;
#elif defined(TALLOWEN_HAVE_FONTCONFIG)
    ensure_ttf();
    if (FcInit() == FcFalse) {
        return nullptr;
    }
    std::string fam(family);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(fam.c_str()));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FontPtr font;
    if (match != nullptr) {
        // fontconfig always offers some font; only the requested family counts.
        bool family_found = false;
        FcChar8* name = nullptr;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
            if (squash(reinterpret_cast<const char*>(name)) == squash(family)) {
                family_found = true;
                break;
            }
        }
        FcChar8* file = nullptr;
        int index = 0;
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        if (family_found && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            font.reset(TTF_OpenFontIndex(reinterpret_cast<const char*>(file), size, index));
        }
        FcPatternDestroy(match);
    }
    return font;
#else
    (void)family;
    (void)size;
    return nullptr;
#endif
}

FontPtr load_ui_font_from(const std::optional<std::filesystem::path>& font_file, int size) {
    ensure_ttf();
    if (font_file) {
        if (FontPtr font = open_covering_font(*font_file, size)) {
            return font;
        }
    }
    if (FontPtr font = open_system_font(get_font_name(), size); covers_game_hangul(font.get())) {
        return font;
    }
    return open_default_font(size);
}

FontPtr load_ui_font(int size) { return load_ui_font_from(get_font_path(), size); }

double _clamp(double value, double minimum, double maximum) {
    // NaN compares false both ways; it lands on the lower bound.
    if (!(value >= minimum)) return minimum;
    if (value > maximum) return maximum;
    return value;
}

#ifndef TALLOWEN_WEB
// The browser build reads the page's object (web/web_page.cpp); a desktop has none.
std::optional<CanvasMetrics> _get_web_canvas_metrics() { return std::nullopt; }
#endif

std::optional<Point> _map_web_client_to_screen(int screen_w, int screen_h, double client_x, double client_y,
                                               const std::optional<CanvasMetrics>& metrics) {
    if (!metrics) return std::nullopt;
    if (!metrics->width || !metrics->height || *metrics->width == 0.0 || *metrics->height == 0.0) {
        return std::nullopt;
    }
    // A page that publishes the size without the corner is taken to have its canvas at the origin.
    double left = metrics->left.value_or(0.0);
    double top = metrics->top.value_or(0.0);
    double rel_x = _clamp((client_x - left) / *metrics->width, 0.0, 1.0);
    double rel_y = _clamp((client_y - top) / *metrics->height, 0.0, 1.0);
    return Point{static_cast<int>(rel_x * screen_w), static_cast<int>(rel_y * screen_h)};
}

TouchInput touch_input_of(const SDL_Event& event) {
    TouchInput in;
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: in.pos = Point{event.button.x, event.button.y}; break;
        case SDL_MOUSEMOTION: in.pos = Point{event.motion.x, event.motion.y}; break;
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            in.x = event.tfinger.x;
            in.y = event.tfinger.y;
            break;
        default: break;
    }
    return in;
}

std::optional<Point> resolve_touch_pos(const TouchInput& input, int screen_w, int screen_h, bool web_build,
                                       const std::optional<CanvasMetrics>& metrics) {
    if (input.pos) {
        return input.pos;
    }
    if (web_build && metrics) {
        if (metrics->clientX && metrics->clientY) {
            if (auto p = _map_web_client_to_screen(screen_w, screen_h, *metrics->clientX, *metrics->clientY, metrics)) {
                return p;
            }
        }
        if (input.x && input.y && metrics->viewportWidth && metrics->viewportHeight && *metrics->viewportWidth != 0.0 &&
            *metrics->viewportHeight != 0.0 && std::isfinite(*input.x) && std::isfinite(*input.y)) {
            if (auto p = _map_web_client_to_screen(screen_w, screen_h, *input.x * *metrics->viewportWidth,
                                                   *input.y * *metrics->viewportHeight, metrics)) {
                return p;
            }
        }
    }
    if (input.x && input.y) {
        return Point{static_cast<int>(_clamp(*input.x, 0.0, 1.0) * screen_w),
                     static_cast<int>(_clamp(*input.y, 0.0, 1.0) * screen_h)};
    }
    return std::nullopt;
}

std::optional<Point> get_touch_pos(const SDL_Event& event, SDL_Surface* screen, bool web) {
    int w = screen != nullptr ? screen->w : 0;
    int h = screen != nullptr ? screen->h : 0;
    return resolve_touch_pos(touch_input_of(event), w, h, web, web ? _get_web_canvas_metrics() : std::nullopt);
}

}  // namespace tallowen
