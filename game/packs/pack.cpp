#include "packs/pack.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <system_error>

// Header-only, so the program links no further library and cross-builds alike.
#define TOML_HEADER_ONLY 1
#define TOML_ENABLE_FORMATTERS 0
#include <toml++/toml.h>

#include "packs/picture_info.h"
#include "packs/zip_reader.h"
#include "util/file_io.h"
#include "util/toml_depth.h"

namespace tallowen {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view TOML_FILE = "pack.toml";
constexpr std::string_view CSV_FILE = "questions.csv";
// Files a folder may hold before it is taken for something else than a pack.
constexpr std::size_t MAX_FOLDER_ENTRIES = 5000;

std::string utf8_text(const fs::path& p) {
    const std::u8string text = p.u8string();
    return {text.begin(), text.end()};
}

fs::path utf8_path(std::string_view text) { return {std::u8string(text.begin(), text.end())}; }

std::string megabytes(std::size_t bytes) { return std::to_string(bytes / (std::size_t{1024} * 1024)) + "MB"; }

// A name inside the pack with '/' between folders and no "." steps; nullopt
// when it could reach outside the pack (absolute, a drive, "..") or is empty.
std::optional<std::string> inside_name(std::string_view name) {
    std::string out;
    if (name.empty() || name.front() == '/' || name.front() == '\\') return std::nullopt;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        // A colon names a drive or a stream on Windows; NUL ends a name early.
        if (part == ".." || part.find(':') != std::string_view::npos || part.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        if (!part.empty() && part != ".") {
            if (!out.empty()) out += '/';
            out += part;
        }
        start = end + 1;
    }
    if (out.empty()) return std::nullopt;
    return out;
}

// The code points of UTF-8 text; false when it is not UTF-8.
bool decode_utf8(std::string_view text, std::vector<char32_t>* out) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t len = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            len = 1;
            cp = c;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            len = 2;
            cp = c & 0x1FU;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0FU;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07U;
        } else {
            return false;
        }
        if (i + len > text.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            const auto d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3FU);
        }
        const bool overlong = (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
        if (overlong || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (out != nullptr) out->push_back(cp);
        i += len;
    }
    return true;
}

std::string trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// --- where the files are ------------------------------------------------------

struct FileRead {
    enum class Status { Found, Missing, Failed };
    Status status = Status::Missing;
    Bytes bytes;
    std::string error;
};

class PackFiles {
public:
    virtual ~PackFiles() = default;
    // `name` is an inside_name.
    virtual FileRead read(const std::string& name, std::size_t cap) const = 0;
};

class FolderFiles : public PackFiles {
public:
    explicit FolderFiles(fs::path root) : root_(std::move(root)) {}

    // Every link stays inside, and all files together keep under the cap;
    // else why not.
    std::string check() {
        std::error_code ec;
        root_canonical_ = fs::canonical(root_, ec);
        if (ec) return "폴더를 열 수 없습니다 (" + ec.message() + ")";
        std::uintmax_t total = 0;
        std::size_t seen = 0;
        fs::recursive_directory_iterator it(root_, fs::directory_options::none, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (++seen > MAX_FOLDER_ENTRIES) {
                return "파일이 " + std::to_string(MAX_FOLDER_ENTRIES) + "개가 넘어 꾸러미로 읽지 않았습니다";
            }
            const fs::path rel = it->path().lexically_relative(root_);
            std::error_code lec;
            if (it->is_symlink(lec)) {
                if (!inside(it->path())) return "꾸러미 밖을 가리키는 링크가 있습니다: " + utf8_text(rel);
                continue;  // what it names inside is counted there
            }
            if (it->is_regular_file(lec)) {
                total += it->file_size(lec);
                if (total > PACK_MAX_BYTES) return "꾸러미가 " + megabytes(PACK_MAX_BYTES) + "보다 큽니다";
            }
        }
        if (ec) return "폴더를 다 읽을 수 없습니다 (" + ec.message() + ")";
        return {};
    }

    FileRead read(const std::string& name, std::size_t cap) const override {
        FileRead result;
        const fs::path path = root_ / utf8_path(name);
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(path, ec))) return result;
        if (!inside(path)) {
            result.status = FileRead::Status::Failed;
            result.error = "꾸러미 밖을 가리키는 링크입니다";
            return result;
        }
        const RegularFileText text = read_regular_file(path, cap);
        switch (text.status) {
            case RegularFileText::Status::Read:
                result.status = FileRead::Status::Found;
                result.bytes.assign(text.text.begin(), text.text.end());
                break;
            case RegularFileText::Status::Missing: break;
            case RegularFileText::Status::NotRegular:
                result.status = FileRead::Status::Failed;
                result.error = "보통 파일이 아닙니다";
                break;
            case RegularFileText::Status::TooLarge:
                result.status = FileRead::Status::Failed;
                result.error = "파일이 너무 큽니다";
                break;
            case RegularFileText::Status::Failed:
                result.status = FileRead::Status::Failed;
                result.error = text.error;
                break;
        }
        return result;
    }

private:
    // Whatever links `path` goes through, it ends inside the pack.
    bool inside(const fs::path& path) const {
        std::error_code ec;
        const fs::path target = fs::weakly_canonical(path, ec);
        if (ec) return false;
        auto r = root_canonical_.begin();
        auto t = target.begin();
        for (; r != root_canonical_.end(); ++r, ++t) {
            if (t == target.end() || *r != *t) return false;
        }
        return true;
    }

    fs::path root_;
    fs::path root_canonical_;
};

class ZipFiles : public PackFiles {
public:
    explicit ZipFiles(std::span<const std::uint8_t> archive) : archive_(archive) {}

    // The archive's directory read and every name checked; else why not.
    std::string check() {
        ZipLimits limits;
        limits.max_total = PACK_MAX_BYTES;
        ZipIndex index = read_zip_index(archive_, limits);
        if (!index.error.empty()) return index.error;
        std::set<std::string> tops;
        std::vector<std::pair<std::string, ZipEntry>> named;
        for (ZipEntry& entry : index.entries) {
            auto name = inside_name(entry.name);
            if (!name) return "꾸러미 밖으로 풀리는 파일 이름이 있습니다: " + entry.name;
            if (entry.is_link) return "꾸러미 밖을 가리킬 수 있는 링크가 있습니다: " + *name;
            if (entry.is_folder) continue;
            // What the Mac's own zip adds beside the folder (resource forks) is no part of the pack.
            if (name->starts_with("__MACOSX/")) continue;
            const std::size_t slash = name->find('/');
            tops.insert(slash == std::string::npos ? std::string() : name->substr(0, slash));
            named.emplace_back(std::move(*name), std::move(entry));
        }
        // A .zip of one folder: the names are taken inside that folder.
        std::string prefix;
        if (tops.size() == 1 && !tops.begin()->empty()) prefix = *tops.begin() + "/";
        for (auto& [name, entry] : named) entries_.emplace(name.substr(prefix.size()), std::move(entry));
        return {};
    }

    FileRead read(const std::string& name, std::size_t cap) const override {
        FileRead result;
        auto it = entries_.find(name);
        if (it == entries_.end()) return result;
        if (it->second.size > cap) {
            result.status = FileRead::Status::Failed;
            result.error = "파일이 너무 큽니다";
            return result;
        }
        ZipData data = read_zip_entry(archive_, it->second);
        if (!data.error.empty()) {
            result.status = FileRead::Status::Failed;
            result.error = data.error;
            return result;
        }
        result.status = FileRead::Status::Found;
        result.bytes = std::move(data.bytes);
        return result;
    }

private:
    std::span<const std::uint8_t> archive_;
    std::map<std::string, ZipEntry> entries_;
};

// --- questions ------------------------------------------------------------------

struct RawQuestion {
    std::size_t number = 0;  // from 1, in the file's order
    std::string where;       // a CSV row's line, for the message
    Question question;
    bool wrong_blank = false;  // a wrong answer given as empty text
};

// A message about question `q`.
std::string about(const RawQuestion& q, std::string_view what) {
    std::string out = std::to_string(q.number) + "번 문제";
    if (!q.where.empty()) out += " (" + q.where + ")";
    return out + ": " + std::string(what);
}

// The bank's rules for one question; the fault, or empty.
std::string question_fault(const RawQuestion& raw) {
    const Question& q = raw.question;
    if (q.answer.empty()) return about(raw, "정답(answer)이 없습니다");
    if (raw.wrong_blank) return about(raw, "빈 오답(wrong)이 있습니다");
    if (q.wrong.empty()) return about(raw, "오답(wrong)이 없습니다 (1개에서 3개까지 있어야 합니다)");
    if (q.wrong.size() > 3) {
        return about(raw, "오답(wrong)이 " + std::to_string(q.wrong.size()) + "개입니다 (3개까지 넣을 수 있습니다)");
    }
    if (q.prompt.empty() && q.image.empty()) {
        return about(raw, "질문(prompt)이 없습니다 (그림(image)이 있는 문제만 질문을 비울 수 있습니다)");
    }
    for (std::size_t i = 0; i < q.wrong.size(); ++i) {
        if (q.wrong[i] == q.answer) return about(raw, "정답이 오답과 같습니다");
        for (std::size_t j = i + 1; j < q.wrong.size(); ++j) {
            if (q.wrong[i] == q.wrong[j]) return about(raw, "같은 오답이 두 번 있습니다 (" + q.wrong[i] + ")");
        }
    }
    if (!q.option_images.empty() && q.option_images.size() != q.wrong.size() + 1) {
        return about(raw, "보기 그림(option_images)이 " + std::to_string(q.option_images.size()) +
                              "개입니다 (정답 하나와 오답마다 하나씩, " + std::to_string(q.wrong.size() + 1) +
                              "개여야 합니다)");
    }
    return {};
}

struct Parsed {
    std::vector<RawQuestion> questions;
    std::string title;
    std::string author;
    std::string description;
    std::string problem;  // already naming the file
};

// A TOML value that must be text: the text, or nullopt with `error` set.
std::optional<std::string> text_field(const toml::table& table, std::string_view key, std::string* error) {
    const toml::node* node = table.get(key);
    if (node == nullptr) return std::string();
    if (auto text = node->value_exact<std::string>()) return trimmed(*text);
    *error = std::string(key);
    return std::nullopt;
}

Parsed parse_toml(const Bytes& bytes) {
    Parsed parsed;
    const std::string prefix = std::string(TOML_FILE) + ": ";
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (toml_nesting_depth(text) > PACK_MAX_NESTING) {
        parsed.problem = prefix + "괄호가 너무 깊게 겹쳐 있어 읽지 않았습니다";
        return parsed;
    }
    toml::table doc;
    try {
        doc = toml::parse(text, std::string(TOML_FILE));
    } catch (const toml::parse_error& error) {
        parsed.problem = prefix + std::to_string(error.source().begin.line) + "번째 줄: TOML 문법에 맞지 않습니다 (" +
                         std::string(error.description()) + ")";
        return parsed;
    }
    const toml::node* format = doc.get("format");
    if (format == nullptr) {
        parsed.problem = prefix + "format = 1 줄이 없습니다";
        return parsed;
    }
    if (format->value_exact<int64_t>().value_or(0) != 1) {
        parsed.problem = prefix + "이 게임이 읽을 수 없는 형식입니다 (format = 1이어야 합니다)";
        return parsed;
    }
    std::string bad;
    auto title = text_field(doc, "title", &bad);
    auto author = text_field(doc, "author", &bad);
    auto description = bad.empty() ? text_field(doc, "description", &bad) : std::optional<std::string>();
    if (!title || !author || !description) {
        parsed.problem = prefix + bad + "은(는) 따옴표로 감싼 글이어야 합니다";
        return parsed;
    }
    parsed.title = *title;
    parsed.author = *author;
    parsed.description = *description;
    const toml::node* list = doc.get("question");
    const toml::array* questions = list != nullptr ? list->as_array() : nullptr;
    if (list != nullptr && questions == nullptr) {
        parsed.problem = prefix + "문제는 [[question]] 아래에 적어야 합니다";
        return parsed;
    }
    if (questions == nullptr || questions->empty()) {
        parsed.problem = prefix + "문제([[question]])가 하나도 없습니다";
        return parsed;
    }
    if (questions->size() > PACK_MAX_QUESTIONS) {
        parsed.problem = prefix + "문제가 " + std::to_string(questions->size()) + "개입니다 (" +
                         std::to_string(PACK_MAX_QUESTIONS) + "개까지 넣을 수 있습니다)";
        return parsed;
    }
    for (std::size_t i = 0; i < questions->size(); ++i) {
        RawQuestion raw;
        raw.number = i + 1;
        const toml::table* table = (*questions)[i].as_table();
        if (table == nullptr) {
            parsed.problem = prefix + about(raw, "[[question]] 표가 아닙니다");
            return parsed;
        }
        auto not_text = [&](std::string_view field) {
            parsed.problem = prefix + about(raw, std::string(field) + "은(는) 따옴표로 감싼 글이어야 합니다");
            return parsed;
        };
        std::string field;
        auto prompt = text_field(*table, "prompt", &field);
        auto answer = text_field(*table, "answer", &field);
        auto image = text_field(*table, "image", &field);
        auto study = text_field(*table, "study_text", &field);
        if (!prompt || !answer || !image || !study) return not_text(field);
        raw.question.prompt = *prompt;
        raw.question.answer = *answer;
        raw.question.image = *image;
        raw.question.study_text = *study;
        // `wrong` is a list of texts; one text alone is taken as a list of one.
        if (const toml::node* wrong = table->get("wrong")) {
            if (auto one = wrong->value_exact<std::string>()) {
                raw.question.wrong.push_back(trimmed(*one));
            } else if (const toml::array* many = wrong->as_array()) {
                for (const toml::node& w : *many) {
                    auto t = w.value_exact<std::string>();
                    if (!t) return not_text("wrong");
                    raw.question.wrong.push_back(trimmed(*t));
                }
            } else {
                return not_text("wrong");
            }
        }
        for (const std::string& w : raw.question.wrong) raw.wrong_blank = raw.wrong_blank || w.empty();
        if (const toml::node* images = table->get("option_images")) {
            const toml::array* many = images->as_array();
            if (many == nullptr) return not_text("option_images");
            for (const toml::node& w : *many) {
                auto t = w.value_exact<std::string>();
                if (!t) return not_text("option_images");
                raw.question.option_images.push_back(trimmed(*t));
            }
        }
        parsed.questions.push_back(std::move(raw));
    }
    return parsed;
}

// RFC 4180 records: quoted fields may hold commas, quotes ("") and line breaks.
struct CsvRecord {
    std::size_t line = 0;
    std::vector<std::string> fields;
};

std::vector<CsvRecord> csv_records(std::string_view text) {
    std::vector<CsvRecord> records;
    CsvRecord record{1, {}};
    std::string field;
    bool quoted = false;
    std::size_t line = 1;
    auto end_record = [&] {
        record.fields.push_back(std::move(field));
        field.clear();
        records.push_back(std::move(record));
        record = CsvRecord{line, {}};
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n') ++line;
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            record.fields.push_back(std::move(field));
            field.clear();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++line;
            end_record();
        } else {
            field += c;
        }
    }
    if (!field.empty() || !record.fields.empty()) end_record();
    return records;
}

Parsed parse_csv(const Bytes& bytes, const std::string& pack_name) {
    Parsed parsed;
    parsed.title = pack_name;
    const std::string prefix = std::string(CSV_FILE) + ": ";
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (!decode_utf8(text, nullptr)) {
        parsed.problem = prefix +
                         "UTF-8로 저장된 파일이 아닙니다. 엑셀에서는 '다른 이름으로 저장'에서 파일 형식을 "
                         "'CSV UTF-8(쉼표로 분리)'로 골라 다시 저장해 주세요";
        return parsed;
    }
    std::vector<CsvRecord> records = csv_records(text);
    std::erase_if(records, [](const CsvRecord& r) {
        return std::all_of(r.fields.begin(), r.fields.end(), [](const std::string& f) { return trimmed(f).empty(); });
    });
    constexpr std::string_view HEADER = "prompt,answer,wrong1,wrong2,wrong3,image";
    if (records.empty()) {
        parsed.problem = prefix + "문제가 하나도 없습니다 (첫 줄은 " + std::string(HEADER) + ")";
        return parsed;
    }
    std::map<std::string, std::size_t> column;
    for (std::size_t i = 0; i < records.front().fields.size(); ++i) {
        std::string name = trimmed(records.front().fields[i]);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        column.emplace(name, i);
    }
    if (!column.contains("prompt") || !column.contains("answer") || !column.contains("wrong1")) {
        parsed.problem = prefix + "첫 줄은 제목 줄 " + std::string(HEADER) + " 이어야 합니다";
        return parsed;
    }
    const std::size_t count = records.size() - 1;
    if (count == 0) {
        parsed.problem = prefix + "문제가 하나도 없습니다";
        return parsed;
    }
    if (count > PACK_MAX_QUESTIONS) {
        parsed.problem = prefix + "문제가 " + std::to_string(count) + "개입니다 (" +
                         std::to_string(PACK_MAX_QUESTIONS) + "개까지 넣을 수 있습니다)";
        return parsed;
    }
    for (std::size_t r = 1; r < records.size(); ++r) {
        const CsvRecord& record = records[r];
        auto cell = [&](const char* name) {
            auto it = column.find(name);
            return it != column.end() && it->second < record.fields.size() ? trimmed(record.fields[it->second])
                                                                           : std::string();
        };
        RawQuestion raw;
        raw.number = r;
        raw.where = std::to_string(record.line) + "번째 줄";
        raw.question.prompt = cell("prompt");
        raw.question.answer = cell("answer");
        raw.question.image = cell("image");
        // An empty cell is a wrong answer left out.
        for (const char* name : {"wrong1", "wrong2", "wrong3"}) {
            if (std::string w = cell(name); !w.empty()) raw.question.wrong.push_back(std::move(w));
        }
        parsed.questions.push_back(std::move(raw));
    }
    return parsed;
}

// Characters of the pack's texts the font does not draw, in order of first use.
std::vector<std::string> missing_glyphs(const std::vector<Question>& questions, const PackLoadOptions& options) {
    if (!options.has_glyph) return {};
    std::vector<std::string> missing;
    std::set<char32_t> seen;
    std::vector<char32_t> cps;
    for (const Question& q : questions) {
        cps.clear();
        for (const std::string* text : {&q.prompt, &q.answer, &q.study_text}) decode_utf8(*text, &cps);
        for (const std::string& w : q.wrong) decode_utf8(w, &cps);
        for (char32_t cp : cps) {
            if (cp <= 0x20 || !seen.insert(cp).second || options.has_glyph(cp)) continue;
            std::string utf8;
            if (cp < 0x80) {
                utf8 += static_cast<char>(cp);
            } else if (cp < 0x800) {
                utf8 += static_cast<char>(0xC0 | (cp >> 6));
                utf8 += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                utf8 += static_cast<char>(0xE0 | (cp >> 12));
                utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                utf8 += static_cast<char>(0xF0 | (cp >> 18));
                utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                utf8 += static_cast<char>(0x80 | (cp & 0x3F));
            }
            missing.push_back(std::move(utf8));
        }
    }
    return missing;
}

PackLoad load_from(const PackFiles& files, const std::string& name, const PackLoadOptions& options) {
    PackLoad load;
    auto left_out = [&](const std::string& problem) {
        load.problem = name + ": " + problem;
        return load;
    };
    Parsed parsed;
    std::string source;
    FileRead toml = files.read(std::string(TOML_FILE), PACK_TEXT_CAP);
    if (toml.status == FileRead::Status::Failed) return left_out(std::string(TOML_FILE) + ": " + toml.error);
    if (toml.status == FileRead::Status::Found) {
        source = TOML_FILE;
        parsed = parse_toml(toml.bytes);
    } else {
        FileRead csv = files.read(std::string(CSV_FILE), PACK_TEXT_CAP);
        if (csv.status == FileRead::Status::Failed) return left_out(std::string(CSV_FILE) + ": " + csv.error);
        if (csv.status == FileRead::Status::Missing) {
            return left_out("pack.toml도 questions.csv도 없습니다");
        }
        source = CSV_FILE;
        std::string title = name;
        if (title.size() > 4 && title.ends_with(".zip")) title.resize(title.size() - 4);
        parsed = parse_csv(csv.bytes, title);
    }
    if (!parsed.problem.empty()) return left_out(parsed.problem);
    const std::string prefix = source + ": ";

    Pack pack;
    pack.name = name;
    pack.title = parsed.title.empty() ? name : parsed.title;
    pack.author = parsed.author;
    pack.description = parsed.description;
    std::map<std::string, std::string> held;  // a picture's name in the pack -> its held name
    auto take_picture = [&](const RawQuestion& raw, std::string_view field, std::string& picture) -> std::string {
        auto inside = inside_name(picture);
        if (!inside) return about(raw, std::string(field) + " 파일 이름이 꾸러미 밖을 가리킵니다: " + picture);
        if (auto it = held.find(*inside); it != held.end()) {
            picture = it->second;
            return {};
        }
        FileRead file = files.read(*inside, PACK_MAX_BYTES);
        if (file.status == FileRead::Status::Missing) {
            return about(raw, std::string(field) + " 파일이 꾸러미에 없습니다: " + *inside);
        }
        if (file.status == FileRead::Status::Failed) {
            return about(raw, std::string(field) + " 파일을 읽을 수 없습니다: " + *inside + " (" + file.error + ")");
        }
        auto info = read_picture_info(file.bytes);
        if (!info) return about(raw, std::string(field) + " 파일이 PNG나 JPEG 그림이 아닙니다: " + *inside);
        const std::uint64_t pixels = static_cast<std::uint64_t>(info->width) * static_cast<std::uint64_t>(info->height);
        if (pixels > PACK_MAX_PIXELS) {
            return about(raw, std::string(field) + " 사진이 너무 큽니다 (" + std::to_string(info->width) + "×" +
                                  std::to_string(info->height) + "): 800만 화소 이하로 줄여 주세요: " + *inside);
        }
        const std::string held_name = std::string(HELD_PICTURE_PREFIX) + name + "/" + *inside;
        pack.pictures.emplace_back(
            held_name, HeldPicture{std::make_shared<const Bytes>(std::move(file.bytes)), info->orientation});
        held.emplace(*inside, held_name);
        picture = held_name;
        return {};
    };
    for (RawQuestion& raw : parsed.questions) {
        if (std::string fault = question_fault(raw); !fault.empty()) return left_out(prefix + fault);
        if (!raw.question.image.empty()) {
            if (std::string fault = take_picture(raw, "그림(image)", raw.question.image); !fault.empty()) {
                return left_out(prefix + fault);
            }
        }
        for (std::string& picture : raw.question.option_images) {
            if (picture.empty()) return left_out(prefix + about(raw, "보기 그림(option_images)에 빈 이름이 있습니다"));
            if (std::string fault = take_picture(raw, "보기 그림(option_images)", picture); !fault.empty()) {
                return left_out(prefix + fault);
            }
        }
        pack.questions.push_back(std::move(raw.question));
    }
    if (std::vector<std::string> missing = missing_glyphs(pack.questions, options); !missing.empty()) {
        std::string list;
        for (std::size_t i = 0; i < missing.size() && i < 20; ++i) list += (i == 0 ? "" : " ") + missing[i];
        if (missing.size() > 20) list += " 외 " + std::to_string(missing.size() - 20) + "자";
        load.warnings.push_back(name + ": 글꼴에 없는 글자가 있어 네모로 보일 수 있습니다: " + list);
    }
    load.pack = std::move(pack);
    return load;
}

bool is_zip_name(const fs::path& p) {
    std::string ext = p.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return ext == ".zip";
}

}  // namespace

PackLoad load_pack_zip(std::span<const std::uint8_t> archive, const std::string& name, const PackLoadOptions& options) {
    if (archive.size() > PACK_MAX_BYTES) {
        PackLoad load;
        load.problem = name + ": 꾸러미가 " + megabytes(PACK_MAX_BYTES) + "보다 큽니다";
        return load;
    }
    ZipFiles files(archive);
    if (std::string problem = files.check(); !problem.empty()) {
        PackLoad load;
        load.problem = name + ": " + problem;
        return load;
    }
    return load_from(files, name, options);
}

PackLoad load_pack(const fs::path& given, const PackLoadOptions& options) {
    // "photos/" names the folder "photos", as it does on a command line.
    const fs::path path = given.has_filename() ? given : given.parent_path();
    const std::string name = utf8_text(path.filename());
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        FolderFiles files(path);
        if (std::string problem = files.check(); !problem.empty()) {
            PackLoad load;
            load.problem = name + ": " + problem;
            return load;
        }
        return load_from(files, name, options);
    }
    const RegularFileText file = read_regular_file(path, PACK_MAX_BYTES);
    PackLoad load;
    switch (file.status) {
        case RegularFileText::Status::Read: {
            const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(file.text.data()),
                                                      file.text.size());
            return load_pack_zip(bytes, name, options);
        }
        case RegularFileText::Status::Missing: load.problem = name + ": 꾸러미가 없습니다"; break;
        case RegularFileText::Status::NotRegular: load.problem = name + ": 폴더도 zip 파일도 아닙니다"; break;
        case RegularFileText::Status::TooLarge:
            load.problem = name + ": 꾸러미가 " + megabytes(PACK_MAX_BYTES) + "보다 큽니다";
            break;
        case RegularFileText::Status::Failed: load.problem = name + ": 읽을 수 없습니다 (" + file.error + ")"; break;
    }
    return load;
}

std::vector<fs::path> packs_in(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string file = utf8_text(it->path().filename());
        if (file.empty() || file.front() == '.') continue;
        std::error_code tec;
        if (it->is_directory(tec) || (is_zip_name(it->path()) && it->is_regular_file(tec))) {
            found.push_back(it->path());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

void hold_pack_pictures(const Pack& pack) {
    for (const auto& [name, picture] : pack.pictures) hold_picture(name, picture);
}

std::vector<Question> question_bank(const std::vector<const Pack*>& packs, bool with_builtin) {
    std::vector<Question> bank;
    for (const Pack* pack : packs) bank.insert(bank.end(), pack->questions.begin(), pack->questions.end());
    if (with_builtin || bank.size() < static_cast<std::size_t>(TRIALS_PER_LEVEL)) {
        std::vector<Question> builtin = builtin_questions();
        bank.insert(bank.end(), builtin.begin(), builtin.end());
    }
    return bank;
}

}  // namespace tallowen
