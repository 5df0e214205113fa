#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "content/constants.h"
#include "content/levels.h"

namespace tallowen {
namespace {

const Memory* entry_for(const std::string& prompt) {
    for (const Memory& m : MEMORIES) {
        if (m.q == prompt) return &m;
    }
    return nullptr;
}

std::size_t entry_index(const std::string& prompt) {
    const Memory* m = entry_for(prompt);
    return m == nullptr ? MEMORIES.size() : static_cast<std::size_t>(m - MEMORIES.data());
}

bool same_questions(const std::vector<Trial>& a, const std::vector<Trial>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].prompt != b[i].prompt || a[i].options != b[i].options || a[i].correct_index != b[i].correct_index) {
            return false;
        }
    }
    return true;
}

// Pearson's statistic against equal expected counts.
double chi_square(const std::vector<int>& counts) {
    double total = 0;
    for (int c : counts) total += c;
    const double expected = total / static_cast<double>(counts.size());
    double sum = 0;
    for (int c : counts) sum += (c - expected) * (c - expected) / expected;
    return sum;
}

// Checks one generated level against the bank: five distinct bank questions,
// each with distinct options that hold the answer at correct_index and
// otherwise only that entry's wrong answers.
void expect_well_formed_level(const LevelManager& manager, int level_index) {
    const std::size_t option_count = level_index <= 9 ? 3 : 4;
    const std::vector<Trial>& trials = manager.trials();
    ASSERT_EQ(trials.size(), 5u) << "level " << level_index;
    std::set<std::string> prompts;
    for (const Trial& t : trials) {
        const Memory* m = entry_for(t.prompt);
        ASSERT_NE(m, nullptr) << "not a bank question: " << t.prompt;
        prompts.insert(t.prompt);
        EXPECT_EQ(t.answer, m->a);
        ASSERT_EQ(t.options.size(), option_count) << t.prompt;
        ASSERT_GE(t.correct_index, 0);
        ASSERT_LT(t.correct_index, static_cast<int>(option_count));
        EXPECT_EQ(t.options[static_cast<std::size_t>(t.correct_index)], m->a) << t.prompt;
        EXPECT_EQ(std::set<std::string>(t.options.begin(), t.options.end()).size(), option_count) << t.prompt;
        for (std::size_t i = 0; i < t.options.size(); ++i) {
            if (static_cast<int>(i) == t.correct_index) continue;
            EXPECT_NE(std::find(m->w.begin(), m->w.end(), t.options[i]), m->w.end())
                << t.options[i] << " is not a wrong answer of " << t.prompt;
        }
        EXPECT_TRUE(t.image.empty());
        EXPECT_TRUE(t.study_text.empty());
        EXPECT_FALSE(t.option_images.has_value());
    }
    EXPECT_EQ(prompts.size(), 5u) << "a question repeats in level " << level_index;
}

TEST(LevelManager, NothingIsCurrentBeforeTheFirstLevel) {
    const LevelManager manager(1);
    EXPECT_EQ(manager.get_current_trial(), nullptr);
    EXPECT_EQ(manager.current_level(), 0);
    EXPECT_TRUE(manager.trials().empty());
}

TEST(LevelManager, EveryLevelIndexGivesFiveWellFormedQuestions) {
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        LevelManager manager(seed);
        for (int index = 0; index < TOTAL_LEVELS; ++index) {
            manager.start_level(index);
            expect_well_formed_level(manager, index);
            ASSERT_NE(manager.get_current_trial(), nullptr);
            EXPECT_EQ(manager.get_current_trial(), &manager.trials().front());
        }
    }
}

TEST(LevelManager, FourOptionsHoldEveryWrongAnswer) {
    LevelManager manager(7);
    for (int index : {10, 15, 19, 20, 42}) {
        manager.start_level(index);
        for (const Trial& t : manager.trials()) {
            const Memory* m = entry_for(t.prompt);
            ASSERT_NE(m, nullptr);
            const std::set<std::string> got(t.options.begin(), t.options.end());
            const std::set<std::string> want{std::string(m->a), std::string(m->w[0]), std::string(m->w[1]),
                                             std::string(m->w[2])};
            EXPECT_EQ(got, want) << "level index " << index << ": " << t.prompt;
        }
    }
}

// The statistical checks below use a fixed seed and a bound far past the
// 1-in-a-billion tail of the chi-square distribution, yet far below what a
// biased draw (an answer always last, never first, a fixed wrong answer
// dropped, bank order kept) produces with these sample sizes.
TEST(LevelManager, TheAnswerLandsInEveryPositionEquallyOften) {
    struct Case {
        int level_index;
        int positions;
        double bound;  // chi-square, positions - 1 degrees of freedom
    };
    for (const Case c : {Case{0, 3, 45.0}, Case{12, 4, 50.0}}) {
        LevelManager manager(2024);
        std::vector<int> counts(static_cast<std::size_t>(c.positions), 0);
        for (int level = 0; level < 2000; ++level) {
            manager.start_level(c.level_index);
            for (const Trial& t : manager.trials()) ++counts.at(static_cast<std::size_t>(t.correct_index));
        }
        EXPECT_LT(chi_square(counts), c.bound) << c.positions << " options";
        for (int count : counts) EXPECT_GT(count, 0) << c.positions << " options";
    }
}

TEST(LevelManager, EachWrongAnswerIsLeftOutEquallyOftenWithThreeOptions) {
    LevelManager manager(99);
    std::vector<int> left_out(3, 0);
    for (int level = 0; level < 2000; ++level) {
        manager.start_level(3);
        for (const Trial& t : manager.trials()) {
            const Memory* m = entry_for(t.prompt);
            ASSERT_NE(m, nullptr);
            for (std::size_t i = 0; i < 3; ++i) {
                if (std::find(t.options.begin(), t.options.end(), m->w[i]) == t.options.end()) {
                    ++left_out[i];
                }
            }
        }
    }
    EXPECT_EQ(left_out[0] + left_out[1] + left_out[2], 10000);
    EXPECT_LT(chi_square(left_out), 45.0);
}

TEST(LevelManager, EveryEntryIsEquallyLikelyAtEveryPlayPosition) {
    LevelManager manager(31337);
    std::vector<std::vector<int>> counts(5, std::vector<int>(MEMORIES.size(), 0));
    for (int level = 0; level < 3200; ++level) {
        manager.start_level(level % TOTAL_LEVELS);
        for (std::size_t pos = 0; pos < 5; ++pos) {
            const std::size_t entry = entry_index(manager.trials()[pos].prompt);
            ASSERT_LT(entry, MEMORIES.size());
            ++counts[pos][entry];
        }
    }
    // 15 degrees of freedom per position; 100 lies past the 1e-13 tail.
    for (std::size_t pos = 0; pos < 5; ++pos) {
        EXPECT_LT(chi_square(counts[pos]), 100.0) << "play position " << pos;
    }
}

TEST(LevelManager, LevelInfoRightAfterStarting) {
    LevelManager manager(5);
    for (int index : {0, 4, 9, 10, 19}) {
        manager.start_level(index);
        EXPECT_EQ(manager.get_level_info(), (LevelInfo{index + 1, 1, 5, 0})) << "index " << index;
    }
}

TEST(LevelManager, RightAnswersRaiseTheScoreAndOthersChangeNothing) {
    LevelManager manager(11);
    manager.start_level(12);
    int expected_score = 0;
    for (int q = 0; q < 5; ++q) {
        const Trial* trial = manager.get_current_trial();
        ASSERT_NE(trial, nullptr);
        for (int wrong : {-1, 4, 100}) EXPECT_FALSE(manager.check_answer(wrong)) << wrong;
        for (int i = 0; i < 4; ++i) {
            if (i != trial->correct_index) {
                EXPECT_FALSE(manager.check_answer(i)) << i;
            }
        }
        EXPECT_EQ(manager.score(), expected_score);
        EXPECT_TRUE(manager.check_answer(trial->correct_index));
        ++expected_score;
        EXPECT_EQ(manager.get_level_info().score, expected_score);
        if (q < 4) {
            EXPECT_TRUE(manager.next_trial());
        }
    }
    EXPECT_EQ(manager.score(), 5);
}

TEST(LevelManager, AnsweringTheSameQuestionAgainCountsAgain) {
    LevelManager manager(12);
    manager.start_level(0);
    const int right = manager.get_current_trial()->correct_index;
    EXPECT_TRUE(manager.check_answer(right));
    EXPECT_TRUE(manager.check_answer(right));
    EXPECT_EQ(manager.score(), 2);
}

TEST(LevelManager, TheLastQuestionStaysCurrentWhenTheLevelRunsOut) {
    LevelManager manager(13);
    manager.start_level(2);
    const std::vector<Trial>& trials = manager.trials();
    for (int q = 1; q < 5; ++q) {
        ASSERT_TRUE(manager.next_trial());
        EXPECT_EQ(manager.get_current_trial(), &trials[static_cast<std::size_t>(q)]);
        EXPECT_EQ(manager.get_level_info().question, q + 1);
    }
    EXPECT_FALSE(manager.next_trial());
    EXPECT_EQ(manager.get_current_trial(), &trials.back());
    EXPECT_EQ(manager.get_level_info(), (LevelInfo{3, 6, 5, 0}));

    EXPECT_FALSE(manager.next_trial());
    EXPECT_EQ(manager.get_current_trial(), &trials.back());
    // The fifth question can still be answered once the index has run past it.
    EXPECT_TRUE(manager.check_answer(trials.back().correct_index));
}

TEST(LevelManager, OnlyIndexNineteenAndBeyondIsTheLastLevel) {
    LevelManager manager(14);
    for (int index = 0; index <= 21; ++index) {
        manager.start_level(index);
        EXPECT_EQ(manager.is_last_level(), index >= 19) << "index " << index;
    }
    EXPECT_EQ(manager.get_total_levels(), 20);
}

TEST(LevelManager, NextLevelMovesOnlyTheLevelIndex) {
    LevelManager manager(15);
    manager.start_level(4);
    const Trial* first = manager.get_current_trial();
    ASSERT_TRUE(manager.check_answer(first->correct_index));
    ASSERT_TRUE(manager.next_trial());
    const std::vector<Trial> before = manager.trials();

    manager.next_level();
    EXPECT_EQ(manager.current_level(), 5);
    EXPECT_EQ(manager.get_level_info(), (LevelInfo{6, 2, 5, 1}));
    EXPECT_TRUE(same_questions(manager.trials(), before));
    EXPECT_EQ(manager.get_current_trial(), &manager.trials()[1]);
    EXPECT_EQ(manager.get_current_trial()->options.size(), 3u) << "still level 5's questions";

    manager.start_level(manager.current_level());
    EXPECT_EQ(manager.get_level_info(), (LevelInfo{6, 1, 5, 0}));
    EXPECT_FALSE(same_questions(manager.trials(), before));
}

TEST(LevelManager, RestartingALevelDrawsAnewAndResetsIt) {
    LevelManager manager(16);
    manager.start_level(7);
    const std::vector<Trial> first = manager.trials();
    manager.check_answer(manager.get_current_trial()->correct_index);
    manager.next_trial();
    manager.next_trial();

    manager.start_level(7);
    EXPECT_FALSE(same_questions(manager.trials(), first));
    EXPECT_EQ(manager.get_level_info(), (LevelInfo{8, 1, 5, 0}));
    EXPECT_EQ(manager.get_current_trial(), &manager.trials().front());
}

TEST(LevelManager, TheSameSeedGivesTheSameGameAndUnseededRunsDiffer) {
    LevelManager a(77), b(77);
    LevelManager c, d;
    bool unseeded_differ = false;
    for (int index = 0; index < TOTAL_LEVELS; ++index) {
        a.start_level(index);
        b.start_level(index);
        EXPECT_TRUE(same_questions(a.trials(), b.trials())) << "index " << index;
        c.start_level(index);
        d.start_level(index);
        unseeded_differ = unseeded_differ || !same_questions(c.trials(), d.trials());
    }
    EXPECT_TRUE(unseeded_differ) << "two unseeded managers drew the same twenty levels";
}

// Drawing the next level ahead changes nothing of the game: the level that
// then starts has the questions drawn ahead, and a level that starts instead
// (a new game from the menu) has those it would have had anyway, as have all
// the levels after either.
TEST(LevelManager, TheNextLevelDrawnAheadIsTheOneThatStartsAndChangesNothingElse) {
    struct Case {
        const char* name;
        int then_start;  // the level that starts after the one drawn ahead
    };
    for (const Case& c : {Case{"the next level", 3}, Case{"a new game", 0}, Case{"the same level again", 2}}) {
        SCOPED_TRACE(c.name);
        LevelManager ahead(91);
        LevelManager plain(91);
        for (LevelManager* m : {&ahead, &plain}) m->start_level(2);
        const std::vector<Trial>* drawn = ahead.prepare_next_level();
        ASSERT_NE(drawn, nullptr);
        const std::vector<Trial> copy = *drawn;
        EXPECT_EQ(ahead.prepare_next_level(), drawn) << "asked twice, drawn once";
        EXPECT_EQ(ahead.get_level_info(), plain.get_level_info());
        for (LevelManager* m : {&ahead, &plain}) m->start_level(c.then_start);
        EXPECT_TRUE(same_questions(ahead.trials(), plain.trials()));
        if (c.then_start == 3) {
            EXPECT_TRUE(same_questions(ahead.trials(), copy));
        }
        for (int index = c.then_start + 1; index < c.then_start + 4; ++index) {
            for (LevelManager* m : {&ahead, &plain}) m->start_level(index);
            EXPECT_TRUE(same_questions(ahead.trials(), plain.trials())) << "index " << index;
        }
    }
    // Level 10's summary draws level 11 ahead: four options.
    LevelManager manager(5);
    manager.start_level(9);
    EXPECT_EQ(manager.prepare_next_level()->front().options.size(), 4u);
}

// Every level of one game from a bank of `bank_size`, dealt by one deck.
std::vector<std::vector<std::size_t>> deal_game(QuestionDeck& deck, std::size_t bank_size, std::mt19937_64& rng) {
    std::vector<std::vector<std::size_t>> levels;
    levels.reserve(TOTAL_LEVELS);
    for (int level = 0; level < TOTAL_LEVELS; ++level) levels.push_back(deck.deal(bank_size, level, rng));
    return levels;
}

TEST(QuestionDeck, ABankThatFillsAGameAsksNoQuestionTwice) {
    // 100 is exactly one game; 120 and 136 are two theme packs without and
    // with the built-in bank beside them.
    for (std::size_t bank_size : {std::size_t{100}, std::size_t{120}, std::size_t{136}, std::size_t{500}}) {
        for (std::uint64_t seed = 1; seed <= 50; ++seed) {
            std::mt19937_64 rng(seed);
            QuestionDeck deck;
            std::set<std::size_t> asked;
            for (const std::vector<std::size_t>& level : deal_game(deck, bank_size, rng)) {
                ASSERT_EQ(level.size(), static_cast<std::size_t>(TRIALS_PER_LEVEL));
                for (std::size_t index : level) {
                    ASSERT_LT(index, bank_size);
                    EXPECT_TRUE(asked.insert(index).second)
                        << "question " << index << " asked twice, bank " << bank_size << ", seed " << seed;
                }
            }
            EXPECT_EQ(asked.size(), static_cast<std::size_t>(TOTAL_LEVELS * TRIALS_PER_LEVEL));
        }
    }
}

TEST(QuestionDeck, EachNewGameIsShuffledAnewAndStillNeverRepeats) {
    std::mt19937_64 rng(7);
    QuestionDeck deck;
    const auto first = deal_game(deck, 120, rng);
    const auto second = deal_game(deck, 120, rng);
    EXPECT_NE(first, second);
    std::set<std::size_t> asked;
    for (const auto& level : second) asked.insert(level.begin(), level.end());
    EXPECT_EQ(asked.size(), static_cast<std::size_t>(TOTAL_LEVELS * TRIALS_PER_LEVEL));
}

TEST(QuestionDeck, LevelsOutOfTurnAndAChangedBankStillDealWholeLevels) {
    std::mt19937_64 rng(3);
    QuestionDeck deck;
    // A game that starts late, then a bank that grows under it (a pack turned on).
    std::vector<std::size_t> late = deck.deal(120, 19, rng);
    EXPECT_EQ(late.size(), static_cast<std::size_t>(TRIALS_PER_LEVEL));
    for (int level = 0; level < 30; ++level) {
        std::vector<std::size_t> dealt = deck.deal(level < 10 ? 120 : 200, level % TOTAL_LEVELS + 1, rng);
        ASSERT_EQ(dealt.size(), static_cast<std::size_t>(TRIALS_PER_LEVEL)) << "level " << level;
        EXPECT_EQ(std::set<std::size_t>(dealt.begin(), dealt.end()).size(), dealt.size());
        for (std::size_t index : dealt) EXPECT_LT(index, level < 10 ? 120u : 200u);
    }
}

TEST(QuestionDeck, ASmallerBankStillAsksFiveDistinctQuestionsALevel) {
    // 99 cannot fill a game, so each level draws from the whole bank again;
    // within a level no question comes twice, and a bank under five asks all.
    for (std::size_t bank_size : {std::size_t{3}, std::size_t{16}, std::size_t{76}, std::size_t{99}}) {
        std::mt19937_64 rng(11);
        QuestionDeck deck;
        for (const std::vector<std::size_t>& level : deal_game(deck, bank_size, rng)) {
            ASSERT_EQ(level.size(), std::min<std::size_t>(TRIALS_PER_LEVEL, bank_size)) << "bank " << bank_size;
            EXPECT_EQ(std::set<std::size_t>(level.begin(), level.end()).size(), level.size()) << "bank " << bank_size;
            for (std::size_t index : level) EXPECT_LT(index, bank_size);
        }
    }
}

TEST(LevelContract, ThisGameHasNoStudyScreens) {
    LevelManager manager(3);
    manager.start_level(0);
    const LevelContract& contract = manager;
    EXPECT_EQ(contract.study_screens(), nullptr);
}

}  // namespace
}  // namespace tallowen

namespace tallowen {
namespace {

// A game over a bank that can fill it, each level's summary drawing the next
// one ahead as the game does: still no question twice.
TEST(LevelManager, ALargeBankDrawnAheadLevelByLevelAsksNoQuestionTwice) {
    std::vector<Question> bank;
    bank.reserve(120);
    for (int i = 0; i < 120; ++i) {
        bank.push_back(Question{.prompt = "질문 " + std::to_string(i),
                                .answer = "정답",
                                .wrong = {"오답 1", "오답 2", "오답 3"},
                                .image = {},
                                .option_images = {},
                                .study_text = {}});
    }
    for (const bool ahead : {false, true}) {
        LevelManager manager(bank, 17);
        std::set<std::string> asked;
        for (int level = 0; level < TOTAL_LEVELS; ++level) {
            if (ahead && level > 0) {
                const std::vector<Trial>* drawn = manager.prepare_next_level();
                ASSERT_NE(drawn, nullptr);
            }
            manager.start_level(level);
            for (const Trial& t : manager.trials()) {
                EXPECT_TRUE(asked.insert(t.prompt).second) << t.prompt << " again, level " << level;
            }
        }
        EXPECT_EQ(asked.size(), static_cast<std::size_t>(TOTAL_LEVELS * TRIALS_PER_LEVEL));
    }
}

}  // namespace
}  // namespace tallowen
