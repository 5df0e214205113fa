#include "settings/settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "content/constants.h"

namespace tallowen {

namespace {

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// A plain decimal: digits with at most one point, no sign, exponent, hex or words.
std::optional<double> plain_decimal(std::string_view s) {
    if (s.empty() || s.size() > 32) return std::nullopt;
    int points = 0;
    int digits = 0;
    for (char c : s) {
        if (c == '.') {
            ++points;
        } else if (c >= '0' && c <= '9') {
            ++digits;
        } else {
            return std::nullopt;
        }
    }
    if (points > 1 || digits == 0) return std::nullopt;
    return std::strtod(std::string(s).c_str(), nullptr);
}

}  // namespace

double default_feedback_seconds(bool web) {
    const int frames = web ? std::min(FEEDBACK_DURATION, FPS) : FEEDBACK_DURATION;
    return static_cast<double>(frames) / FPS;
}

std::optional<int> Settings::feedback_frames(bool web) const {
    if (!feedback) {
        return web ? std::min(FEEDBACK_DURATION, FPS) : FEEDBACK_DURATION;
    }
    if (feedback->touch) {
        return std::nullopt;
    }
    return static_cast<int>(std::lround(60.0 * feedback->seconds));
}

std::optional<FeedbackPacing> parse_feedback_seconds(std::string_view text) {
    text = trim(text);
    if (text == "touch") {
        return FeedbackPacing{true, 0.0};
    }
    std::optional<double> seconds = plain_decimal(text);
    if (!seconds || *seconds < FEEDBACK_SECONDS_MIN || *seconds > FEEDBACK_SECONDS_MAX) {
        return std::nullopt;
    }
    return FeedbackPacing{false, *seconds};
}

std::optional<bool> parse_switch(std::string_view text) {
    text = trim(text);
    if (text == "on") return true;
    if (text == "off") return false;
    return std::nullopt;
}

std::optional<TextSize> parse_text_size(std::string_view text) {
    text = trim(text);
    if (text == "normal") return TextSize::Normal;
    if (text == "large") return TextSize::Large;
    return std::nullopt;
}

std::optional<StopButton> parse_stop_button(std::string_view text) {
    text = trim(text);
    if (text == "auto") return StopButton::Auto;
    if (text == "on") return StopButton::On;
    if (text == "off") return StopButton::Off;
    return std::nullopt;
}

std::string_view stop_button_text(StopButton value) {
    switch (value) {
        case StopButton::On: return "on";
        case StopButton::Off: return "off";
        case StopButton::Auto: break;
    }
    return "auto";
}

std::optional<double> parse_speech_rate(std::string_view text) {
    std::optional<double> rate = plain_decimal(trim(text));
    if (!rate || *rate < SPEECH_RATE_MIN || *rate > SPEECH_RATE_MAX) {
        return std::nullopt;
    }
    return rate;
}

std::string seconds_text(double seconds) {
    // Fixed notation with as few decimals as read back the same number.
    std::array<char, 64> buffer{};
    for (int decimals = 0; decimals <= 17; ++decimals) {
        std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, seconds);
        if (std::strtod(buffer.data(), nullptr) == seconds) break;
    }
    return buffer.data();
}

std::string feedback_text(const FeedbackPacing& pacing) {
    return pacing.touch ? std::string("touch") : seconds_text(pacing.seconds);
}

std::string_view accepted_values(std::string_view key) {
    if (key == "feedback_seconds") return "a number of seconds from 1 to 30, or touch";
    if (key == "log_dir") return "a folder";
    if (key == "text_size") return "normal or large";
    if (key == "packs") return "a list of pack names";
    if (key == "stop_button") return "auto, on or off";
    if (key == "speech_rate") return "a rate from 0.8 to 1.2";
    return "on or off";
}

bool apply_setting_text(Settings& settings, std::string_view key, std::string_view value) {
    if (key == "feedback_seconds") {
        auto pacing = parse_feedback_seconds(value);
        if (!pacing) return false;
        settings.feedback = *pacing;
        return true;
    }
    if (key == "log_dir") {
        value = trim(value);
        if (value.empty()) return false;
        settings.log_dir = std::filesystem::path(std::string(value));
        return true;
    }
    if (key == "text_size") {
        auto size = parse_text_size(value);
        if (!size) return false;
        settings.text_size = *size;
        return true;
    }
    if (key == "stop_button") {
        auto choice = parse_stop_button(value);
        if (!choice) return false;
        settings.stop_button = *choice;
        return true;
    }
    if (key == "speech_rate") {
        auto rate = parse_speech_rate(value);
        if (!rate) return false;
        settings.speech_rate = *rate;
        return true;
    }
    bool Settings::*field = nullptr;
    if (key == "show_answers") field = &Settings::show_answers;
    if (key == "confirm_exit") field = &Settings::confirm_exit;
    if (key == "strong_focus") field = &Settings::strong_focus;
    if (key == "fullscreen") field = &Settings::fullscreen;
    if (key == "read_aloud") field = &Settings::read_aloud;
    if (key == "high_contrast") field = &Settings::high_contrast;
    if (key == "builtin_questions") field = &Settings::builtin_questions;
    if (field == nullptr) return false;
    auto on = parse_switch(value);
    if (!on) return false;
    settings.*field = *on;
    return true;
}

Settings settings_from_lines(std::string_view text, bool web) {
    Settings settings;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, eq));
        if (web &&
            std::find(std::begin(WEB_SETTING_KEYS), std::end(WEB_SETTING_KEYS), key) == std::end(WEB_SETTING_KEYS)) {
            continue;
        }
        apply_setting_text(settings, key, line.substr(eq + 1));
    }
    return settings;
}

FocusStyle focus_style(bool strong) {
    if (!strong) {
        auto accent = COLORS.find("ACCENT");
        return {accent != COLORS.end() ? accent->second : Color{59, 130, 246}, 6, 4};
    }
    // A dark amber: over 6:1 against the background and the white of the
    // buttons, and half as thick again, with the same 2-pixel gap to the option.
    return {Color{130, 82, 18}, 8, 6};
}

}  // namespace tallowen
