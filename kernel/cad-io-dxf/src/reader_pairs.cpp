// The DXF tokenizer and section splitter: one pass over the text, every value a view into it,
// so reading costs no allocation per line.
#include "cad/dxf/reader_pairs.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "cad/dxf/reader_values.h"

namespace cad::dxf {

namespace {

// Hands out the lines of the text one by one; a final line feed ends the last line and leaves
// no empty line after it.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    bool more() const { return pos_ < text_.size(); }

    std::string_view next() {
        const char* base = text_.data();
        const std::size_t n = text_.size();
        const void* lf = std::memchr(base + pos_, '\n', n - pos_);
        std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : n;
        std::string_view line(base + pos_, end - pos_);
        pos_ = lf ? end + 1 : n;
        return line;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

}  // namespace

DxfResult<PairList> read_group_pairs(std::string_view text) {
    const void* first_lf = std::memchr(text.data(), '\n', text.size());
    if (!first_lf || static_cast<const char*>(first_lf) + 1 == text.data() + text.size()) {
        return DxfError::parse("File too short");
    }

    PairList pairs;
    pairs.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) / 2 + 1);

    LineCursor lines(text);
    while (lines.more()) {
        std::string_view code_line = lines.next();
        // A line without a partner is ignored, whatever it holds.
        if (!lines.more()) break;
        code_line = trim_white(code_line);
        if (code_line.empty()) continue;
        auto code = to_int(code_line);
        if (!code) return DxfError::parse(fmt::format("Invalid group code: '{}'", code_line));
        pairs.push_back({*code, trim_white(lines.next())});
    }
    return pairs;
}

SectionMap split_sections(PairSpan pairs) {
    SectionMap sections;
    const std::size_t n = pairs.size();
    std::size_t k = 0;
    while (k < n) {
        if (pairs[k].code == 0 && pairs[k].value == "SECTION" && k + 1 < n &&
            pairs[k + 1].code == 2) {
            const std::size_t start = k + 2;
            std::size_t end = start;
            while (end < n && !(pairs[end].code == 0 && pairs[end].value == "ENDSEC")) ++end;
            sections[pairs[k + 1].value] = pairs.subspan(start, end - start);
            k = end + 1;
        } else {
            ++k;
        }
    }
    return sections;
}

PairSpan find_section(const SectionMap& sections, std::string_view name) {
    auto it = sections.find(name);
    return it == sections.end() ? PairSpan{} : it->second;
}

std::size_t record_length(PairSpan from_head) {
    if (from_head.empty()) return 0;
    std::size_t i = 1;
    while (i < from_head.size() && from_head[i].code != 0) ++i;
    return i;
}

}  // namespace cad::dxf
