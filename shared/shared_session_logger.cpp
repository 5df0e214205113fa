#include "shared_session_logger.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
// windows.h goes first: the other two build on it.
#include <windows.h>
// clang-format off
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tallowen {

namespace fs = std::filesystem;

namespace {

// How long a finish waits for another process writing to the same file. A
// write holds the file for milliseconds; a holder stuck for longer must not
// freeze the game, so the row is held back and written later instead.
constexpr std::chrono::milliseconds LOCK_WAIT{2000};
constexpr std::chrono::milliseconds LOCK_RETRY{5};

struct AppendFault {
    std::string what;   // the step that failed, with the path it failed on
    std::string cause;  // the system's wording of the error
};

// Paths in messages as UTF-8, which a Korean user name survives on every
// platform (a narrow Windows path conversion may not).
std::string display(const fs::path& p) {
    const std::u8string text = p.u8string();
    return {text.begin(), text.end()};
}

// What goes in front of the rows so that they start on a line of their own,
// given the file's last byte: someone may have left a partial line behind.
std::string_view line_start_after(char last_byte) {
    if (last_byte == '\n') return "";
    if (last_byte == '\r') return "\n";
    return "\r\n";
}

// How making a new session file ended, when it did not fail.
enum class Creation { Created, NameTaken };

#ifndef _WIN32

AppendFault errno_fault(std::string what, int error_number) { return {std::move(what), std::strerror(error_number)}; }

class UniqueFd {
public:
    explicit UniqueFd(int fd = -1) : _fd(fd) {}
    ~UniqueFd() {
        if (_fd >= 0) ::close(_fd);
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return _fd; }
    void reset(int fd) {
        if (_fd >= 0) ::close(_fd);
        _fd = fd;
    }

private:
    int _fd;
};

int write_all(int fd, std::string_view bytes) {
    // A regular file takes the whole buffer in one call; the loop only runs
    // on a short write (a nearly full disk), which is then finished or undone.
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return 0;
}

// Makes `dir`/`name` appear whole, with `bytes` (header and rows) in it, or
// not at all: the bytes go to a temporary file beside it, which is linked into
// place only while the name is still free. A crash at any point leaves either
// no file or a complete one, never an empty file that would then grow without
// a header. NameTaken: someone made the file meanwhile; nothing was written.
std::variant<Creation, AppendFault> create_whole(int dir_fd, const fs::path& dir, const fs::path& name,
                                                 std::string_view bytes, const FileHooks& hooks) {
    static unsigned counter = 0;
    std::string temporary;
    UniqueFd file;
    for (int attempt = 0; attempt < 5 && file.get() < 0; ++attempt) {
        temporary = "." + name.string() + "." + std::to_string(::getpid()) + "." + std::to_string(++counter) + ".tmp";
        file.reset(::openat(dir_fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.get() < 0 && errno != EEXIST) return errno_fault("cannot create", errno);
    }
    if (file.get() < 0) return errno_fault("cannot create", EEXIST);
    auto discard = [&] { ::unlinkat(dir_fd, temporary.c_str(), 0); };

    if (hooks.before_first_write) hooks.before_first_write(dir / temporary);
    int error = write_all(file.get(), bytes);
    if (error == 0 && ::fsync(file.get()) != 0 && errno != EINVAL) error = errno;
    if (error != 0) {
        discard();
        return errno_fault("cannot write", error);
    }
    file.reset(-1);

    if (::linkat(dir_fd, temporary.c_str(), dir_fd, name.c_str(), 0) == 0) {
        discard();
        ::fsync(dir_fd);  // makes the new name itself durable
        return Creation::Created;
    }
    if (errno == EEXIST) {
        discard();
        return Creation::NameTaken;
    }
#ifdef RENAME_NOREPLACE
    // A file system without hard links (FAT, some network mounts) may still
    // rename without replacing.
    if (::renameat2(dir_fd, temporary.c_str(), dir_fd, name.c_str(), RENAME_NOREPLACE) == 0) {
        ::fsync(dir_fd);
        return Creation::Created;
    }
    if (errno == EEXIST) {
        discard();
        return Creation::NameTaken;
    }
#endif
    // Neither (the browser's file system, some FUSE mounts): the name is
    // looked at and the file renamed into place, both under the directory
    // lock, so only a writer outside the family could slip in between.
    struct stat st {};
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        discard();
        return Creation::NameTaken;
    }
    if (errno == ENOENT && ::renameat(dir_fd, temporary.c_str(), dir_fd, name.c_str()) == 0) {
        ::fsync(dir_fd);
        return Creation::Created;
    }
    const int rename_error = errno;
    discard();
    return errno_fault("cannot create", rename_error);
}

// Appends `rows` to `dir`/`name`, with the header in front when this append
// creates the file. Another process of the family may finish a session at
// the same moment: an exclusive lock on the directory covers the decision
// whether the file exists together with the write, so rows never interleave
// and only the creator writes a header. Either every byte reaches the disk
// or the file is left as it was.
std::optional<AppendFault> append_rows(const fs::path& dir, const fs::path& name, std::string_view rows,
                                       const FileHooks& hooks) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return AppendFault{"cannot create directory " + display(dir), ec.message()};

    UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() < 0) return errno_fault("cannot open directory " + display(dir), errno);

    const auto deadline = std::chrono::steady_clock::now() + LOCK_WAIT;
    for (;;) {
        if (::flock(dir_fd.get(), LOCK_EX | LOCK_NB) == 0) break;
        if (errno == EINTR) continue;
        // A file system without flock (some network mounts) still gets the
        // row: one game per user rarely meets another writer.
        if (errno != EWOULDBLOCK) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            return errno_fault("another process keeps " + display(dir) + " locked", EWOULDBLOCK);
        }
        std::this_thread::sleep_for(LOCK_RETRY);
    }
    // The lock goes with dir_fd, which outlives the file's descriptor.

    // O_NONBLOCK: a FIFO placed at the file's path must not block the game.
    constexpr int access = O_APPEND | O_CLOEXEC | O_NONBLOCK;
    UniqueFd file;
    for (int attempt = 0; attempt < 3 && file.get() < 0; ++attempt) {
        file.reset(::openat(dir_fd.get(), name.c_str(), O_RDWR | access));
        if (file.get() < 0 && errno == EACCES) {
            // Writable but not readable: append without looking at the end.
            file.reset(::openat(dir_fd.get(), name.c_str(), O_WRONLY | access));
        }
        if (file.get() >= 0) break;
        if (errno != ENOENT) return errno_fault("cannot open", errno);
        std::string whole(SESSION_CSV_HEADER);
        whole += "\r\n";
        whole += rows;
        auto made = create_whole(dir_fd.get(), dir, name, whole, hooks);
        if (auto* fault = std::get_if<AppendFault>(&made)) return *fault;
        if (std::get<Creation>(made) == Creation::Created) return std::nullopt;
        // Made by someone outside the lock meanwhile: append to theirs.
    }
    if (file.get() < 0) return errno_fault("cannot open", ENOENT);

    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return errno_fault("cannot inspect", errno);
    if (S_ISFIFO(st.st_mode)) {
        // Opened for reading too, a pipe takes the rows even with no one at
        // the other end, and they vanish with it. Write-only, the open fails
        // then, and the rows are kept for later. The reading end goes first,
        // or it would count as the reader.
        file.reset(-1);
        file.reset(::openat(dir_fd.get(), name.c_str(), O_WRONLY | access));
        if (file.get() < 0) return errno_fault("cannot open", errno);
    }
    const bool regular = S_ISREG(st.st_mode);
    const off_t size_before = regular ? st.st_size : 0;

    std::string buffer;
    if (size_before > 0) {
        char last = '\n';
        if (::pread(file.get(), &last, 1, size_before - 1) == 1) buffer = line_start_after(last);
    }
    buffer += rows;

    int error = write_all(file.get(), buffer);
    if (error == 0 && ::fsync(file.get()) != 0 && errno != EINVAL) error = errno;
    if (error != 0) {
        // Take back a partial write so no half row stays behind. Should even
        // that fail, the rows are still held and retried: a repeated row is
        // better than a lost one.
        if (regular && ::ftruncate(file.get(), size_before) != 0) {
            // The partial bytes stay; the rows are still held (see above).
        }
        return errno_fault("cannot write", error);
    }
    return std::nullopt;
}

#else  // _WIN32

std::string windows_message(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

class UniqueHandle {
public:
    explicit UniqueHandle(HANDLE h = INVALID_HANDLE_VALUE) : _h(h) {}
    ~UniqueHandle() {
        if (_h != INVALID_HANDLE_VALUE) CloseHandle(_h);
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    HANDLE get() const { return _h; }
    void reset(HANDLE h) {
        if (_h != INVALID_HANDLE_VALUE) CloseHandle(_h);
        _h = h;
    }

private:
    HANDLE _h;
};

DWORD write_all(HANDLE file, std::string_view bytes, LONGLONG offset) {
    while (!bytes.empty()) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, &at)) return GetLastError();
        if (written == 0) return ERROR_DISK_FULL;
        bytes.remove_prefix(written);
        offset += written;
    }
    return 0;
}

// Writes `bytes` to a temporary file beside `path` and moves it to `path` only
// while that name is free, so the file appears whole or not at all (see the
// POSIX create_whole). NameTaken: someone made the file meanwhile.
std::variant<Creation, AppendFault> create_whole(const std::wstring& path, std::string_view bytes,
                                                 const FileHooks& hooks) {
    static unsigned counter = 0;
    const std::wstring temporary =
        path + L"." + std::to_wstring(GetCurrentProcessId()) + L"." + std::to_wstring(++counter) + L".tmp";
    UniqueHandle file(CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) return AppendFault{"cannot create", windows_message(GetLastError())};
    if (hooks.before_first_write) hooks.before_first_write(fs::path(temporary));
    DWORD error = write_all(file.get(), bytes, 0);
    if (error == 0 && !FlushFileBuffers(file.get())) error = GetLastError();
    if (error != 0) {
        file.reset(INVALID_HANDLE_VALUE);
        DeleteFileW(temporary.c_str());
        return AppendFault{"cannot write", windows_message(error)};
    }
    file.reset(INVALID_HANDLE_VALUE);
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is taken.
    if (MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
        SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        return Creation::Created;
    }
    const DWORD code = GetLastError();
    DeleteFileW(temporary.c_str());
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return Creation::NameTaken;
    return AppendFault{"cannot create", windows_message(code)};
}

// Appends `rows` to `dir`/`name`. A new file is made whole, header and rows,
// by create_whole. Another process of the family may finish a session at the
// same moment: every writer of an existing file opens it shared and takes an
// exclusive LockFileEx lock on the whole file, so rows never interleave.
// Either every byte reaches the disk (FlushFileBuffers) or the file is left
// as it was.
std::optional<AppendFault> append_rows(const fs::path& dir, const fs::path& name, std::string_view rows,
                                       const FileHooks& hooks) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return AppendFault{"cannot create directory " + display(dir), ec.message()};

    const std::wstring path = (dir / name).wstring();
    const auto deadline = std::chrono::steady_clock::now() + LOCK_WAIT;
    UniqueHandle file;
    bool readable = true;
    for (;;) {
        constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        file.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
            // Writable but not readable: append without looking at the end.
            file.reset(CreateFileW(path.c_str(), GENERIC_WRITE | FILE_READ_ATTRIBUTES, share, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
            readable = false;
        }
        if (file.get() != INVALID_HANDLE_VALUE) break;
        const DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND) {
            std::string whole(SESSION_CSV_HEADER);
            whole += "\r\n";
            whole += rows;
            auto made = create_whole(path, whole, hooks);
            if (auto* fault = std::get_if<AppendFault>(&made)) return *fault;
            if (std::get<Creation>(made) == Creation::Created) return std::nullopt;
            // Made by another game meanwhile: append to it, unless it keeps vanishing.
            if (std::chrono::steady_clock::now() >= deadline) {
                return AppendFault{"cannot open " + display(dir / name), windows_message(code)};
            }
            continue;
        }
        // Held by a program that keeps the file open unshared (a spreadsheet):
        // wait a little, then keep the rows for later.
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
            if (std::chrono::steady_clock::now() >= deadline) {
                return AppendFault{"cannot open " + display(dir / name), windows_message(code)};
            }
            std::this_thread::sleep_for(LOCK_RETRY);
            continue;
        }
        return AppendFault{"cannot open " + display(dir / name), windows_message(code)};
    }

    // The whole file, however long it grows: the range starts at 0 and spans
    // every possible offset.
    OVERLAPPED whole{};
    for (;;) {
        if (LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                       &whole)) {
            break;
        }
        const DWORD code = GetLastError();
        if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
            // A file system without locks still gets the row, as on POSIX.
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return AppendFault{"another process keeps " + display(dir / name) + " locked", windows_message(code)};
        }
        std::this_thread::sleep_for(LOCK_RETRY);
    }
    // Closing the handle releases the lock.

    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        return AppendFault{"cannot inspect", windows_message(GetLastError())};
    }
    std::string buffer;
    if (readable && size.QuadPart > 0) {
        OVERLAPPED at{};
        const LONGLONG last_pos = size.QuadPart - 1;
        at.Offset = static_cast<DWORD>(last_pos & 0xFFFFFFFF);
        at.OffsetHigh = static_cast<DWORD>(last_pos >> 32);
        char last = '\n';
        DWORD got = 0;
        if (ReadFile(file.get(), &last, 1, &got, &at) && got == 1) buffer = line_start_after(last);
    }
    buffer += rows;

    DWORD error = write_all(file.get(), buffer, size.QuadPart);
    if (error == 0 && !FlushFileBuffers(file.get())) error = GetLastError();
    if (error != 0) {
        // Take back a partial write so no half row stays behind.
        if (SetFilePointerEx(file.get(), size, nullptr, FILE_BEGIN)) SetEndOfFile(file.get());
        return AppendFault{"cannot write", windows_message(error)};
    }
    return std::nullopt;
}

#endif

// A message that must get out: an earlier failed write to standard error
// (say, while the disk was full) would otherwise mute the stream for good.
void tell(const std::string& text) {
    std::cerr.clear();
    std::cerr << text << std::flush;
}

}  // namespace

LocalTime Clock::system_local_now() {
    using namespace std::chrono;
    const auto now = floor<microseconds>(system_clock::now());
    const auto whole = floor<seconds>(now);
    const std::time_t t = system_clock::to_time_t(whole);
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &t);
#else
    localtime_r(&t, &tm);
#endif
    const local_days date{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                          day{static_cast<unsigned>(tm.tm_mday)}};
    return date + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec} + (now - whole);
}

std::string csv_field(std::string_view value) {
    if (value.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(value);
    std::string out;
    out.reserve(value.size() + 2);
    out += '"';
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string format_local_time(LocalTime t) {
    using namespace std::chrono;
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<seconds> hms{floor<seconds>(t - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                  static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                  static_cast<int>(hms.seconds().count()));
    return text;
}

#ifdef _WIN32
namespace {

std::optional<fs::path> roaming_app_data() {
    PWSTR raw = nullptr;
    std::optional<fs::path> folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &raw)) && raw != nullptr) {
        folder = fs::path(raw);
    }
    CoTaskMemFree(raw);
    return folder;
}

std::optional<fs::path> program_dir() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::nullopt;
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace
#endif

fs::path default_log_dir([[maybe_unused]] bool installed) {
#ifdef TALLOWEN_WEB
    return "/session_logs";
#elif defined(_WIN32)
    // The shared modules are part of the program, so their directory is the
    // program's. Installed, that folder is not the user's to write: the
    // records go to the user's roaming application data, as Windows names it
    // (not as the environment says, which anyone can change).
    if (installed) {
        if (auto base = roaming_app_data()) return *base / "Tallowen" / "session_logs";
    } else if (auto dir = program_dir()) {
        return *dir / "session_logs";
    }
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    return (ec ? fs::current_path(ec) : temp) / "Tallowen" / "session_logs";
#else
    if (!installed) return fs::path(TALLOWEN_SOURCE_SHARED_DIR) / "session_logs";
    const fs::path leaf = fs::path("tallowen") / "session_logs";
    auto absolute_env = [](const char* name) -> std::optional<fs::path> {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') return std::nullopt;
        fs::path p(value);
        if (!p.is_absolute()) return std::nullopt;
        return p;
    };
    if (auto base = absolute_env("XDG_DATA_HOME")) return *base / leaf;
    if (auto home = absolute_env("HOME")) return *home / ".local" / "share" / leaf;
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
        return fs::path(pw->pw_dir) / ".local" / "share" / leaf;
    }
    // No home at all: a place that exists for the whole run is better than none.
    std::error_code ec;
    fs::path temp = fs::temp_directory_path(ec);
    return (ec ? fs::path("/tmp") : temp) / leaf;
#endif
}

SessionLogger::SessionLogger(std::string game_key, std::optional<fs::path> log_dir, Clock clock, FileHooks hooks)
    : _game_key(std::move(game_key)), _clock(std::move(clock)), _hooks(std::move(hooks)) {
    fs::path dir = log_dir ? std::move(*log_dir) : default_log_dir(false);
    // Fixed now, so that a later change of the working directory moves nothing.
    std::error_code ec;
    fs::path absolute = fs::absolute(dir, ec);
    _log_dir = ec ? dir : absolute;
    if (!_clock.local_now) _clock.local_now = Clock{}.local_now;
    if (!_clock.monotonic_now) _clock.monotonic_now = Clock{}.monotonic_now;
}

SessionLogger::~SessionLogger() {
    try {
        report_unwritten_at_exit();
    } catch (...) {
        // Nothing may escape a destructor; the rows went to stderr if anywhere.
    }
}

fs::path session_file_name(std::string_view game_key) { return std::string(game_key) + "_sessions.csv"; }

fs::path SessionLogger::file_path() const { return _log_dir / session_file_name(_game_key); }

void SessionLogger::start(std::string_view language) {
    std::error_code ec;
    fs::create_directories(_log_dir, ec);
    if (ec) {
        // finish tries again; until then the session only counts in memory.
        _report_fault("cannot create directory " + display(_log_dir), ec.message());
    }
    _active = true;
    _started_at = _clock.local_now();
    _started_monotonic = _clock.monotonic_now();
    _metrics.clear();
    for (std::string_view key : SESSION_METRICS) _metrics.emplace(key, 0);
    _metadata.clear();
    _metadata.emplace("language", language);
}

void SessionLogger::increment(std::string_view key, long long amount) {
    if (!_active) return;
    auto it = _metrics.find(key);
    if (it == _metrics.end()) it = _metrics.emplace(std::string(key), 0).first;
    it->second += amount;
}

void SessionLogger::set_metric(std::string_view key, long long value) {
    if (!_active) return;
    _metrics.insert_or_assign(std::string(key), value);
}

void SessionLogger::set_metadata(std::string_view key, std::string_view value) {
    if (!_active) return;
    _metadata.insert_or_assign(std::string(key), std::string(value));
}

void SessionLogger::finish(std::string_view status) {
    if (!_active || !_started_at) return;
    _pending.push_back(_row_ending_now(status));
    _reset();
    flush_pending();
}

std::string SessionLogger::row_if_finished_now(std::string_view status) const {
    if (!_active || !_started_at) return {};
    return _row_ending_now(status);
}

std::string SessionLogger::_row_ending_now(std::string_view status) const {
    const LocalTime ended_at = _clock.local_now();
    const auto elapsed = _clock.monotonic_now() - _started_monotonic;
    long long duration = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    if (duration < 0) duration = 0;
    return _build_row(status, ended_at, duration);
}

bool SessionLogger::flush_pending() {
    if (_pending.empty()) return true;
    std::string rows;
    for (const std::string& row : _pending) rows += row;
    if (auto fault = append_rows(_log_dir, file_path().filename(), rows, _hooks)) {
        _report_fault(fault->what, fault->cause);
        return false;
    }
    if (!_reported_faults.empty()) {
        tell("session log " + display(file_path()) + " written again; " + std::to_string(_pending.size()) +
             (_pending.size() == 1 ? " session" : " sessions") + " saved\n");
        _reported_faults.clear();
    }
    _pending.clear();
    return true;
}

void SessionLogger::report_unwritten_at_exit() {
    if (flush_pending()) return;
    std::string text = "session log " + display(file_path()) + " could not be written; " +
                       std::to_string(_pending.size()) +
                       (_pending.size() == 1 ? " session belongs" : " sessions belong") + " in it, as CSV:\n";
    text += SESSION_CSV_HEADER;
    text += "\r\n";
    for (const std::string& row : _pending) text += row;
    tell(text);
    _pending.clear();
    _reported_faults.clear();
}

std::string SessionLogger::_build_row(std::string_view status, LocalTime ended_at, long long duration_seconds) const {
    std::string row = csv_field(_game_key);
    row += ',';
    row += csv_field(status);
    row += ',';
    row += format_local_time(*_started_at);
    row += ',';
    row += format_local_time(ended_at);
    row += ',';
    row += std::to_string(duration_seconds);
    row += ',';
    auto language = _metadata.find("language");
    row += csv_field(language == _metadata.end() ? std::string_view("ko") : language->second);
    for (std::string_view key : SESSION_METRICS) {
        auto it = _metrics.find(key);
        row += ',';
        row += std::to_string(it == _metrics.end() ? 0 : it->second);
    }
    row += "\r\n";
    return row;
}

void SessionLogger::_report_fault(const std::string& what, const std::string& cause) {
    std::string fault = what + ": " + cause;
    if (!_reported_faults.insert(fault).second) return;
    tell("session log " + display(file_path()) + " not written (" + fault +
         "); the session is kept in memory and written with the next one\n");
}

void SessionLogger::_reset() {
    _active = false;
    _started_at.reset();
    _metrics.clear();
    _metadata.clear();
}

}  // namespace tallowen
