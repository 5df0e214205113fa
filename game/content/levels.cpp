#include "content/levels.h"

#include <algorithm>
#include <chrono>
#include <numeric>

namespace tallowen {

namespace {

std::mt19937_64 unpredictable_engine() {
    // random_device may be deterministic on some platforms; the clock keeps
    // runs apart there.
    std::random_device device;
    const auto now = static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
    std::seed_seq seq{
        device(), device(), device(), device(), static_cast<unsigned>(now), static_cast<unsigned>(now >> 32)};
    return std::mt19937_64(seq);
}

}  // namespace

std::vector<Question> builtin_questions() {
    std::vector<Question> bank;
    bank.reserve(MEMORIES.size());
    for (const Memory& m : MEMORIES) {
        bank.push_back(Question{.prompt = std::string(m.q),
                                .answer = std::string(m.a),
                                .wrong = {m.w.begin(), m.w.end()},
                                .image = {},
                                .option_images = {},
                                .study_text = {}});
    }
    return bank;
}

std::vector<std::size_t> QuestionDeck::deal(std::size_t bank_size, int level_index, std::mt19937_64& rng) {
    const auto per_level = static_cast<std::size_t>(TRIALS_PER_LEVEL);
    std::vector<std::size_t> order(bank_size);
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (bank_size < static_cast<std::size_t>(TOTAL_LEVELS) * per_level) {
        // Shuffling every index and keeping the first few draws without
        // replacement and in random play order.
        std::shuffle(order.begin(), order.end(), rng);
        order.resize(std::min(per_level, bank_size));
        return order;
    }
    // A new game, another bank, or a deck dealt out by levels played out of
    // turn: a fresh deck.
    if (level_index == 0 || deck_size_ != bank_size || undealt_.size() < per_level) {
        std::shuffle(order.begin(), order.end(), rng);
        undealt_ = std::move(order);
        deck_size_ = bank_size;
    }
    std::vector<std::size_t> level(undealt_.end() - static_cast<std::ptrdiff_t>(per_level), undealt_.end());
    undealt_.resize(undealt_.size() - per_level);
    return level;
}

LevelManager::LevelManager() : bank_(builtin_questions()), rng_(unpredictable_engine()) {}

LevelManager::LevelManager(std::uint64_t seed) : bank_(builtin_questions()), rng_(seed) {}

LevelManager::LevelManager(std::vector<Question> bank) : bank_(std::move(bank)), rng_(unpredictable_engine()) {}

LevelManager::LevelManager(std::vector<Question> bank, std::uint64_t seed) : bank_(std::move(bank)), rng_(seed) {}

void LevelManager::set_bank(std::vector<Question> bank) {
    bank_ = std::move(bank);
    deck_ = QuestionDeck{};
    ahead_level_.reset();
    ahead_trials_.clear();
}

Trial LevelManager::make_trial(const Question& question, int option_count, std::mt19937_64& rng) {
    // Shuffled as positions, so that a picture follows its option: index 0 is
    // the answer, 1 and on the wrong answers.
    std::vector<std::size_t> wrong(question.wrong.size());
    std::iota(wrong.begin(), wrong.end(), std::size_t{1});
    std::shuffle(wrong.begin(), wrong.end(), rng);
    const std::size_t shown = std::min(static_cast<std::size_t>(option_count - 1), wrong.size());

    std::vector<std::size_t> order(wrong.begin(), wrong.begin() + static_cast<std::ptrdiff_t>(shown));
    order.push_back(0);
    // A shuffle of the whole list puts the answer in every position equally often.
    std::shuffle(order.begin(), order.end(), rng);

    Trial trial;
    trial.prompt = question.prompt;
    trial.answer = question.answer;
    trial.image = question.image;
    trial.study_text = question.study_text;
    trial.correct_index = static_cast<int>(std::find(order.begin(), order.end(), std::size_t{0}) - order.begin());
    const bool pictures = question.option_images.size() == question.wrong.size() + 1;
    if (pictures) trial.option_images.emplace();
    for (std::size_t at : order) {
        trial.options.push_back(at == 0 ? question.answer : question.wrong[at - 1]);
        if (pictures) trial.option_images->push_back(question.option_images[at]);
    }
    return trial;
}

std::vector<Trial> LevelManager::draw_level(const std::vector<Question>& bank, int level_index, std::mt19937_64& rng,
                                            QuestionDeck& deck) {
    const int option_count = get_level_config(level_index).option_count;
    std::vector<Trial> trials;
    for (std::size_t index : deck.deal(bank.size(), level_index, rng)) {
        trials.push_back(make_trial(bank[index], option_count, rng));
    }
    return trials;
}

void LevelManager::start_level(int level_index) {
    current_level_ = level_index;
    current_trial_index_ = 0;
    score_ = 0;
    if (ahead_level_ == level_index) {
        // Drawn ahead from the same engine state: the same questions.
        trials_ = std::move(ahead_trials_);
        rng_ = ahead_rng_;
        deck_ = ahead_deck_;
    } else {
        trials_ = draw_level(bank_, level_index, rng_, deck_);
    }
    ahead_level_.reset();
    ahead_trials_.clear();
    current_trial_ = 0;
}

const std::vector<Trial>* LevelManager::prepare_next_level() {
    const int next = current_level_ + 1;
    if (ahead_level_ != next) {
        // A copy of the engine draws them; the engine itself moves on only if that level starts.
        ahead_rng_ = rng_;
        ahead_deck_ = deck_;
        ahead_trials_ = draw_level(bank_, next, ahead_rng_, ahead_deck_);
        ahead_level_ = next;
    }
    return &ahead_trials_;
}

const Trial* LevelManager::get_current_trial() const { return current_trial_ ? &trials_[*current_trial_] : nullptr; }

bool LevelManager::check_answer(int option_index) {
    const Trial* trial = get_current_trial();
    if (trial == nullptr || option_index != trial->correct_index) return false;
    ++score_;
    return true;
}

bool LevelManager::next_trial() {
    ++current_trial_index_;
    if (current_trial_index_ < static_cast<int>(trials_.size())) {
        current_trial_ = static_cast<std::size_t>(current_trial_index_);
        return true;
    }
    return false;
}

const Trial* LevelManager::upcoming_trial() const {
    const std::size_t next = static_cast<std::size_t>(current_trial_index_) + 1;
    return current_trial_index_ >= 0 && next < trials_.size() ? &trials_[next] : nullptr;
}

LevelInfo LevelManager::get_level_info() const {
    return {current_level_ + 1, current_trial_index_ + 1, static_cast<int>(trials_.size()), score_};
}

bool LevelManager::is_last_level() const { return current_level_ >= TOTAL_LEVELS - 1; }

void LevelManager::next_level() { ++current_level_; }

}  // namespace tallowen
