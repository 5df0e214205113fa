#include "desktop_packs.h"

#include <algorithm>

#include "util/terminal_text.h"

namespace tallowen {

namespace {

std::string utf8_text(const std::filesystem::path& p) {
    const std::u8string text = p.u8string();
    return {text.begin(), text.end()};
}

PackChoice choice_of(const std::string& name, const PackLoad& load) {
    PackChoice choice;
    choice.name = name;
    choice.problem = load.problem;
    choice.warnings = load.warnings;
    if (load.pack) {
        choice.title = load.pack->title;
        choice.description = load.pack->description;
        choice.questions = static_cast<int>(load.pack->questions.size());
    }
    return choice;
}

// A pack's lines on standard error; text from the pack is never handed to the terminal raw.
void tell(const PackLoad& load, std::ostream& messages) {
    if (!load.problem.empty()) {
        messages << "tallowen: 꾸러미를 빼고 시작합니다: " << escape_controls(load.problem) << "\n";
    }
    for (const std::string& warning : load.warnings) {
        messages << "tallowen: 꾸러미 알림: " << escape_controls(warning) << "\n";
    }
}

}  // namespace

DesktopPacks load_desktop_packs(const std::vector<std::filesystem::path>& folders,
                                const std::optional<std::filesystem::path>& one_run, const PackLoadOptions& options,
                                std::ostream& messages) {
    DesktopPacks packs;
    for (const std::filesystem::path& folder : folders) {
        for (const std::filesystem::path& path : packs_in(folder)) {
            const std::string name = utf8_text(path.filename());
            const bool seen = std::any_of(packs.choices.begin(), packs.choices.end(),
                                          [&](const PackChoice& c) { return c.name == name; });
            if (seen) continue;
            PackLoad load = load_pack(path, options);
            tell(load, messages);
            packs.choices.push_back(choice_of(name, load));
            if (load.pack) {
                hold_pack_pictures(*load.pack);
                packs.loaded.emplace(name, std::move(*load.pack));
            }
        }
    }
    if (one_run) {
        packs.one_run_given = true;
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(*one_run, ec);
        PackLoad load = load_pack(ec ? *one_run : absolute.lexically_normal(), options);
        tell(load, messages);
        if (load.pack) {
            // Named apart from the folders' packs, whatever its file is called.
            hold_pack_pictures(*load.pack);
            packs.one_run = std::move(*load.pack);
        }
    }
    return packs;
}

std::optional<std::vector<Question>> desktop_bank(const DesktopPacks& packs, const Settings& settings) {
    std::vector<const Pack*> playing;
    if (packs.one_run_given) {
        if (packs.one_run) playing.push_back(&*packs.one_run);
    } else {
        for (const std::string& name : settings.packs) {
            if (auto it = packs.loaded.find(name); it != packs.loaded.end()) playing.push_back(&it->second);
        }
    }
    if (playing.empty()) return std::nullopt;
    return question_bank(playing, settings.builtin_questions);
}

void tell_missing_packs(const DesktopPacks& packs, const Settings& settings,
                        const std::vector<std::filesystem::path>& folders, std::ostream& messages) {
    if (packs.one_run_given) return;
    for (const std::string& name : settings.packs) {
        const bool found = std::any_of(packs.choices.begin(), packs.choices.end(),
                                       [&](const PackChoice& c) { return c.name == name; });
        if (found) continue;
        messages << "tallowen: 설정의 꾸러미 '" << escape_controls(name) << "'을(를) 찾을 수 없어 빼고 시작합니다";
        if (!folders.empty()) messages << " (꾸러미 폴더: " << escape_controls(utf8_text(folders.front())) << ")";
        messages << "\n";
    }
}

}  // namespace tallowen
