#include "util/toml_depth.h"

#include <algorithm>

namespace tallowen {

std::size_t toml_nesting_depth(std::string_view text) {
    enum class In { Code, Basic, Literal, MultiBasic, MultiLiteral };
    In in = In::Code;
    std::size_t open = 0;
    std::size_t dots = 0;
    std::size_t deepest = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const std::string_view rest = text.substr(i);
        switch (in) {
            case In::Basic:
                if (c == '\\') {
                    ++i;
                } else if (c == '"' || c == '\n') {
                    in = In::Code;
                }
                continue;
            case In::Literal:
                if (c == '\'' || c == '\n') in = In::Code;
                continue;
            case In::MultiBasic:
                if (c == '\\') {
                    ++i;
                } else if (rest.starts_with(R"(""")")) {
                    in = In::Code;
                    i += 2;
                }
                continue;
            case In::MultiLiteral:
                if (rest.starts_with("'''")) {
                    in = In::Code;
                    i += 2;
                }
                continue;
            case In::Code: break;
        }
        if (c == '#') {
            const std::size_t end = text.find('\n', i);
            if (end == std::string_view::npos) break;
            i = end - 1;
        } else if (c == '"') {
            in = rest.starts_with(R"(""")") ? In::MultiBasic : In::Basic;
            if (in == In::MultiBasic) i += 2;
        } else if (c == '\'') {
            in = rest.starts_with("'''") ? In::MultiLiteral : In::Literal;
            if (in == In::MultiLiteral) i += 2;
        } else if (c == '[' || c == '{') {
            ++open;
        } else if ((c == ']' || c == '}') && open > 0) {
            --open;
        } else if (c == '.') {
            ++dots;
        } else if (c == '\n') {
            dots = 0;
        }
        deepest = std::max(deepest, open + dots);
    }
    return deepest;
}

}  // namespace tallowen
