// Reading session files back and the numbers made from them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "session_records.h"

namespace tallowen {
namespace {

constexpr std::string_view KEY = "orvane_56_reminiscence";
constexpr std::string_view HEADER =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,wrong_actions,"
    "hints_used,restarts,score\r\n";

std::string fixture(const std::string& name) {
    std::ifstream in(std::string(TALLOWEN_SOURCE_DIR) + "/tests/records/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One of this game's rows: start time, duration, right, wrong.
std::string row(std::string_view started, long long seconds, long long right, long long wrong,
                std::string_view status = "completed") {
    std::string r = std::string(KEY) + "," + std::string(status) + "," + std::string(started) + "," +
                    std::string(started) + "," + std::to_string(seconds) + ",ko,0," + std::to_string(right) + "," +
                    std::to_string(wrong) + ",0,0," + std::to_string(right) + "\r\n";
    return r;
}

CivilTime at(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0) { return CivilTime{y, m, d, hh, mm, ss}; }

// The four sessions of known.csv, whatever shape the file has.
void expect_known_sessions(const SessionRecords& records) {
    ASSERT_EQ(records.sessions.size(), 4u);
    EXPECT_EQ(records.other_game_rows, 1u);
    EXPECT_EQ(records.unreadable_rows, 0u);
    const SessionRecord& first = records.sessions[0];
    EXPECT_EQ(first.started_at, at(2025, 3, 1, 14, 5, 9));
    EXPECT_EQ(first.ended_at, at(2025, 3, 1, 14, 31, 40));
    EXPECT_EQ(first.duration_seconds, 1591);
    EXPECT_TRUE(first.completed);
    EXPECT_EQ(first.correct, 87);
    EXPECT_EQ(first.wrong, 13);
    EXPECT_FALSE(records.sessions[1].completed);
    EXPECT_EQ(records.sessions[1].started_at, at(2025, 3, 3, 10, 0, 0));
}

TEST(SessionRecordsRead, KnownFileAndTheSameSessionsSavedBySpreadsheet) {
    expect_known_sessions(read_session_records(fixture("known.csv"), KEY));
    // BOM, no header, LF only, quoted fields, a space for the T, blank and
    // comma-only lines, extra columns, no line end at the end.
    expect_known_sessions(read_session_records(fixture("spreadsheet.csv"), KEY));
}

TEST(SessionRecordsRead, DamagedRowsAreSkippedAndCounted) {
    const SessionRecords records = read_session_records(fixture("damaged.csv"), KEY);
    // A time in another form, a duration in words, a row cut off at the end.
    EXPECT_EQ(records.unreadable_rows, 3u);
    ASSERT_EQ(records.sessions.size(), 4u);
    EXPECT_EQ(records.sessions.back().started_at, at(2025, 3, 19, 9, 0, 0));
}

TEST(SessionRecordsRead, EachKindOfBadRowIsUnreadable) {
    const std::string good = row("2025-03-01T14:05:09", 60, 4, 1);
    const struct {
        const char* what;
        std::string line;
    } cases[] = {
        {"too few columns", std::string(KEY) + ",completed,2025-03-01T14:05:09,2025-03-01T14:31\r\n"},
        {"date in another form", row("2025/03/01 14:05:09", 60, 4, 1)},
        {"no seconds", std::string(KEY) + ",completed,2025-03-01T14:05,2025-03-01T14:06,60,ko,0,4,1,0,0,4\r\n"},
        {"no such day", row("2025-02-29T10:00:00", 60, 4, 1)},
        {"no such hour", row("2025-03-01T24:00:00", 60, 4, 1)},
        {"time zone added",
         std::string(KEY) + ",completed,2025-03-01T14:05:09Z,2025-03-01T14:06:09Z,60,ko,0,4,1,0,0,4\r\n"},
        {"unknown status", row("2025-03-01T14:05:09", 60, 4, 1, "finished")},
        {"duration as a clock",
         std::string(KEY) + ",completed,2025-03-01T14:05:09,2025-03-01T14:06:09,1:00,ko,0,4,1,0,0,4\r\n"},
        {"fractional count",
         std::string(KEY) + ",completed,2025-03-01T14:05:09,2025-03-01T14:06:09,60,ko,0,4.5,1,0,0,4\r\n"},
        {"negative count", row("2025-03-01T14:05:09", 60, -4, 1)},
        {"absurd count", row("2025-03-01T14:05:09", 60, 99999999999, 1)},
        {"empty count", std::string(KEY) + ",completed,2025-03-01T14:05:09,2025-03-01T14:06:09,60,ko,0,,1,0,0,4\r\n"},
        {"quote inside a field",
         std::string(KEY) + ",\"comp\"leted,2025-03-01T14:05:09,2025-03-01T14:06:09,60,ko,0,4,1,0,0,4\r\n"},
        {"text that is no row", "Tallowen sessions exported 2025\r\n"},
        {"header without the needed names", "game,result,when\r\n"},
    };
    for (const auto& c : cases) {
        const SessionRecords records = read_session_records(std::string(HEADER) + c.line + good, KEY);
        EXPECT_EQ(records.unreadable_rows, 1u) << c.what;
        ASSERT_EQ(records.sessions.size(), 1u) << c.what;
        EXPECT_EQ(records.sessions[0].correct, 4) << c.what;
    }
}

TEST(SessionRecordsRead, AQuoteLeftOpenSpoilsOnlyItsOwnLine) {
    const std::string text = std::string(HEADER) + row("2025-03-01T10:00:00", 60, 1, 0) + std::string(KEY) +
                             ",\"completed,2025-03-02T10:00:00,2025-03-02T10:01:00,60,ko,0,2,0,0,0,2\r\n" +
                             row("2025-03-03T10:00:00", 60, 3, 0) + row("2025-03-04T10:00:00", 60, 4, 0);
    const SessionRecords records = read_session_records(text, KEY);
    EXPECT_EQ(records.unreadable_rows, 1u);
    ASSERT_EQ(records.sessions.size(), 3u);
    EXPECT_EQ(records.sessions[1].correct, 3);
    EXPECT_EQ(records.sessions[1].line, 4u);
}

TEST(SessionRecordsRead, ColumnsFollowTheHeaderOfAFutureVersion) {
    // A later version with a column in the middle and one at the end.
    const std::string text =
        "game,status,player,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
        "wrong_actions,hints_used,restarts,score,device\r\n" +
        std::string(KEY) +
        ",stopped,\"Kim, Young\",2025-04-01T09:00:00,2025-04-01T09:10:00,600,ko,0,20,5,0,0,20,tab\r\n";
    const SessionRecords records = read_session_records(text, KEY);
    EXPECT_EQ(records.unreadable_rows, 0u);
    ASSERT_EQ(records.sessions.size(), 1u);
    EXPECT_EQ(records.sessions[0].started_at, at(2025, 4, 1, 9, 0, 0));
    EXPECT_EQ(records.sessions[0].duration_seconds, 600);
    EXPECT_EQ(records.sessions[0].correct, 20);
    EXPECT_EQ(records.sessions[0].wrong, 5);
}

TEST(SessionRecordsRead, JoinedFilesOldLineEndsAndNegativeDurations) {
    // Two files pasted together (a second header), CR-only line ends, a
    // quoted line break inside another game's field, and a duration an older
    // version wrote negative after a clock change.
    std::string text = std::string(HEADER) + row("2025-03-01T10:00:00", 60, 1, 0) + std::string(HEADER) +
                       row("2025-03-02T10:00:00", -1, 2, 0) +
                       "orvane_12_numbers,completed,2025-03-02T10:00:00,2025-03-02T10:01:00,60,\"k\r\no\",0,2,0,0,0,"
                       "2\r\n" +
                       row("2025-03-03T10:00:00", 60, 3, 0);
    for (char& c : text) {
        if (c == '\n') c = '\r';
    }
    const SessionRecords records = read_session_records(text, KEY);
    EXPECT_EQ(records.unreadable_rows, 0u);
    EXPECT_EQ(records.other_game_rows, 1u);
    ASSERT_EQ(records.sessions.size(), 3u);
    EXPECT_EQ(records.sessions[1].duration_seconds, 0);
    EXPECT_EQ(records.sessions[2].correct, 3);
}

TEST(SessionRecordsRead, NothingToRead) {
    for (std::string_view text : {"", "\xEF\xBB\xBF", "\r\n\r\n",
                                  "game,status,started_at,ended_at,duration_seconds,"
                                  "language,levels_cleared,correct_actions,"
                                  "wrong_actions,hints_used,restarts,score\r\n"}) {
        const SessionRecords records = read_session_records(text, KEY);
        EXPECT_TRUE(records.sessions.empty());
        EXPECT_EQ(records.unreadable_rows, 0u);
        EXPECT_EQ(records.other_game_rows, 0u);
    }
}

TEST(SessionRecordsNumbers, KnownFile) {
    const RecordsSummary s = summarize_records(read_session_records(fixture("known.csv"), KEY));
    EXPECT_EQ(s.sessions, 4u);
    EXPECT_EQ(s.completed, 2u);
    EXPECT_EQ(s.stopped, 2u);
    EXPECT_EQ(s.total_seconds, 1591 + 300 + 1800 + 59);
    EXPECT_DOUBLE_EQ(s.total_minutes(), 62.5);
    EXPECT_DOUBLE_EQ(s.average_minutes(), 62.5 / 4);
    EXPECT_EQ(s.correct, 187);
    EXPECT_EQ(s.wrong, 28);
    EXPECT_DOUBLE_EQ(s.correct_per_session(), 46.75);
    ASSERT_TRUE(s.share_right());
    EXPECT_DOUBLE_EQ(*s.share_right(), 187.0 / 215.0);
    EXPECT_EQ(s.other_game_rows, 1u);

    // Newest first.
    ASSERT_EQ(s.newest_first.size(), 4u);
    EXPECT_EQ(s.newest_first[0].started_at.day, 19);
    EXPECT_EQ(s.newest_first[1].started_at.day, 9);
    EXPECT_EQ(s.newest_first[2].started_at.day, 3);
    EXPECT_EQ(s.newest_first[3].started_at.day, 1);

    // Weeks from Monday: 24 Feb (the Saturday game), 3 Mar (Monday and Sunday),
    // 10 Mar with nothing, 17 Mar.
    ASSERT_EQ(s.weeks.size(), 4u);
    EXPECT_EQ(s.weeks[0].start, at(2025, 2, 24));
    EXPECT_EQ(s.weeks[0].sessions, 1u);
    EXPECT_EQ(s.weeks[0].seconds, 1591);
    EXPECT_EQ(s.weeks[1].start, at(2025, 3, 3));
    EXPECT_EQ(s.weeks[1].sessions, 2u);
    EXPECT_EQ(s.weeks[1].seconds, 2100);
    EXPECT_EQ(s.weeks[1].correct, 100);
    EXPECT_EQ(s.weeks[1].wrong, 15);
    EXPECT_EQ(s.weeks[2].sessions, 0u);
    EXPECT_EQ(s.weeks[3].start, at(2025, 3, 17));
    EXPECT_EQ(s.weeks[3].seconds, 59);

    EXPECT_EQ(s.minutes_grouping, ChartGrouping::Week);
    ASSERT_EQ(s.minutes_chart.size(), 4u);
    EXPECT_DOUBLE_EQ(s.minutes_chart[1].value, 35.0);
    EXPECT_DOUBLE_EQ(s.minutes_chart[2].value, 0.0);

    // One point per session with answers, oldest first; the session without
    // an answer has no share and no point.
    EXPECT_EQ(s.share_grouping, ChartGrouping::Session);
    ASSERT_EQ(s.share_chart.size(), 3u);
    EXPECT_DOUBLE_EQ(s.share_chart[0].value, 0.87);
    EXPECT_DOUBLE_EQ(s.share_chart[1].value, 10.0 / 15.0);
    EXPECT_DOUBLE_EQ(s.share_chart[2].value, 0.9);
}

TEST(SessionRecordsNumbers, WeeksRunMondayToSundayAcrossTheYear) {
    const std::string text = row("2024-12-29T23:59:59", 60, 1, 0) +  // Sunday
                             row("2024-12-30T00:00:00", 60, 1, 0) +  // Monday
                             row("2025-01-05T23:59:59", 60, 1, 0) +  // Sunday, same week
                             row("2025-01-06T00:00:00", 60, 1, 0);   // Monday
    const RecordsSummary s = summarize_records(read_session_records(text, KEY));
    ASSERT_EQ(s.weeks.size(), 3u);
    EXPECT_EQ(s.weeks[0].start, at(2024, 12, 23));
    EXPECT_EQ(s.weeks[0].sessions, 1u);
    EXPECT_EQ(s.weeks[1].start, at(2024, 12, 30));
    EXPECT_EQ(s.weeks[1].sessions, 2u);
    EXPECT_EQ(s.weeks[2].start, at(2025, 1, 6));
}

TEST(SessionRecordsNumbers, SameStartTimeLaterRowFirst) {
    const std::string text = row("2025-03-01T10:00:00", 60, 1, 0) + row("2025-03-01T10:00:00", 60, 2, 0) +
                             row("2025-02-01T10:00:00", 60, 3, 0);
    const RecordsSummary s = summarize_records(read_session_records(text, KEY));
    ASSERT_EQ(s.newest_first.size(), 3u);
    EXPECT_EQ(s.newest_first[0].correct, 2);
    EXPECT_EQ(s.newest_first[1].correct, 1);
    EXPECT_EQ(s.newest_first[2].correct, 3);
}

TEST(SessionRecordsNumbers, ChartsGroupCoarserWhenThereAreTooManyPoints) {
    // One session a day; the day count decides how the charts group.
    auto daily = [](int days) {
        std::string text;
        for (int i = 0; i < days; ++i) {
            const CivilTime d = civil_from_day_number(at(2020, 1, 1).day_number() + i);
            char when[32];
            std::snprintf(when, sizeof when, "%04d-%02d-%02dT10:00:00", d.year, d.month, d.day);
            text += row(when, 600, 8, 2);
        }
        return summarize_records(read_session_records(text, KEY));
    };
    const struct {
        int days;
        ChartGrouping minutes;
        std::size_t minutes_points;
        ChartGrouping share;
        std::size_t share_points;
    } cases[] = {
        {60, ChartGrouping::Week, 9, ChartGrouping::Session, 60},
        {61, ChartGrouping::Week, 9, ChartGrouping::Week, 9},
        // 2020-01-01 is a Wednesday: 420 days span 61 weeks.
        {420, ChartGrouping::Month, 14, ChartGrouping::Month, 14},
        // 2020 to 2024 are 1827 days and 60 months; one day more starts a 61st.
        {1827, ChartGrouping::Month, 60, ChartGrouping::Month, 60},
        {1828, ChartGrouping::Year, 6, ChartGrouping::Year, 6},
    };
    for (const auto& c : cases) {
        const RecordsSummary s = daily(c.days);
        EXPECT_EQ(s.minutes_grouping, c.minutes) << c.days;
        EXPECT_EQ(s.minutes_chart.size(), c.minutes_points) << c.days;
        EXPECT_EQ(s.share_grouping, c.share) << c.days;
        EXPECT_EQ(s.share_chart.size(), c.share_points) << c.days;
        EXPECT_LE(s.minutes_chart.size(), MAX_CHART_POINTS);
        double minutes = 0;
        for (const ChartBar& bar : s.minutes_chart) minutes += bar.value;
        EXPECT_DOUBLE_EQ(minutes, 10.0 * c.days) << "every minute lands in one bar";
        for (const ChartBar& point : s.share_chart) EXPECT_DOUBLE_EQ(point.value, 0.8);
    }
}

// --- read as the file's bytes come ---------------------------------------------

// Everything a summary shows, as text: two summaries that print alike show alike.
std::string shown(const RecordsSummary& s) {
    std::ostringstream out;
    auto when = [&](const CivilTime& t) {
        out << t.year << '-' << t.month << '-' << t.day << 'T' << t.hour << ':' << t.minute << ':' << t.second << ' ';
    };
    out << s.sessions << ' ' << s.completed << ' ' << s.stopped << ' ' << s.total_seconds << ' ' << s.correct << ' '
        << s.wrong << ' ' << s.unreadable_rows << ' ' << s.other_game_rows << "\nnewest ";
    for (const SessionRecord& r : s.newest_first) {
        when(r.started_at);
        out << r.duration_seconds << ' ' << r.completed << ' ' << r.correct << ' ' << r.wrong << ' ' << r.line << "; ";
    }
    out << "\nweeks ";
    for (const PeriodTotal& w : s.weeks) {
        when(w.start);
        out << w.sessions << ' ' << w.seconds << ' ' << w.correct << ' ' << w.wrong << "; ";
    }
    out << "\nminutes " << static_cast<int>(s.minutes_grouping) << ' ';
    for (const ChartBar& b : s.minutes_chart) {
        when(b.start);
        out << b.value << "; ";
    }
    out << "\nshare " << static_cast<int>(s.share_grouping) << ' ';
    for (const ChartBar& b : s.share_chart) {
        when(b.start);
        out << b.value << "; ";
    }
    return out.str();
}

RecordsSummary streamed(std::string_view text, std::size_t block,
                        std::size_t keep = std::numeric_limits<std::size_t>::max()) {
    SessionFileReader reader(KEY, {}, keep);
    for (std::size_t at = 0; at < text.size(); at += block) reader.feed(text.substr(at, block));
    return reader.summary_at_end();
}

// Sessions every `hours` hours from 2021-01-04, their counts running through a
// few patterns; a file of years of play.
std::string many_sessions(int count, int hours) {
    std::string text(HEADER);
    const long long start = at(2021, 1, 4, 9).sort_key();
    for (int i = 0; i < count; ++i) {
        const long long t = start + static_cast<long long>(i) * hours * 3600;
        const CivilTime day = civil_from_day_number(t / 86400);
        char stamp[32];
        std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02lld:%02lld:00", day.year, day.month, day.day,
                      t % 86400 / 3600, t % 3600 / 60);
        text += row(stamp, 300 + i % 7 * 60, i % 11, i % 3, i % 4 == 0 ? "stopped" : "completed");
    }
    return text;
}

// However the bytes are cut into feeds, the numbers are those of the whole
// text: rows, line ends (a CRLF cut in two), quoted line breaks, a mark at the
// start, a quote left open and a last row without its line end all land alike.
TEST(SessionRecordsStream, EveryCutOfTheBytesGivesTheNumbersOfTheWholeText) {
    std::string cr_only =
        std::string(HEADER) + row("2025-03-01T10:00:00", 60, 1, 0) + row("2025-03-02T10:00:00", 60, 2, 1);
    for (char& c : cr_only) {
        if (c == '\n') c = '\r';
    }
    const std::string open_quote = std::string(HEADER) + row("2025-03-01T10:00:00", 60, 1, 0) + std::string(KEY) +
                                   ",\"completed,2025-03-02T10:00:00,2025-03-02T10:01:00,60,ko,0,2,0,0,0,2\r\n" +
                                   row("2025-03-03T10:00:00", 60, 3, 0);
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"known.csv", fixture("known.csv")},
        {"spreadsheet.csv (mark, LF, quotes, no last line end)", fixture("spreadsheet.csv")},
        {"damaged.csv", fixture("damaged.csv")},
        {"CR line ends", cr_only},
        {"a quote open to the end", open_quote + std::string(KEY) + ",\"stopped,2025"},
        {"a quoted line break", std::string(HEADER) +
                                    "orvane_12_numbers,completed,2025-03-02T10:00:00,2025-03-02T10:01:00,60,\"k\r\no\","
                                    "0,2,0,0,0,2\r\n" +
                                    row("2025-03-03T10:00:00", 60, 3, 0)},
        {"two hundred sessions, two a day", many_sessions(200, 12)},
        {"seventy sessions, a few a week", many_sessions(70, 50)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string whole = shown(summarize_records(read_session_records(c.text, KEY)));
        for (std::size_t block :
             {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{100}, c.text.size() + 1}) {
            EXPECT_EQ(shown(streamed(c.text, block)), whole) << "feeds of " << block << " bytes";
        }
    }
}

// The counts cover every session; the list holds only the newest few, newest
// first, with a later row first between two of the same start.
TEST(SessionRecordsStream, OnlyTheNewestSessionsAreKeptAndEveryOneIsCounted) {
    const std::string text = many_sessions(500, 7) + row("2021-01-01T09:00:00", 60, 1, 0) +
                             row("2030-01-01T09:00:00", 60, 2, 0) + row("2030-01-01T09:00:00", 60, 3, 0);
    const RecordsSummary all = summarize_records(read_session_records(text, KEY));
    const RecordsSummary kept = streamed(text, 4096, 5);
    ASSERT_EQ(kept.newest_first.size(), 5u);
    EXPECT_EQ(kept.sessions, 503u);
    EXPECT_EQ(kept.correct, all.correct);
    EXPECT_EQ(kept.newest_first[0].correct, 3) << "the later row of the two at the same time";
    EXPECT_EQ(kept.newest_first[1].correct, 2);
    for (std::size_t i = 0; i < kept.newest_first.size(); ++i) {
        EXPECT_EQ(kept.newest_first[i].line, all.newest_first[i].line) << i;
    }
    RecordsSummary trimmed = all;
    trimmed.newest_first.resize(5);
    EXPECT_EQ(shown(kept), shown(trimmed)) << "weeks and charts from every session";
    EXPECT_TRUE(streamed(text, 4096, 0).newest_first.empty());
}

// Rows in any order, many of them starting at the same second: the newest kept
// are those of the whole list sorted, for few and many kept, oldest first,
// newest first and shuffled.
TEST(SessionRecordsStream, TheNewestKeptAreTheNewestInAnyOrderOfRows) {
    std::vector<std::string> rows;
    for (int i = 0; i < 700; ++i) {
        char stamp[32];
        // Twelve distinct hours over a few days: about sixty rows share each start.
        std::snprintf(stamp, sizeof stamp, "2024-05-%02dT%02d:00:00", 1 + i % 12 / 4, 8 + i % 4);
        rows.push_back(row(stamp, 60 + i, i % 9, 1));
    }
    std::vector<std::string> reversed(rows.rbegin(), rows.rend());
    std::vector<std::string> shuffled = rows;
    std::uint32_t seed = 12345;
    for (std::size_t i = shuffled.size() - 1; i > 0; --i) {
        seed = seed * 1664525u + 1013904223u;
        std::swap(shuffled[i], shuffled[seed % (i + 1)]);
    }
    for (const auto& [order, list] :
         {std::pair{"oldest first", &rows}, std::pair{"newest first", &reversed}, std::pair{"shuffled", &shuffled}}) {
        std::string text(HEADER);
        for (const std::string& r : *list) text += r;
        const RecordsSummary all = summarize_records(read_session_records(text, KEY));
        ASSERT_EQ(all.newest_first.size(), 700u);
        for (const std::size_t keep : {std::size_t{1}, std::size_t{5}, std::size_t{64}, std::size_t{333},
                                       std::size_t{699}, std::size_t{700}, std::size_t{5000}}) {
            const RecordsSummary kept = streamed(text, 997, keep);
            ASSERT_EQ(kept.newest_first.size(), std::min<std::size_t>(keep, 700)) << order << ", keep " << keep;
            for (std::size_t i = 0; i < kept.newest_first.size(); ++i) {
                ASSERT_EQ(kept.newest_first[i].line, all.newest_first[i].line)
                    << order << ", keep " << keep << ", " << i;
            }
        }
    }
}

// A row longer than any session row is unreadable, and a quote left open that
// long gives up on its own line; the rows after them count either way, read
// whole or in feeds.
TEST(SessionRecordsStream, RowsLongerThanAnyRowAreUnreadableAndReadingGoesOn) {
    const std::string filler(SessionFileReader::MAX_ROW_BYTES + 10, 'x');
    const std::string quoted_far = std::string(KEY) + ",\"" + filler + "\",2025\r\n";
    const std::string long_line = std::string(KEY) + "," + filler + "\r\n";
    std::string long_field = row("2025-03-05T10:00:00", 60, 5, 0);
    long_field.insert(long_field.size() - 2, "," + filler);  // a session row with a long extra column
    for (const std::string& bad : {quoted_far, long_line, long_field}) {
        const std::string text = std::string(HEADER) + row("2025-03-01T10:00:00", 60, 1, 0) + bad +
                                 row("2025-03-02T10:00:00", 60, 2, 0) + row("2025-03-03T10:00:00", 60, 3, 0);
        const SessionRecords whole = read_session_records(text, KEY);
        EXPECT_EQ(whole.sessions.size(), 3u);
        EXPECT_EQ(whole.unreadable_rows, 1u);
        for (std::size_t block : {std::size_t{1000}, std::size_t{65536}, text.size()}) {
            const RecordsSummary s = streamed(text, block);
            EXPECT_EQ(s.sessions, 3u) << block;
            EXPECT_EQ(s.unreadable_rows, 1u) << block;
            EXPECT_EQ(s.correct, 6) << block;
        }
    }
}

}  // namespace
}  // namespace tallowen
