// Reading the session file back and the numbers a carer looks at: how often,
// how long, how the answers went, per session and per week.
//
// The file may have been through a spreadsheet or hold rows of other games of
// the family, so reading is forgiving about the file's shape and strict about
// each row: a row that cannot be read as a whole is skipped and counted, never
// guessed at. Nothing here writes to the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallowen {

// A date and time as written in a row: local time, no zone.
struct CivilTime {
    int year = 0;
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;

    // Days since 1970-01-01 of the date part.
    [[nodiscard]] long long day_number() const;
    // 0 for Monday .. 6 for Sunday.
    [[nodiscard]] int weekday() const;
    // Seconds since 1970-01-01T00:00:00 of the same wall clock; orders rows.
    [[nodiscard]] long long sort_key() const;

    friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// "YYYY-MM-DDTHH:MM:SS" (a space in place of the T is read as well, the form a
// spreadsheet saves the same time in); a real date and a real time of day.
std::optional<CivilTime> parse_civil_time(std::string_view text);
CivilTime civil_from_day_number(long long days);

struct SessionRecord {
    CivilTime started_at;
    CivilTime ended_at;
    long long duration_seconds = 0;  // never below 0
    bool completed = false;          // "completed", else "stopped"
    long long correct = 0;
    long long wrong = 0;
    std::size_t line = 0;  // 1-based line of the file where the row starts

    [[nodiscard]] long long answers() const { return correct + wrong; }
    // Over before it began: a start by accident (a tap on the menu and away at once).
    [[nodiscard]] bool short_session() const;
};

// A session shorter than this many seconds with at most SHORT_SESSION_MAX_ANSWERS
// answers is a short one: counted apart, and in no total, table or chart.
inline constexpr long long SHORT_SESSION_SECONDS = 30;
inline constexpr long long SHORT_SESSION_MAX_ANSWERS = 1;

struct SessionRecords {
    std::vector<SessionRecord> sessions;  // in file order
    std::size_t unreadable_rows = 0;      // rows that could not be read and were skipped
    std::size_t other_game_rows = 0;      // well-formed rows of other games, left out
};

// Reads the text of a session file for one game. Takes a leading byte-order
// mark, CRLF, LF or CR line ends, quoted fields, blank lines, a missing or
// repeated header row and extra columns (matched by the header's names when it
// has them).
// What a row may claim and still be a real session; a row claiming more is
// unreadable and counted as such, so that one damaged or forged row cannot
// make the totals absurd.
struct RowLimits {
    long long max_duration_seconds = 24LL * 60 * 60;  // a day
    // Answers a game holds; a row may add the hints it used on top.
    long long max_answers = std::numeric_limits<long long>::max();
};
SessionRecords read_session_records(std::string_view text, std::string_view game_key, const RowLimits& limits = {});

// How the charts group sessions when there are too many to show one by one.
enum class ChartGrouping { Session, Week, Month, Year };

struct ChartBar {
    CivilTime start;  // first day of the group (or the session's start)
    double value = 0;
};

struct PeriodTotal {
    CivilTime start;  // Monday of the week, first day of the month or year
    std::size_t sessions = 0;
    long long seconds = 0;
    long long correct = 0;
    long long wrong = 0;
};

struct RecordsSummary {
    // Every total, table and chart leaves the short sessions out; they are only counted.
    std::size_t short_sessions = 0;
    std::size_t sessions = 0;
    std::size_t completed = 0;
    std::size_t stopped = 0;
    long long total_seconds = 0;
    long long correct = 0;
    long long wrong = 0;
    std::size_t unreadable_rows = 0;
    std::size_t other_game_rows = 0;

    // Sessions newest first: by start time, and a later row first on a tie.
    std::vector<SessionRecord> newest_first;
    // Every week from the first session's week to the last one's, oldest first,
    // weeks without a session included; a week starts on Monday.
    std::vector<PeriodTotal> weeks;

    // Minutes played per week; per month or per year when the weeks are too
    // many for one chart. Every period in the range, empty ones at 0.
    ChartGrouping minutes_grouping = ChartGrouping::Week;
    std::vector<ChartBar> minutes_chart;
    // Share of right answers (0..1) per session, or per week, month or year
    // when the sessions are too many; groups without an answer are left out.
    ChartGrouping share_grouping = ChartGrouping::Session;
    std::vector<ChartBar> share_chart;

    [[nodiscard]] double total_minutes() const { return static_cast<double>(total_seconds) / 60.0; }
    [[nodiscard]] double average_minutes() const {
        return sessions == 0 ? 0.0 : total_minutes() / static_cast<double>(sessions);
    }
    [[nodiscard]] double correct_per_session() const {
        return sessions == 0 ? 0.0 : static_cast<double>(correct) / static_cast<double>(sessions);
    }
    // Right answers among all answers; none when no answer was given.
    [[nodiscard]] std::optional<double> share_right() const;
};

// The most groups a chart shows; more sessions or periods move it to the next
// coarser grouping.
inline constexpr std::size_t MAX_CHART_POINTS = 60;

RecordsSummary summarize_records(const SessionRecords& records);

// The numbers of sessions taken one at a time: totals, per-period sums and
// the newest `keep_newest` sessions, so that what it holds depends on the
// span of dates and never on the number of rows.
class SessionTally {
public:
    explicit SessionTally(std::size_t keep_newest = std::numeric_limits<std::size_t>::max());

    void add(const SessionRecord& session);
    void add_unreadable() { ++_unreadable; }
    void add_other_game() { ++_other_game; }

    // newest_first holds the newest `keep_newest` sessions; every count and
    // chart covers them all.
    [[nodiscard]] RecordsSummary summary() const;

private:
    std::size_t _keep;
    std::size_t _sessions = 0;
    std::size_t _completed = 0;
    long long _seconds = 0;
    long long _correct = 0;
    long long _wrong = 0;
    std::size_t _unreadable = 0;
    std::size_t _other_game = 0;
    std::size_t _short = 0;
    // The newest sessions so far, each with its sort key, in no order: up to twice
    // _keep of them, cut back to the newest _keep when full. A session no newer
    // than the oldest one kept at the last cut can never be among the newest.
    struct Kept {
        long long key = 0;
        SessionRecord record;
    };
    std::vector<Kept> _newest;
    std::optional<Kept> _newest_floor;
    std::vector<SessionRecord> _answered;  // the first sessions with an answer, while they fit one chart
    std::size_t _answered_count = 0;
    std::optional<CivilTime> _first;  // the earliest and latest start, and their sort keys
    std::optional<CivilTime> _last;
    long long _first_key = 0;
    long long _last_key = 0;
    std::map<long long, PeriodTotal> _weeks;   // by the day number of Monday
    std::map<long long, PeriodTotal> _months;  // by year * 12 + month - 1
    std::map<long long, PeriodTotal> _years;
    // The period of the session added last, looked at first: rows mostly
    // come in time order. A copied cursor points into another tally's map,
    // so a copy starts without one; a move keeps it (the map's nodes move along).
    struct PeriodCursor {
        long long key = 0;
        PeriodTotal* at = nullptr;
        PeriodCursor() = default;
        PeriodCursor(const PeriodCursor& /*other*/) {}
        PeriodCursor& operator=(const PeriodCursor& other) {
            if (this != &other) at = nullptr;
            return *this;
        }
        PeriodCursor(PeriodCursor&&) = default;
        PeriodCursor& operator=(PeriodCursor&&) = default;
        ~PeriodCursor() = default;
    };
    PeriodCursor _last_week;
    PeriodCursor _last_month;
    PeriodCursor _last_year;
};

// Where the columns a reader needs stand in a row; a header row moves them.
struct SessionColumns {
    std::size_t game = 0;
    std::size_t status = 1;
    std::size_t started_at = 2;
    std::size_t ended_at = 3;
    std::size_t duration_seconds = 4;
    std::size_t correct_actions = 7;
    std::size_t wrong_actions = 8;
    std::optional<std::size_t> hints_used = 9;  // not needed: 0 when absent

    [[nodiscard]] std::size_t needed_fields() const;
};

// Reads a session file as its bytes come, a block at a time, into a tally:
// the same rows read_session_records reads, with the memory of one row.
// A row the bytes so far end inside waits for the next bytes; a row longer
// than MAX_ROW_BYTES (no session row is near it) is unreadable, and a quote
// left open is given up on once that much follows it.
class SessionFileReader {
public:
    static constexpr std::size_t MAX_ROW_BYTES = std::size_t{64} * 1024;

    SessionFileReader(std::string_view game_key, const RowLimits& limits, std::size_t keep_newest);

    // The next bytes of the file.
    void feed(std::string_view bytes);
    // The numbers with the file ending where the bytes fed so far end: a last
    // row without its line end, or a quote left open, read as at the end of a
    // text. The reader itself still waits for more.
    [[nodiscard]] RecordsSummary summary_at_end() const;
    // Bytes fed so far.
    [[nodiscard]] std::uint64_t bytes_fed() const { return _fed; }

private:
    void _take(bool at_end);

    std::string _game_key;
    RowLimits _limits;
    SessionTally _tally;
    std::string _waiting;  // the bytes of a row not yet whole
    std::size_t _line = 1;
    std::uint64_t _fed = 0;
    bool _skipping = false;  // inside a row too long to read, until its line ends
    bool _skip_lf = false;   // that row's line ended on a CR the next bytes may pair with an LF
    bool _bom_checked = false;
    SessionColumns _columns;
};

}  // namespace tallowen
