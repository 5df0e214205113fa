// Question packs: a carer's own questions and photos, as a folder or a .zip
// of one. The folder holds pack.toml (or questions.csv in its place) and the
// pictures beside it. Every question keeps the bank's rules; a pack that
// breaks one, or any limit below, is left out whole with one message in
// Korean naming the file, the question and the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "content/levels.h"
#include "content/pictures.h"

namespace tallowen {

inline constexpr std::size_t PACK_MAX_QUESTIONS = 500;
inline constexpr std::size_t PACK_MAX_BYTES = std::size_t{50} * 1024 * 1024;
inline constexpr std::uint64_t PACK_MAX_PIXELS = 8'000'000;
// pack.toml and questions.csv: pages of text, never this large.
inline constexpr std::size_t PACK_TEXT_CAP = std::size_t{2} * 1024 * 1024;
inline constexpr std::size_t PACK_MAX_NESTING = 32;

struct Pack {
    std::string name;  // the folder's or the .zip's file name
    std::string title;
    std::string author;
    // What the pack asks about, in one line; may be empty.
    std::string description;
    // Pictures are named HELD_PICTURE_PREFIX + name + "/" + their path in the pack.
    std::vector<Question> questions;
    std::vector<std::pair<std::string, HeldPicture>> pictures;
};

struct PackLoad {
    std::optional<Pack> pack;  // none when the pack is left out
    std::string problem;       // why it is left out: one line, naming the file
    // Things the carer should know of a pack that loads (characters the font lacks).
    std::vector<std::string> warnings;
};

struct PackLoadOptions {
    // Whether the font in use draws a character; none: every character is drawn.
    std::function<bool(char32_t)> has_glyph;
};

// Loads the pack at `path`: a folder, or a .zip file of one.
PackLoad load_pack(const std::filesystem::path& path, const PackLoadOptions& options = {});
// The same for a .zip already in memory, named `name` in messages.
PackLoad load_pack_zip(std::span<const std::uint8_t> archive, const std::string& name,
                       const PackLoadOptions& options = {});

// Every pack in `folder` (each folder and .zip in it), sorted by name; a
// missing folder has none.
std::vector<std::filesystem::path> packs_in(const std::filesystem::path& folder);

// The pack's pictures kept for drawing.
void hold_pack_pictures(const Pack& pack);

// The questions a game draws from: the packs' questions, and the built-in
// bank beside them when `with_builtin` is on or the packs have fewer than
// a level's five questions together.
std::vector<Question> question_bank(const std::vector<const Pack*>& packs, bool with_builtin);

}  // namespace tallowen
