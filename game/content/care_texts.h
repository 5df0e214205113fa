// Texts of the carer's settings as the player meets them during a game, and
// the words the settings, the question before leaving and the records share
// between the desktop screens and the browser page (the page is handed them
// through js/game-data.js, so both say the same thing the same way).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "util/file_io.h"

namespace tallowen {

// The top bar's centre line while the feedback waits for a press.
extern const std::string_view TOUCH_CONTINUE_HINT;
// Tags on the marked options while the feedback shows.
extern const std::string_view CHOSEN_TAG;
extern const std::string_view RIGHT_TAG;
// The question before Escape ends a game, and its two answers.
extern const std::string_view EXIT_QUESTION_TITLE;
extern const std::string_view EXIT_QUESTION_BODY;
extern const std::string_view EXIT_QUESTION_STAY;
extern const std::string_view EXIT_QUESTION_LEAVE;
// The stop button of the play screen and the level summary (desktop).
extern const std::string_view STOP_BUTTON_LABEL;
// The button that reads the question again while reading aloud is on (desktop and page).
extern const std::string_view REPEAT_BUTTON_LABEL;
// The cue under a guide taller than the screen: more follows, and a tap there shows it.
extern const std::string_view GUIDE_MORE_LABEL;
// What the settings screen says after its records button opened the report.
extern const std::string_view RECORDS_OPENED;
// The records button with no report to make.
extern const std::string_view RECORDS_UNAVAILABLE;

// Each setting under the name the carer reads beside it.
struct SettingLabel {
    std::string_view key;
    std::string_view label;
};
extern const std::array<SettingLabel, 9> SETTING_LABELS;
// The label of `key`; empty for a key the table lacks.
std::string_view setting_label(std::string_view key);
// A switch's two states, and the mark after the value a setting has when none is chosen.
extern const std::string_view SWITCH_ON;
extern const std::string_view SWITCH_OFF;
extern const std::string_view DEFAULT_MARK;
// The stop button's three choices: once the screen is touched or in full
// screen, always, never.
extern const std::string_view STOP_BUTTON_AUTO;
extern const std::string_view STOP_BUTTON_ALWAYS;
extern const std::string_view STOP_BUTTON_NEVER;
// The feedback that waits for a press instead of a number of seconds.
extern const std::string_view FEEDBACK_UNTIL_PRESS;
// The two text sizes.
extern const std::string_view TEXT_SIZE_NORMAL;
extern const std::string_view TEXT_SIZE_LARGE;

// The records report's headings, table columns and notes, on the desktop page and in
// the browser's records dialog.
struct RecordsWords {
    std::string_view summary;
    std::string_view charts;
    std::string_view weeks;
    std::string_view weeks_caption;
    std::string_view sessions;
    std::string_view sessions_caption;
    std::string_view week_column;
    std::string_view count_column;
    std::string_view time_column;
    std::string_view date_column;
    std::string_view duration_column;
    std::string_view result_column;
    std::string_view right_column;
    std::string_view wrong_column;
    std::string_view share_column;
    std::string_view share_note;
    std::string_view empty_title;
    std::string_view empty_text;
    std::string_view bar_chart;
    std::string_view line_chart;
};
extern const RecordsWords RECORDS_WORDS;

// A failed save of the settings file in the carer's words: what could not be
// done, where, and why ("설정을 저장하지 못했습니다. 폴더를 만들 수 없습니다:
// /home/... (같은 이름의 파일이 있습니다)"). Control characters of the path are
// shown escaped.
std::string settings_save_failure(const FileWriteFault& fault);
// The system's reason for a file error, in Korean; an error this table lacks is
// told by its number, never in the system's English.
enum class FileAccess { Read, Write };
std::string korean_file_error(const std::error_code& error, FileAccess access = FileAccess::Write);

}  // namespace tallowen
