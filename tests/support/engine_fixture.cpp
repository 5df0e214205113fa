#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tallowen::testing {

Config config_for(int width, int height) { return make_config(ScreenSize{width, height}); }

std::filesystem::path fresh_dir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(TALLOWEN_TEST_BINARY_DIR) / "scratch" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

namespace {

std::string current_test_name() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return "no_test";
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    return name;
}

EngineOptions engine_options(const GameOptions& o) {
    EngineOptions e;
    e.config = config_for(o.width, o.height);
    e.log_dir = fresh_dir(current_test_name()) / "session_logs";
    e.web = o.web;
    e.session_clock = o.session_clock;
    e.settings = o.settings;
    e.file_settings = o.settings;
    e.settings_file = o.settings_file;
    e.settings_source = o.settings_source;
    e.answer_guard_frames = o.answer_guard_frames;
    e.packs = o.packs;
    e.packs_folder = o.packs_folder;
    e.make_speech = o.make_speech ? o.make_speech : [] { return std::make_unique<SilentSpeech>("no voice in tests"); };
    e.show_records = o.show_records ? o.show_records
                                    : [](const std::filesystem::path&) { return std::string("no records in tests"); };
    if (o.make_level_manager) {
        e.make_level_manager = o.make_level_manager;
    } else {
        std::uint64_t seed = o.seed;
        e.make_level_manager = [seed] { return std::make_unique<LevelManager>(seed); };
    }
    return e;
}

}  // namespace

std::unique_ptr<Game> make_game(const GameOptions& options) { return std::make_unique<Game>(engine_options(options)); }

std::unique_ptr<ChoiceGame> make_engine_default_game(const GameOptions& options) {
    return std::make_unique<ChoiceGame>(engine_options(options));
}

bool frame(ChoiceGame& game, const std::vector<SDL_Event>& events) {
    bool running = game.handle_event_batch(events);
    game.update();
    game.draw();
    return running;
}

bool frame_if_changed(ChoiceGame& game, const std::vector<SDL_Event>& events) {
    bool running = game.handle_event_batch(events);
    game.update();
    game.draw_if_changed();
    return running;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> csv_rows(const std::filesystem::path& path) {
    std::string text = read_file(path);
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            rows.push_back(text.substr(start));
            break;
        }
        rows.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return rows;
}

int correct_option(const ChoiceGame& game) {
    const Trial* trial = game.level_manager()->get_current_trial();
    return trial != nullptr ? trial->correct_index : -1;
}

void ScriptedLevels::start_level(int level_index) {
    started.push_back(level_index);
    level_ = level_index;
    index_ = 0;
    score_ = 0;
    has_trial_ = !script_.trials.empty();
}

const Trial* ScriptedLevels::get_current_trial() const {
    if (!has_trial_) return nullptr;
    const int last = static_cast<int>(script_.trials.size()) - 1;
    return &script_.trials[static_cast<std::size_t>(std::min(index_, last))];
}

bool ScriptedLevels::check_answer(int option_index) {
    answers.push_back(option_index);
    const Trial* trial = get_current_trial();
    if (trial == nullptr || option_index != trial->correct_index) return false;
    ++score_;
    return true;
}

bool ScriptedLevels::next_trial() {
    ++index_;
    return index_ < static_cast<int>(script_.trials.size());
}

const Trial* ScriptedLevels::upcoming_trial() const {
    const std::size_t next = static_cast<std::size_t>(index_) + 1;
    return has_trial_ && index_ >= 0 && next < script_.trials.size() ? &script_.trials[next] : nullptr;
}

LevelInfo ScriptedLevels::get_level_info() const {
    return {level_ + 1, index_ + 1, static_cast<int>(script_.trials.size()), score_};
}

Trial text_trial(std::string prompt, std::vector<std::string> options, int correct) {
    Trial t;
    t.prompt = std::move(prompt);
    t.options = std::move(options);
    t.correct_index = correct;
    t.answer = correct >= 0 && correct < static_cast<int>(t.options.size()) ? t.options[correct] : "";
    return t;
}

GameOptions scripted(LevelScript script, GameOptions base) {
    base.make_level_manager = [script = std::move(script)] { return std::make_unique<ScriptedLevels>(script); };
    return base;
}

ScriptedLevels& scripted_levels(ChoiceGame& game) {
    auto* levels = dynamic_cast<ScriptedLevels*>(game.level_manager());
    if (levels == nullptr) throw std::logic_error("the game was not made with scripted()");
    return *levels;
}

namespace {

std::vector<std::string> split_commas(const std::string& row) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = row.find(',', start);
        fields.push_back(row.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

const std::vector<std::string>& header_names() {
    static const std::vector<std::string> names = split_commas(
        "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
        "wrong_actions,hints_used,restarts,score");
    return names;
}

}  // namespace

std::vector<std::vector<std::string>> session_rows(const ChoiceGame& game) {
    std::vector<std::string> rows = csv_rows(game.session_logger()->file_path());
    std::vector<std::vector<std::string>> out;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        out.push_back(split_commas(rows[i]));
    }
    return out;
}

std::string column(const std::vector<std::string>& row, const std::string& name) {
    const auto& names = header_names();
    auto it = std::find(names.begin(), names.end(), name);
    std::size_t i = static_cast<std::size_t>(it - names.begin());
    return i < row.size() ? row[i] : std::string("<missing>");
}

}  // namespace tallowen::testing
