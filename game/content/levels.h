// The questions of one level and the contract through which the shared
// multiple-choice engine drives any game of the family.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "content/constants.h"

namespace tallowen {

// One question as the engine shows it. A non-empty image replaces the prompt
// on the board, a non-empty study text opens the question with a study phase,
// and option images turn the options into picture tiles.
struct Trial {
    std::string prompt;
    std::vector<std::string> options;
    int correct_index = 0;
    std::string answer;
    std::string image;
    std::string study_text;
    std::optional<std::vector<std::string>> option_images;
};

// What the top bar and the level summary show; level and question count from 1.
struct LevelInfo {
    int level = 0;
    int question = 0;
    int total_questions = 0;
    int score = 0;
    friend bool operator==(const LevelInfo&, const LevelInfo&) = default;
};

// Things to memorise that a level may show before its first question.
struct StudyScreen {
    std::string title;
    std::string image;
    std::vector<std::string> lines;
};

class LevelContract {
public:
    virtual ~LevelContract() = default;

    // Generates the level's questions, makes the first current and resets the
    // question index and the level score.
    virtual void start_level(int level_index) = 0;
    // nullptr until the first start_level.
    virtual const Trial* get_current_trial() const = 0;
    // Every call counts: nothing marks a question as answered.
    virtual bool check_answer(int option_index) = 0;
    // False once the questions run out; the last question then stays current.
    virtual bool next_trial() = 0;
    // The question next_trial() would make current: nullptr when the level
    // ends there, or when the levels cannot tell in advance.
    virtual const Trial* upcoming_trial() const { return nullptr; }
    // The questions start_level(current_level() + 1) will make, drawn ahead
    // (what start_level then makes stays the same); nullptr when the levels
    // cannot tell in advance.
    virtual const std::vector<Trial>* prepare_next_level() { return nullptr; }
    virtual LevelInfo get_level_info() const = 0;
    virtual bool is_last_level() const = 0;
    // Only moves the level index; the finished level's questions and score
    // stay until start_level runs for the new index.
    virtual void next_level() = 0;
    virtual int current_level() const = 0;
    // Read right after start_level; nullptr or an empty list means the level
    // opens directly on its first question.
    virtual const std::vector<StudyScreen>* study_screens() const { return nullptr; }
};

// One question a level may draw: the built-in bank's entries and a pack's
// questions alike. The answer differs from every wrong answer and the wrong
// answers (one to three) from one another. Option images, when there are any,
// hold the answer's picture first and then one per wrong answer, in order.
struct Question {
    std::string prompt;
    std::string answer;
    std::vector<std::string> wrong;
    std::string image;
    std::vector<std::string> option_images;
    std::string study_text;
};

// The sixteen entries of MEMORIES, in order.
std::vector<Question> builtin_questions();

// Which questions of a bank each level asks, by index into the bank. A bank
// that can fill a whole game without asking a question twice is dealt like a
// deck, shuffled when the game starts (level 0), so no question comes back
// within a game. A smaller bank cannot avoid repeats: each level then draws
// its questions afresh from the whole bank, as the built-in bank always has.
class QuestionDeck {
public:
    // The indices the level at `level_index` asks, in play order: at most
    // TRIALS_PER_LEVEL and at most `bank_size`, distinct within the level.
    std::vector<std::size_t> deal(std::size_t bank_size, int level_index, std::mt19937_64& rng);

private:
    // The undealt indices of the game's deck; the next level takes from the back.
    std::vector<std::size_t> undealt_;
    std::size_t deck_size_ = 0;
};

class LevelManager : public LevelContract {
public:
    // Seeded so that runs differ.
    LevelManager();
    // A fixed seed, for reproducible runs.
    explicit LevelManager(std::uint64_t seed);
    // Over another bank (at least one question); the levels draw from it alone.
    explicit LevelManager(std::vector<Question> bank);
    LevelManager(std::vector<Question> bank, std::uint64_t seed);

    // The bank the next start_level draws from (at least one question); a
    // level drawn ahead from the old one is dropped.
    void set_bank(std::vector<Question> bank);
    const std::vector<Question>& bank() const { return bank_; }

    void start_level(int level_index) override;
    const Trial* get_current_trial() const override;
    bool check_answer(int option_index) override;
    bool next_trial() override;
    const Trial* upcoming_trial() const override;
    const std::vector<Trial>* prepare_next_level() override;
    LevelInfo get_level_info() const override;
    bool is_last_level() const override;
    void next_level() override;
    int current_level() const override { return current_level_; }

    int current_trial_index() const { return current_trial_index_; }
    int score() const { return score_; }
    const std::vector<Trial>& trials() const { return trials_; }
    int get_total_levels() const { return TOTAL_LEVELS; }

private:
    static Trial make_trial(const Question& question, int option_count, std::mt19937_64& rng);
    static std::vector<Trial> draw_level(const std::vector<Question>& bank, int level_index, std::mt19937_64& rng,
                                         QuestionDeck& deck);

    std::vector<Question> bank_;
    int current_level_ = 0;
    int current_trial_index_ = 0;
    int score_ = 0;
    std::vector<Trial> trials_;
    // Kept apart from the question index, which runs one past the last
    // question once the level is over.
    std::optional<std::size_t> current_trial_;
    std::mt19937_64 rng_;
    // A level drawn ahead by prepare_next_level, and the engine's state after drawing it.
    std::optional<int> ahead_level_;
    std::vector<Trial> ahead_trials_;
    std::mt19937_64 ahead_rng_;
    QuestionDeck ahead_deck_;
    QuestionDeck deck_;
};

}  // namespace tallowen
