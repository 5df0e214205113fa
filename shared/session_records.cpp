#include "session_records.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

namespace tallowen {

namespace {

// Howard Hinnant's days-from-civil, for the proleptic Gregorian calendar.
long long days_from_civil(long long y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static constexpr std::array<int, 12> DAYS{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap_year(y) ? 29 : DAYS[static_cast<std::size_t>(m - 1)];
}

// Exactly `width` decimal digits.
std::optional<int> fixed_digits(std::string_view text, std::size_t at, std::size_t width) {
    if (at + width > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// A whole number in plain decimal digits, with an optional minus sign when
// `allow_negative`; nothing else around it.
std::optional<long long> parse_count(std::string_view text, bool allow_negative) {
    if (text.empty()) return std::nullopt;
    if (text.front() == '+') return std::nullopt;
    if (text.front() == '-' && !allow_negative) return std::nullopt;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // Far past anything a session can count or last: a damaged field, not a record.
    constexpr long long LIMIT = 1'000'000'000LL;
    if (value > LIMIT || value < -LIMIT) return std::nullopt;
    return value;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool equals_ascii_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A key of the family: lower-case letters, digits and underscores.
bool looks_like_game_key(std::string_view s) {
    if (s.empty()) return false;
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'; });
}

struct CsvRecord {
    std::vector<std::string> fields;
    std::size_t line = 0;
    bool well_formed = true;
    // Fields beyond `fields.size()` kept from the records before, with their
    // memory: a file's rows are alike, and a row then costs no allocation.
    std::vector<std::string> spare;

    std::string& next_field() {
        if (spare.empty()) return fields.emplace_back();
        fields.push_back(std::move(spare.back()));
        spare.pop_back();
        fields.back().clear();
        return fields.back();
    }
    void clear() {
        while (!fields.empty()) {
            spare.push_back(std::move(fields.back()));
            fields.pop_back();
        }
    }
};

enum class CsvStep { Record, More, End };

// Splits CSV text into records. A quoted field may hold line breaks; a quote
// left open to the end of the text, or for more than `max_record` bytes,
// spoils only the line it opened on, and reading goes on with the next line.
// A record longer than `max_record` is not well formed. Unless the text runs
// to the end of the file (`at_end`), a record that the text ends inside is
// left for the next text (More).
class CsvReader {
public:
    CsvReader(std::string_view text, std::size_t first_line, bool at_end, std::size_t max_record)
        : _text(text), _line(first_line), _at_end(at_end), _max(max_record) {}

    CsvStep next(CsvRecord& record) {
        if (_pos >= _text.size()) return CsvStep::End;
        record.clear();
        record.line = _line;
        record.well_formed = true;
        const std::size_t start = _pos;
        const std::size_t start_line = _line;

        std::string* field = &record.next_field();
        bool quoted = false;     // the field began with a quote
        bool in_quotes = false;  // inside the quoted part
        bool after_quote = false;
        // Runs of plain characters are taken whole: a file of years of
        // sessions is megabytes, and the browser build pays for every call.
        while (_pos < _text.size()) {
            if (in_quotes) {
                const std::size_t quote = _text.find('"', _pos);
                const std::size_t stop = quote == std::string_view::npos ? _text.size() : quote;
                if (stop - start > _max) break;  // given up on: as if open to the end
                _count_lines(_pos, stop);
                field->append(_text.substr(_pos, stop - _pos));
                _pos = stop;
                if (quote == std::string_view::npos) break;
                if (_pos + 1 >= _text.size() && !_at_end) break;  // a doubled quote may follow
                if (_pos + 1 < _text.size() && _text[_pos + 1] == '"') {
                    *field += '"';
                    _pos += 2;
                    continue;
                }
                in_quotes = false;
                after_quote = true;
                ++_pos;
                continue;
            }
            const std::size_t stop = std::min(_text.find_first_of(",\r\n\"", _pos), _text.size());
            if (stop > _pos) {
                // Text after a closing quote.
                if (after_quote) record.well_formed = false;
                field->append(_text.substr(_pos, stop - _pos));
                _pos = stop;
            }
            if (_pos >= _text.size()) break;
            const char c = _text[_pos];
            if (c == ',') {
                field = &record.next_field();
                quoted = false;
                after_quote = false;
                ++_pos;
                continue;
            }
            if (c == '\r' || c == '\n') {
                // A CR the text ends on may be the first half of a CRLF.
                if (c == '\r' && _pos + 1 >= _text.size() && !_at_end) break;
                _pos += (c == '\r' && _pos + 1 < _text.size() && _text[_pos + 1] == '\n') ? 2 : 1;
                ++_line;
                if (_pos - start > _max) record.well_formed = false;
                return CsvStep::Record;
            }
            // A quote.
            if (field->empty() && !quoted) {
                quoted = true;
                in_quotes = true;
                ++_pos;
                continue;
            }
            // A quote inside an unquoted field, or after a closing quote.
            record.well_formed = false;
            *field += c;
            ++_pos;
        }
        const bool given_up = in_quotes && (_at_end || _pos - start > _max || _text.size() - start > _max);
        if (!_at_end && !given_up && _text.size() - start <= _max) {
            // The rest of the record comes with the next text.
            _pos = start;
            _line = start_line;
            return CsvStep::More;
        }
        if (in_quotes) {
            // Open to the end, or for too long: give up on the opening line only.
            record.clear();
            record.well_formed = false;
            _line = start_line;
            _pos = start;
            while (_pos < _text.size() && _text[_pos] != '\r' && _text[_pos] != '\n') ++_pos;
            if (_pos < _text.size()) {
                _pos += (_text[_pos] == '\r' && _pos + 1 < _text.size() && _text[_pos + 1] == '\n') ? 2 : 1;
                ++_line;
            } else if (!_at_end) {
                _line_runs_on = true;
            }
            return CsvStep::Record;
        }
        if (!_at_end) {
            // Longer than any row, and its line goes on past the text.
            record.well_formed = false;
            _line_runs_on = true;
        } else if (_pos - start > _max) {
            record.well_formed = false;
        }
        return CsvStep::Record;
    }

    [[nodiscard]] std::size_t position() const { return _pos; }
    [[nodiscard]] std::size_t line() const { return _line; }
    // The last record was given up on inside a line that the text ends in:
    // the rest of that line, in the next text, belongs to it.
    [[nodiscard]] bool line_runs_on() const { return _line_runs_on; }

private:
    // Line breaks inside a quoted field: CRLF, LF or a lone CR each count once.
    void _count_lines(std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (_text[i] == '\n' || (_text[i] == '\r' && (i + 1 >= _text.size() || _text[i + 1] != '\n'))) ++_line;
        }
    }

    std::string_view _text;
    std::size_t _pos = 0;
    std::size_t _line = 1;
    bool _at_end = true;
    std::size_t _max;
    bool _line_runs_on = false;
};

using ColumnMap = SessionColumns;

// A header row names the columns; one that lacks a needed name maps nothing.
std::optional<ColumnMap> map_header(const std::vector<std::string>& fields) {
    auto find = [&](std::string_view name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (equals_ascii_nocase(trim(fields[i]), name)) return i;
        }
        return std::nullopt;
    };
    const auto game = find("game");
    const auto status = find("status");
    const auto started = find("started_at");
    const auto ended = find("ended_at");
    const auto duration = find("duration_seconds");
    const auto correct = find("correct_actions");
    const auto wrong = find("wrong_actions");
    if (!game || !status || !started || !ended || !duration || !correct || !wrong) return std::nullopt;
    return ColumnMap{*game, *status, *started, *ended, *duration, *correct, *wrong, find("hints_used")};
}

bool is_blank(const std::vector<std::string>& fields) {
    return std::all_of(fields.begin(), fields.end(), [](const std::string& f) { return trim(f).empty(); });
}

enum class RowKind { Session, OtherGame, Unreadable };

RowKind read_row(const CsvRecord& record, const ColumnMap& columns, std::string_view game_key, const RowLimits& limits,
                 SessionRecord& out) {
    if (!record.well_formed || record.fields.size() < columns.needed_fields()) return RowKind::Unreadable;
    auto field = [&](std::size_t index) { return trim(record.fields[index]); };

    const std::string_view game = field(columns.game);
    if (!looks_like_game_key(game)) return RowKind::Unreadable;
    if (game != game_key) return RowKind::OtherGame;

    const std::string_view status = field(columns.status);
    if (status != "completed" && status != "stopped") return RowKind::Unreadable;
    const auto started = parse_civil_time(field(columns.started_at));
    const auto ended = parse_civil_time(field(columns.ended_at));
    // Older versions could write a negative duration after a clock change.
    const auto duration = parse_count(field(columns.duration_seconds), true);
    const auto correct = parse_count(field(columns.correct_actions), false);
    const auto wrong = parse_count(field(columns.wrong_actions), false);
    if (!started || !ended || !duration || !correct || !wrong) return RowKind::Unreadable;
    std::optional<long long> hints;
    if (columns.hints_used && *columns.hints_used < record.fields.size()) {
        hints = parse_count(field(*columns.hints_used), false);
    }
    if (*duration > limits.max_duration_seconds) return RowKind::Unreadable;
    const long long allowed = limits.max_answers > std::numeric_limits<long long>::max() - hints.value_or(0)
                                  ? std::numeric_limits<long long>::max()
                                  : limits.max_answers + hints.value_or(0);
    if (*correct > allowed || *wrong > allowed - *correct) return RowKind::Unreadable;

    out.started_at = *started;
    out.ended_at = *ended;
    out.duration_seconds = std::max(0LL, *duration);
    out.completed = status == "completed";
    out.correct = *correct;
    out.wrong = *wrong;
    out.line = record.line;
    return RowKind::Session;
}

enum class RecordKind { Nothing, Session, OtherGame, Unreadable };

// One record of the file: a blank line or a header (which moves the columns)
// is nothing, else a row of this game, of another game, or unreadable.
RecordKind take_record(const CsvRecord& record, ColumnMap& columns, std::string_view game_key, const RowLimits& limits,
                       SessionRecord& session) {
    if (record.well_formed && is_blank(record.fields)) return RecordKind::Nothing;
    if (record.well_formed && !record.fields.empty() && equals_ascii_nocase(trim(record.fields[0]), "game")) {
        // The header, at the top or where two files were joined.
        if (auto mapped = map_header(record.fields)) {
            columns = *mapped;
            return RecordKind::Nothing;
        }
        return RecordKind::Unreadable;
    }
    switch (read_row(record, columns, game_key, limits, session)) {
        case RowKind::Session: return RecordKind::Session;
        case RowKind::OtherGame: return RecordKind::OtherGame;
        case RowKind::Unreadable: break;
    }
    return RecordKind::Unreadable;
}

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Newer first: by start time, and a later row first on a tie.
bool newer(const SessionRecord& a, const SessionRecord& b) {
    const long long ka = a.started_at.sort_key();
    const long long kb = b.started_at.sort_key();
    if (ka != kb) return ka > kb;
    return a.line > b.line;
}

void add_to(PeriodTotal& t, const SessionRecord& r) {
    ++t.sessions;
    t.seconds += r.duration_seconds;
    t.correct += r.correct;
    t.wrong += r.wrong;
}

long long monday_of(const CivilTime& t) {
    // 1970-01-01 was a Thursday.
    const long long d = t.day_number();
    return d - (((d % 7) + 7 + 3) % 7);
}

// The same order as newer(), on kept sessions with their keys.
template <typename Kept>
bool kept_newer(const Kept& a, const Kept& b) {
    if (a.key != b.key) return a.key > b.key;
    return a.record.line > b.record.line;
}

long long month_index(const CivilTime& t) { return static_cast<long long>(t.year) * 12 + (t.month - 1); }

// Every period from `lo` to `hi` with its start, the sums of those with sessions filled in.
template <typename StartOf>
std::vector<PeriodTotal> every_period(const std::map<long long, PeriodTotal>& sums, long long lo, long long hi,
                                      long long step, StartOf start_of) {
    std::vector<PeriodTotal> totals(static_cast<std::size_t>((hi - lo) / step + 1));
    for (std::size_t i = 0; i < totals.size(); ++i) totals[i].start = start_of(lo + static_cast<long long>(i) * step);
    for (const auto& [key, sum] : sums) {
        PeriodTotal& t = totals[static_cast<std::size_t>((key - lo) / step)];
        const CivilTime start = t.start;
        t = sum;
        t.start = start;
    }
    return totals;
}

double share_of(long long correct, long long wrong) {
    return static_cast<double>(correct) / static_cast<double>(correct + wrong);
}

std::vector<ChartBar> share_points(const std::vector<PeriodTotal>& totals) {
    std::vector<ChartBar> points;
    for (const PeriodTotal& t : totals) {
        if (t.correct + t.wrong > 0) points.push_back({t.start, share_of(t.correct, t.wrong)});
    }
    return points;
}

}  // namespace

long long CivilTime::day_number() const {
    return days_from_civil(year, static_cast<unsigned>(month), static_cast<unsigned>(day));
}

int CivilTime::weekday() const {
    // 1970-01-01 was a Thursday.
    const long long d = day_number();
    return static_cast<int>(((d % 7) + 7 + 3) % 7);
}

long long CivilTime::sort_key() const {
    return day_number() * 86400LL + static_cast<long long>(hour) * 3600 + static_cast<long long>(minute) * 60 + second;
}

CivilTime civil_from_day_number(long long z) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return CivilTime{static_cast<int>(y + (m <= 2 ? 1 : 0)), static_cast<int>(m), static_cast<int>(d), 0, 0, 0};
}

std::optional<CivilTime> parse_civil_time(std::string_view text) {
    // 2025-03-01T14:05:09
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') ||
        text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const auto year = fixed_digits(text, 0, 4);
    const auto month = fixed_digits(text, 5, 2);
    const auto day = fixed_digits(text, 8, 2);
    const auto hour = fixed_digits(text, 11, 2);
    const auto minute = fixed_digits(text, 14, 2);
    const auto second = fixed_digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    if (*year < 1900 || *month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) {
        return std::nullopt;
    }
    if (*hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
    return CivilTime{*year, *month, *day, *hour, *minute, *second};
}

SessionRecords read_session_records(std::string_view text, std::string_view game_key, const RowLimits& limits) {
    SessionRecords result;
    if (text.substr(0, BOM.size()) == BOM) text.remove_prefix(BOM.size());

    CsvReader reader(text, 1, true, SessionFileReader::MAX_ROW_BYTES);
    CsvRecord record;
    ColumnMap columns;
    while (reader.next(record) == CsvStep::Record) {
        SessionRecord session;
        switch (take_record(record, columns, game_key, limits, session)) {
            case RecordKind::Nothing: break;
            case RecordKind::Session: result.sessions.push_back(session); break;
            case RecordKind::OtherGame: ++result.other_game_rows; break;
            case RecordKind::Unreadable: ++result.unreadable_rows; break;
        }
    }
    return result;
}

std::optional<double> RecordsSummary::share_right() const {
    if (correct + wrong <= 0) return std::nullopt;
    return share_of(correct, wrong);
}

bool SessionRecord::short_session() const {
    return duration_seconds < SHORT_SESSION_SECONDS && answers() <= SHORT_SESSION_MAX_ANSWERS;
}

RecordsSummary summarize_records(const SessionRecords& records) {
    SessionTally tally;
    for (const SessionRecord& r : records.sessions) tally.add(r);
    for (std::size_t i = 0; i < records.unreadable_rows; ++i) tally.add_unreadable();
    for (std::size_t i = 0; i < records.other_game_rows; ++i) tally.add_other_game();
    return tally.summary();
}

std::size_t SessionColumns::needed_fields() const {
    return 1 + std::max({game, status, started_at, ended_at, duration_seconds, correct_actions, wrong_actions});
}

// --- one session at a time -----------------------------------------------------

SessionTally::SessionTally(std::size_t keep_newest) : _keep(keep_newest) {}

void SessionTally::add(const SessionRecord& r) {
    // A start by accident (a tap and away) is counted apart and left out of the rest.
    if (r.short_session()) {
        ++_short;
        return;
    }
    ++_sessions;
    if (r.completed) ++_completed;
    _seconds += r.duration_seconds;
    _correct += r.correct;
    _wrong += r.wrong;
    const long long key = r.started_at.sort_key();
    if (!_first || key < _first_key) {
        _first = r.started_at;
        _first_key = key;
    }
    if (!_last || key > _last_key) {
        _last = r.started_at;
        _last_key = key;
    }

    // Rows mostly come in time order: the period of the row before is looked at first.
    auto add_to_period = [&r](std::map<long long, PeriodTotal>& sums, PeriodCursor& last, long long key,
                              auto start_of) {
        if (last.at == nullptr || last.key != key) {
            auto [it, made] = sums.try_emplace(key);
            if (made) it->second.start = start_of(key);
            last.key = key;
            last.at = &it->second;
        }
        add_to(*last.at, r);
    };
    add_to_period(_weeks, _last_week, monday_of(r.started_at), civil_from_day_number);
    add_to_period(_months, _last_month, month_index(r.started_at), [](long long) { return CivilTime{}; });
    add_to_period(_years, _last_year, r.started_at.year, [](long long) { return CivilTime{}; });

    // Rows mostly come oldest first, so nearly every one is among the newest so far:
    // they are gathered, and cut back to the newest _keep only once twice that many are.
    if (_keep > 0) {
        Kept kept{key, r};
        if (!_newest_floor || kept_newer(kept, *_newest_floor)) {
            _newest.push_back(kept);
            const std::size_t most = _keep > std::numeric_limits<std::size_t>::max() / 2 ? _keep : 2 * _keep;
            if (_newest.size() >= most && _newest.size() > _keep) {
                const auto cut = _newest.begin() + static_cast<std::ptrdiff_t>(_keep);
                std::nth_element(_newest.begin(), cut - 1, _newest.end(), kept_newer<Kept>);
                _newest_floor = *(cut - 1);
                _newest.erase(cut, _newest.end());
            }
        }
    }
    if (r.answers() > 0) {
        // One past what a chart shows is enough to know it does not fit.
        if (++_answered_count <= MAX_CHART_POINTS + 1) _answered.push_back(r);
        if (_answered_count > MAX_CHART_POINTS + 1) _answered.clear();
    }
}

RecordsSummary SessionTally::summary() const {
    RecordsSummary s;
    s.unreadable_rows = _unreadable;
    s.other_game_rows = _other_game;
    s.short_sessions = _short;
    s.sessions = _sessions;
    s.completed = _completed;
    s.stopped = _sessions - _completed;
    s.total_seconds = _seconds;
    s.correct = _correct;
    s.wrong = _wrong;
    if (_sessions == 0) return s;

    std::vector<Kept> newest = _newest;
    std::sort(newest.begin(), newest.end(), kept_newer<Kept>);
    if (newest.size() > _keep) newest.resize(_keep);
    s.newest_first.reserve(newest.size());
    for (const Kept& k : newest) s.newest_first.push_back(k.record);

    // Weeks from Monday to Sunday.
    s.weeks = every_period(_weeks, monday_of(*_first), monday_of(*_last), 7, civil_from_day_number);

    // The finest grouping that fits one chart, and its totals.
    std::map<ChartGrouping, std::vector<PeriodTotal>> coarse;
    auto totals_for = [&](ChartGrouping g) -> const std::vector<PeriodTotal>& {
        if (g == ChartGrouping::Week) return s.weeks;
        auto it = coarse.find(g);
        if (it == coarse.end()) {
            std::vector<PeriodTotal> totals =
                g == ChartGrouping::Month
                    ? every_period(_months, month_index(*_first), month_index(*_last), 1,
                                   [](long long k) {
                                       return CivilTime{
                                           static_cast<int>(k / 12), static_cast<int>(k % 12) + 1, 1, 0, 0, 0};
                                   })
                    : every_period(_years, _first->year, _last->year, 1,
                                   [](long long k) { return CivilTime{static_cast<int>(k), 1, 1, 0, 0, 0}; });
            it = coarse.emplace(g, std::move(totals)).first;
        }
        return it->second;
    };

    s.minutes_grouping = ChartGrouping::Week;
    for (ChartGrouping g : {ChartGrouping::Week, ChartGrouping::Month, ChartGrouping::Year}) {
        s.minutes_grouping = g;
        if (totals_for(g).size() <= MAX_CHART_POINTS) break;
    }
    for (const PeriodTotal& t : totals_for(s.minutes_grouping)) {
        s.minutes_chart.push_back({t.start, static_cast<double>(t.seconds) / 60.0});
    }

    if (_answered_count <= MAX_CHART_POINTS) {
        // Oldest first.
        std::vector<SessionRecord> answered = _answered;
        std::sort(answered.begin(), answered.end(),
                  [](const SessionRecord& a, const SessionRecord& b) { return newer(b, a); });
        s.share_grouping = ChartGrouping::Session;
        for (const SessionRecord& r : answered) s.share_chart.push_back({r.started_at, share_of(r.correct, r.wrong)});
    } else {
        for (ChartGrouping g : {ChartGrouping::Week, ChartGrouping::Month, ChartGrouping::Year}) {
            s.share_grouping = g;
            s.share_chart = share_points(totals_for(g));
            if (s.share_chart.size() <= MAX_CHART_POINTS) break;
        }
    }
    return s;
}

SessionFileReader::SessionFileReader(std::string_view game_key, const RowLimits& limits, std::size_t keep_newest)
    : _game_key(game_key), _limits(limits), _tally(keep_newest) {}

void SessionFileReader::feed(std::string_view bytes) {
    _fed += bytes.size();
    _waiting.append(bytes);
    _take(false);
}

RecordsSummary SessionFileReader::summary_at_end() const {
    SessionFileReader copy = *this;
    copy._take(true);
    return copy._tally.summary();
}

void SessionFileReader::_take(bool at_end) {
    std::string_view text = _waiting;
    if (!_bom_checked) {
        // The mark may come split over two feeds.
        if (!at_end && text.size() < BOM.size() && BOM.substr(0, text.size()) == text) return;
        if (text.substr(0, BOM.size()) == BOM) text.remove_prefix(BOM.size());
        _bom_checked = true;
    }
    if (_skip_lf && !text.empty()) {
        if (text.front() == '\n') text.remove_prefix(1);
        _skip_lf = false;
    }
    if (_skipping) {
        // The rest of a line too long to read: it was counted when it began.
        const std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            _waiting.clear();
            return;
        }
        ++_line;
        _skipping = false;
        if (text[end] == '\r' && end + 1 == text.size()) {
            _skip_lf = true;
        } else if (text[end] == '\r' && text[end + 1] == '\n') {
            text.remove_prefix(1);
        }
        text.remove_prefix(end + 1);
    }
    CsvReader reader(text, _line, at_end, MAX_ROW_BYTES);
    CsvRecord record;
    while (reader.next(record) == CsvStep::Record) {
        SessionRecord session;
        switch (take_record(record, _columns, _game_key, _limits, session)) {
            case RecordKind::Nothing: break;
            case RecordKind::Session: _tally.add(session); break;
            case RecordKind::OtherGame: _tally.add_other_game(); break;
            case RecordKind::Unreadable: _tally.add_unreadable(); break;
        }
    }
    _line = reader.line();
    _skipping = reader.line_runs_on();
    const auto consumed = static_cast<std::size_t>(text.data() - _waiting.data()) + reader.position();
    _waiting.erase(0, consumed);
}

}  // namespace tallowen
