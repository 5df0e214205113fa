// The carer's settings: how long the feedback stays, whether answers are
// shown, whether leaving a level is confirmed, a stronger focus ring, a
// full-screen start, the folder of the session file, the look (high
// contrast and large text), reading aloud, and which question packs play.
// Every default is the game as it plays with nothing set.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry.h"

namespace tallowen {

// How long the answer feedback stays: a number of seconds, or until a press.
struct FeedbackPacing {
    bool touch = false;
    double seconds = 0.0;  // meaningful when !touch
    friend bool operator==(const FeedbackPacing&, const FeedbackPacing&) = default;
};

// The size of every text: as the game is made, or a quarter larger, with
// the screens laid out again around it.
enum class TextSize { Normal, Large };
// When the play screen and the level summary show a stop button: once a
// finger has touched the screen or in full screen (auto), always, or never.
enum class StopButton { Auto, On, Off };

inline constexpr double FEEDBACK_SECONDS_MIN = 1.0;
inline constexpr double FEEDBACK_SECONDS_MAX = 30.0;
// The form a number of seconds takes, as an ECMAScript pattern: digits with at most one
// point, at least one digit, 32 characters at most. The page checks stored values with it
// before the game is loaded; the game's own parser accepts exactly the same texts.
inline constexpr const char* SECONDS_FORM = "^(?=.{1,32}$)(?=[^0-9]*[0-9])[0-9]*[.]?[0-9]*$";

struct Settings {
    // nullopt: the build's own feedback length (72 frames, 60 in the browser).
    std::optional<FeedbackPacing> feedback;
    bool show_answers = false;
    bool confirm_exit = false;
    bool strong_focus = false;
    bool fullscreen = false;
    // Darker borders, texts and focus ring.
    bool high_contrast = false;
    TextSize text_size = TextSize::Normal;
    StopButton stop_button = StopButton::Auto;
    // nullopt: the session logger's own folder.
    std::optional<std::filesystem::path> log_dir;
    // The question, its options, the encouragement and the summaries read aloud.
    bool read_aloud = false;
    // How fast they are read, 0.8 to 1.2; 1.0 is the voice's own rate.
    double speech_rate = 1.0;
    // Whether the built-in questions join the packs that play (a pack of
    // fewer than five questions always has them beside it).
    bool builtin_questions = true;
    // The packs that play, by their file names in the packs folders; none:
    // the built-in questions alone.
    std::vector<std::string> packs;

    // Frames the feedback stays up for, or nullopt when it waits for a press.
    // Seconds count as round(60 x s) frames in both builds.
    std::optional<int> feedback_frames(bool web) const;
    bool feedback_waits_for_press() const { return feedback && feedback->touch; }

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The keys, in the order they are written and listed.
inline constexpr std::array<std::string_view, 13> SETTING_KEYS = {
    "feedback_seconds", "show_answers",      "confirm_exit", "strong_focus", "stop_button",
    "high_contrast",    "text_size",         "fullscreen",   "log_dir",      "read_aloud",
    "speech_rate",      "builtin_questions", "packs"};
// The keys the browser build takes from its page.
inline constexpr std::array<std::string_view, 7> WEB_SETTING_KEYS = {
    "feedback_seconds", "show_answers", "confirm_exit", "strong_focus", "stop_button", "high_contrast", "text_size"};

// The default feedback length in seconds of a build (1.2, or 1 in the browser).
double default_feedback_seconds(bool web);

// "touch", or a decimal number of seconds from 1 to 30. Nothing else.
std::optional<FeedbackPacing> parse_feedback_seconds(std::string_view text);
// "on" or "off".
std::optional<bool> parse_switch(std::string_view text);
// "normal" or "large".
std::optional<TextSize> parse_text_size(std::string_view text);
// "auto", "on" or "off".
std::optional<StopButton> parse_stop_button(std::string_view text);
std::string_view stop_button_text(StopButton value);
// A plain decimal rate from 0.8 to 1.2.
std::optional<double> parse_speech_rate(std::string_view text);
inline constexpr double SPEECH_RATE_MIN = 0.8;
inline constexpr double SPEECH_RATE_MAX = 1.2;

// The shortest decimal text of a number of seconds ("1.2", "3", "7.5").
std::string seconds_text(double seconds);
std::string feedback_text(const FeedbackPacing& pacing);
inline std::string_view switch_text(bool on) { return on ? "on" : "off"; }
inline std::string_view text_size_text(TextSize size) { return size == TextSize::Large ? "large" : "normal"; }

// What a key accepts, in words, for messages.
std::string_view accepted_values(std::string_view key);

// Applies one key's value given as text; false (and nothing changed) when the
// key is unknown or the text is not one of its values.
bool apply_setting_text(Settings& settings, std::string_view key, std::string_view value);

// Settings handed over as "key=value" lines (the browser page's form). Lines
// with an unknown key or a value that does not parse are left out; so are
// keys the browser build does not take.
Settings settings_from_lines(std::string_view text, bool web);

// A pack as the settings screen lists it: its file name (what `packs`
// holds), its title and question count, or why it cannot play.
struct PackChoice {
    std::string name;
    std::string title;
    std::string description;  // one line; may be empty
    int questions = 0;
    std::string problem;  // empty when the pack loads
    std::vector<std::string> warnings;
};

// The focus ring's look under a setting.
struct FocusStyle {
    Color color;
    int padding = 6;
    int width = 4;
};
FocusStyle focus_style(bool strong);
// The ring the settings ask for: the strong one also under high contrast.
inline FocusStyle focus_style(const Settings& settings) {
    return focus_style(settings.strong_focus || settings.high_contrast);
}

}  // namespace tallowen
