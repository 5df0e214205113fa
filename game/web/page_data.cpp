#include "web/page_data.h"

#include <algorithm>
#include <climits>

#include "content/care_texts.h"
#include "content/constants.h"
#include "engine/choice_engine.h"
#include "engine/layout.h"
#include "platform/session_place.h"
#include "settings/settings.h"
#include "shared_session_logger.h"
#include "util/json.h"

namespace tallowen {

namespace {

JsonValue rect_json(const Rect& r) { return JsonObject{{"x", r.x}, {"y", r.y}, {"w", r.width}, {"h", r.height}}; }

// The lowest option and the narrowest gap between two options of any level's
// questions, in game pixels: what the smallest target on the canvas is.
// With large text, also the lowest row any option reaches.
JsonValue smallest_options_json(const Config& config, int option_columns) {
    const std::optional<TextRoom> room =
        config.LARGE_TEXT ? std::optional<TextRoom>(page_text_room(config)) : std::nullopt;
    int height = INT_MAX;
    int gap = INT_MAX;
    int bottom = 0;
    for (int level = 0; level < TOTAL_LEVELS; ++level) {
        const QuestionLayout layout =
            lay_out_question(config, option_columns, get_level_config(level).option_count, room);
        for (std::size_t i = 0; i < layout.options.size(); ++i) {
            const Rect& r = layout.options[i];
            height = std::min(height, r.height);
            bottom = std::max(bottom, r.bottom());
            for (std::size_t j = i + 1; j < layout.options.size(); ++j) {
                const Rect& o = layout.options[j];
                const int apart = std::max({o.x - r.right(), r.x - o.right(), o.y - r.bottom(), r.y - o.bottom()});
                gap = std::min(gap, apart);
            }
        }
    }
    if (!config.LARGE_TEXT) {
        return JsonObject{{"height", height}, {"gap", gap}};
    }
    return JsonObject{{"height", height}, {"gap", gap}, {"bottom", bottom}};
}

JsonValue game_json(int option_columns) {
    const ScreenSize size = screen_size_for_display(std::nullopt);
    const Config config = make_config(size);
    const Rect board = lay_out_question(config, 1, 0).board;
    return JsonObject{
        {"width", size.width},
        {"height", size.height},
        {"board", rect_json(board)},
        {"smallestOption", smallest_options_json(config, option_columns)},
        // With large text the options grow and reach further down.
        {"largeTextOption", smallest_options_json(with_large_text(config, true), option_columns)},
        {"gameKey", GAME_SESSION_NAME},
        {"sessionDir", default_session_dir(true).generic_string()},
        {"sessionFileName", session_file_name(GAME_SESSION_NAME).generic_string()},
        {"csvHeader", SESSION_CSV_HEADER},
        // How long the settings are held to open, as on the desktop.
        {"settingsHoldMs", SETTINGS_HOLD_FRAMES * 1000 / FPS},
    };
}

// Each key the browser build takes, with what it accepts and its value when none is stored.
JsonValue settings_json() {
    const Settings defaults;
    JsonObject keys;
    for (std::string_view key : WEB_SETTING_KEYS) {
        if (key == "feedback_seconds") {
            keys.emplace_back(std::string(key), JsonObject{{"kind", "seconds"},
                                                           {"words", JsonArray{"touch"}},
                                                           {"min", FEEDBACK_SECONDS_MIN},
                                                           {"max", FEEDBACK_SECONDS_MAX},
                                                           {"form", SECONDS_FORM},
                                                           {"default", seconds_text(default_feedback_seconds(true))}});
            continue;
        }
        if (key == "text_size") {
            keys.emplace_back(std::string(key),
                              JsonObject{{"kind", "choice"},
                                         {"words", JsonArray{"normal", "large"}},
                                         {"default", std::string(text_size_text(defaults.text_size))}});
            continue;
        }
        if (key == "stop_button") {
            keys.emplace_back(std::string(key),
                              JsonObject{{"kind", "choice"},
                                         {"words", JsonArray{"auto", "on", "off"}},
                                         {"default", std::string(stop_button_text(defaults.stop_button))}});
            continue;
        }
        Settings on = defaults;
        const bool known = apply_setting_text(on, key, "on");
        Settings off = defaults;
        apply_setting_text(off, key, "off");
        // A switch is off by default when "off" leaves the defaults as they are.
        keys.emplace_back(std::string(key), JsonObject{{"kind", "switch"},
                                                       {"words", known ? JsonArray{"on", "off"} : JsonArray{}},
                                                       {"default", off == defaults ? "off" : "on"}});
    }
    return keys;
}

JsonValue words_json() {
    JsonObject labels;
    for (const SettingLabel& s : SETTING_LABELS) labels.emplace_back(std::string(s.key), std::string(s.label));
    const RecordsWords& r = RECORDS_WORDS;
    const auto text = [](std::string_view t) { return JsonValue(std::string(t)); };
    return JsonObject{
        {"settings", JsonObject{{"labels", labels},
                                {"on", text(SWITCH_ON)},
                                {"off", text(SWITCH_OFF)},
                                {"defaultMark", text(DEFAULT_MARK)},
                                {"untilPress", text(FEEDBACK_UNTIL_PRESS)},
                                {"choices", JsonObject{{"stop_button", JsonObject{{"auto", text(STOP_BUTTON_AUTO)},
                                                                                  {"on", text(STOP_BUTTON_ALWAYS)},
                                                                                  {"off", text(STOP_BUTTON_NEVER)}}},
                                                       {"text_size", JsonObject{{"normal", text(TEXT_SIZE_NORMAL)},
                                                                                {"large", text(TEXT_SIZE_LARGE)}}}}}}},
        {"exitQuestion", JsonObject{{"title", text(EXIT_QUESTION_TITLE)},
                                    {"body", text(EXIT_QUESTION_BODY)},
                                    {"stay", text(EXIT_QUESTION_STAY)},
                                    {"leave", text(EXIT_QUESTION_LEAVE)}}},
        {"records", JsonObject{{"summary", text(r.summary)},
                               {"charts", text(r.charts)},
                               {"weeks", text(r.weeks)},
                               {"weeksCaption", text(r.weeks_caption)},
                               {"sessions", text(r.sessions)},
                               {"sessionsCaption", text(r.sessions_caption)},
                               {"weekColumn", text(r.week_column)},
                               {"countColumn", text(r.count_column)},
                               {"timeColumn", text(r.time_column)},
                               {"dateColumn", text(r.date_column)},
                               {"durationColumn", text(r.duration_column)},
                               {"resultColumn", text(r.result_column)},
                               {"rightColumn", text(r.right_column)},
                               {"wrongColumn", text(r.wrong_column)},
                               {"shareColumn", text(r.share_column)},
                               {"shareNote", text(r.share_note)},
                               {"emptyTitle", text(r.empty_title)},
                               {"emptyText", text(r.empty_text)},
                               {"barChart", text(r.bar_chart)},
                               {"lineChart", text(r.line_chart)}}},
    };
}

}  // namespace

std::string page_data_module(int option_columns) {
    std::string out;
    out += "// Made by tallowen_page_data from the game's own constants and tables: not to be edited.\n";
    out += "// The game screen, its question board, its smallest option and the session file, as the game has them.\n";
    out += "export const GAME = Object.freeze(" + json_encode(game_json(option_columns)) + ");\n";
    out += "// The carer's settings the browser build takes: what each accepts, and its default.\n";
    out += "export const SETTINGS = Object.freeze(" + json_encode(settings_json()) + ");\n";
    out += "// The words the settings, the question before leaving and the records say on both builds.\n";
    out += "export const WORDS = Object.freeze(" + json_encode(words_json()) + ");\n";
    return out;
}

}  // namespace tallowen
