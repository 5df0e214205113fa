#include "content/care_texts.h"

#include "util/terminal_text.h"

namespace tallowen {

const std::string_view TOUCH_CONTINUE_HINT = "화면을 누르면 다음으로 넘어갑니다";
const std::string_view CHOSEN_TAG = "고르신 답";
const std::string_view RIGHT_TAG = "정답";
const std::string_view EXIT_QUESTION_TITLE = "게임을 그만하시겠어요?";
const std::string_view EXIT_QUESTION_BODY = "지금까지 답하신 것은 기록에 남고, 처음 화면으로 돌아갑니다.";
const std::string_view EXIT_QUESTION_STAY = "계속하기";
const std::string_view EXIT_QUESTION_LEAVE = "그만하기";
const std::string_view STOP_BUTTON_LABEL = "그만하기";
const std::string_view REPEAT_BUTTON_LABEL = "다시 듣기";
const std::string_view GUIDE_MORE_LABEL = "아래에 내용이 더 있습니다. 여기를 누르면 이어서 보입니다.";
const std::string_view RECORDS_OPENED = "기록을 브라우저에서 열었습니다.";
const std::string_view RECORDS_UNAVAILABLE = "이 프로그램에서는 기록 보고서를 만들 수 없습니다.";

const std::array<SettingLabel, 9> SETTING_LABELS{{
    {"feedback_seconds", "격려 문구가 보이는 시간"},
    {"show_answers", "정답 보여 주기"},
    {"confirm_exit", "그만할 때 한 번 더 묻기"},
    {"strong_focus", "키보드 선택 표시 진하게"},
    {"high_contrast", "글자와 테두리 진하게"},
    {"text_size", "글자 크기"},
    {"fullscreen", "전체 화면으로 시작하기"},
    {"stop_button", "그만하기 버튼"},
    {"read_aloud", "읽어 주기"},
}};

std::string_view setting_label(std::string_view key) {
    for (const SettingLabel& s : SETTING_LABELS) {
        if (s.key == key) return s.label;
    }
    return {};
}

const std::string_view SWITCH_ON = "켜짐";
const std::string_view SWITCH_OFF = "꺼짐";
const std::string_view DEFAULT_MARK = " (기본)";
const std::string_view STOP_BUTTON_AUTO = "자동";
const std::string_view STOP_BUTTON_ALWAYS = "늘 보이기";
const std::string_view STOP_BUTTON_NEVER = "숨기기";
const std::string_view FEEDBACK_UNTIL_PRESS = "누를 때까지";
const std::string_view TEXT_SIZE_NORMAL = "보통";
const std::string_view TEXT_SIZE_LARGE = "크게";

const RecordsWords RECORDS_WORDS{
    .summary = "한눈에 보기",
    .charts = "그동안의 변화",
    .weeks = "주별 합계",
    .weeks_caption = "주별 합계 (최근 순)",
    .sessions = "회차별 기록",
    .sessions_caption = "회차별 기록 (최근 순)",
    .week_column = "주",
    .count_column = "횟수",
    .time_column = "시간",
    .date_column = "날짜와 시각",
    .duration_column = "걸린 시간",
    .result_column = "결과",
    .right_column = "맞힌 수",
    .wrong_column = "틀린 수",
    .share_column = "맞힌 비율",
    .share_note =
        "맞힌 비율은 그날의 컨디션이나 화면에 익숙한 정도에 따라 달라지며, 기억력이나 인지 기능을 "
        "재는 값이 아닙니다.",
    .empty_title = "아직 기록이 없습니다",
    .empty_text = "게임을 한 번 하고 나면 여기에서 횟수, 시간, 맞힌 답을 볼 수 있습니다.",
    .bar_chart = "막대그래프",
    .line_chart = "꺾은선그래프",
};

std::string korean_file_error(const std::error_code& error, FileAccess access) {
    const std::error_condition condition = error.default_error_condition();
    const auto is = [&condition](std::errc e) { return condition == std::make_error_condition(e); };
    if (is(std::errc::permission_denied) || is(std::errc::operation_not_permitted)) {
        return access == FileAccess::Read ? "읽을 권한이 없습니다" : "쓸 권한이 없습니다";
    }
    if (is(std::errc::no_space_on_device)) return "저장 공간이 가득 찼습니다";
    if (is(std::errc::read_only_file_system)) return "읽기만 되는 저장 장치입니다";
    if (is(std::errc::not_a_directory) || is(std::errc::file_exists)) {
        return "폴더가 있어야 할 자리에 같은 이름의 파일이 있습니다";
    }
    if (is(std::errc::is_a_directory)) return "파일이 있어야 할 자리에 같은 이름의 폴더가 있습니다";
    if (is(std::errc::no_such_file_or_directory)) {
        return access == FileAccess::Read ? "파일이 없습니다" : "폴더가 없습니다";
    }
    if (is(std::errc::too_many_symbolic_link_levels)) {
        return access == FileAccess::Read ? "링크가 너무 여러 번 이어져 있습니다"
                                          : "그 자리에 링크가 있어 쓰지 않았습니다";
    }
    if (is(std::errc::filename_too_long)) return "경로가 너무 깁니다";
    if (is(std::errc::io_error)) return "저장 장치에서 읽고 쓰는 중에 오류가 났습니다";
    if (is(std::errc::too_many_files_open)) return "열린 파일이 너무 많습니다";
    if (is(std::errc::device_or_resource_busy) || is(std::errc::text_file_busy)) {
        return "다른 프로그램이 쓰고 있습니다";
    }
    return "알 수 없는 오류가 났습니다 (오류 번호 " + std::to_string(error.value()) + ")";
}

std::string settings_save_failure(const FileWriteFault& fault) {
    std::string step;
    switch (fault.step) {
        case FileWriteFault::Step::CreateFolder: step = "설정 폴더를 만들 수 없습니다"; break;
        case FileWriteFault::Step::CreateTemporary: step = "새 설정 파일을 만들 수 없습니다"; break;
        case FileWriteFault::Step::Write: step = "설정 파일에 쓸 수 없습니다"; break;
        case FileWriteFault::Step::Replace: step = "설정 파일을 바꿀 수 없습니다"; break;
    }
    const std::u8string path = fault.path.u8string();
    return "설정을 저장하지 못했습니다. " + step + ": " + escape_controls(std::string(path.begin(), path.end())) +
           " (" + korean_file_error(fault.error) + ")";
}

}  // namespace tallowen
