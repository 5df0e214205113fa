// How deep a TOML text nests, told without parsing it: the parser recurses
// as deep, so a text far deeper than any real file is turned away first.
#pragma once

#include <cstddef>
#include <string_view>

namespace tallowen {

// The deepest nesting the parser would meet in `text`: brackets and braces
// still open, plus the dots of a dotted key on the line, all outside strings
// and comments.
std::size_t toml_nesting_depth(std::string_view text);

}  // namespace tallowen
