// Hand-written scanner over UTF-8 text: numbers, symbols, strings, lists, dotted pairs and
// quotations, with the list structure kept on an explicit stack.
#include "cad/lisp/reader.h"

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include <charconv>
#include <string>

#include "cad/lisp/text.h"

namespace cad::lisp {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// List collects elements, Tail is a list whose dot has been read and which waits for one last
// expression, and Quote waits for the single datum it wraps.
enum class FrameKind : std::uint8_t { List, Tail, Quote };

struct Frame {
    FrameKind kind;
    ListBuilder items;
};

LispError parse_error(std::string message) { return LispError::parse(std::move(message)); }

}  // namespace

// Looks the name up as spelled, so that repeated uses of one spelling within this reader share a
// single symbol value.
LispValue Reader::symbol(std::string_view name) {
    auto it = symbols_.find(name);
    if (it != symbols_.end()) return it->second;
    LispValue sym = LispValue::symbol(name);
    symbols_.emplace(name, sym);
    return sym;
}

bool Reader::is_delimiter(std::size_t pos) const {
    // The end of the text counts as a delimiter, which is what stops token_end.
    if (pos >= text_.size()) return true;
    char c = text_[pos];
    if (c == '"' || c == '\'' || c == '(' || c == ')' || c == ';') return true;
    return blank_length(text_, pos) > 0;
}

// Returns pos itself when a delimiter already stands there, giving an empty token.
std::size_t Reader::token_end(std::size_t pos) const {
    while (!is_delimiter(pos)) ++pos;
    return pos;
}

void Reader::skip_blank() {
    while (pos_ < text_.size()) {
        if (text_[pos_] == ';') {
            std::size_t nl = text_.find('\n', pos_);
            // A comment that no newline ends runs to the end of the text.
            pos_ = nl == std::string_view::npos ? text_.size() : nl + 1;
            continue;
        }
        std::size_t n = blank_length(text_, pos_);
        if (n == 0) return;
        pos_ += n;
    }
}

// Expects pos_ on the opening quote and leaves it after the closing one. Going byte by byte is
// enough in UTF-8, where no byte of a multi-byte character equals a quote or backslash.
Result<LispValue> Reader::read_string() {
    ++pos_;  // opening quote
    std::string out;
    for (;;) {
        if (pos_ >= text_.size()) return parse_error("Unclosed string");
        char c = text_[pos_++];
        if (c == '"') return LispValue::string(std::move(out));
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (pos_ >= text_.size()) return parse_error("Unclosed escape");
        char e = text_[pos_++];
        switch (e) {
            case '"':
                out.push_back('"');
                break;
            case '\\':
                out.push_back('\\');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            default:
                out.push_back('\\');
                out.push_back(e);
        }
    }
}

LispValue Reader::read_symbol() {
    std::size_t end = token_end(pos_);
    std::string_view token = text_.substr(pos_, end - pos_);
    pos_ = end;
    // T and NIL are recognised by key and become constants, while other symbols keep the spelling
    // of the token.
    std::string key = name_key(token);
    if (key == "T") return LispValue::boolean(true);
    if (key == "NIL") return LispValue::nil();
    return symbol(token);
}

// Expects pos_ on a digit or a sign. The number ends where its characters stop, even without a
// delimiter, so 3abc reads as 3 and then abc.
Result<LispValue> Reader::read_number_or_symbol() {
    std::size_t start = pos_;
    std::size_t p = pos_;
    auto as_symbol = [&]() -> Result<LispValue> {
        std::size_t end = token_end(p);
        pos_ = end;
        return symbol(text_.substr(start, end - start));
    };
    if (text_[p] == '+' || text_[p] == '-') {
        ++p;
        // A sign without a digit after it starts a symbol, such as + or -foo.
        if (p >= text_.size() || !is_digit(text_[p])) return as_symbol();
    }
    bool fraction = false;
    bool exponent = false;
    while (p < text_.size()) {
        char c = text_[p];
        if (is_digit(c)) {
            ++p;
        } else if (c == '.' && !fraction) {
            fraction = true;
            ++p;
        } else if (c == 'e' || c == 'E') {
            exponent = true;
            ++p;
            // The exponent's own sign is taken here, before the sign test below could end the
            // number.
            if (p < text_.size() && (text_[p] == '+' || text_[p] == '-')) ++p;
            while (p < text_.size() && is_digit(text_[p])) ++p;
            break;
        } else if (c == '+' || c == '-') {
            // 1+2 splits into 1 and +2, whereas 1+ with no digit after it becomes a symbol, which
            // is how the builtins 1+ and 1- can be named.
            if (p + 1 < text_.size() && is_digit(text_[p + 1])) break;  // next token's sign
            ++p;
            return as_symbol();
        } else {
            break;
        }
    }
    std::string_view token = text_.substr(start, p - start);
    pos_ = p;
    if (fraction || exponent) {
        double value = 0;
        auto r = fast_float::from_chars(token.data(), token.data() + token.size(), value);
        bool whole = r.ptr == token.data() + token.size();
        // An exponent without digits, as in 1e, leaves r.ptr short of the end and is refused. Out
        // of range is accepted with the value fast_float stores, so 1e999 reads as infinity.
        if (!whole || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) {
            return parse_error("Invalid float: invalid float literal");
        }
        return LispValue::real(value);
    }
    std::string_view digits = token;
    // std::from_chars takes a minus but no plus. The minus stays in, so the lowest 64-bit integer
    // can be read.
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int64_t value = 0;
    auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        return parse_error(token.front() == '-'
                               ? "Invalid integer: number too small to fit in target type"
                               : "Invalid integer: number too large to fit in target type");
    }
    return LispValue::integer(value);
}

// Reads one datum, with a frame for each list or quotation still open. Each turn either opens a
// frame, marks a dot, or finishes a datum and hands it down the stack.
Result<LispValue> Reader::read_expr() {
    std::vector<Frame> stack;
    for (;;) {
        skip_blank();
        if (at_end()) {
            if (!stack.empty() && stack.back().kind == FrameKind::List) {
                return parse_error("Unclosed list");
            }
            return parse_error("Unexpected end of input");
        }
        char c = text_[pos_];
        // Valid until the stack changes; the branches that push or pop do not use it afterwards.
        Frame* top = stack.empty() ? nullptr : &stack.back();
        bool in_list = top && top->kind == FrameKind::List;
        LispValue datum;

        if (in_list && c == ')') {
            ++pos_;
            datum = top->items.finish();
            // A dot is the pair marker if a blank follows. Otherwise, in a list, it begins a
            // symbol: (a . b) is a pair, (a .b) has two elements.
            stack.pop_back();
        } else if (in_list && c == '.' && pos_ + 1 < text_.size() &&
                   blank_length(text_, pos_ + 1) > 0) {
            ++pos_;  // dotted-pair marker: the next expression is the tail
            top->kind = FrameKind::Tail;
            continue;
        } else if (in_list && c == '.') {
            std::size_t end = token_end(pos_ + 1);
            datum = symbol(text_.substr(pos_, end - pos_));
            pos_ = end;
        } else if (c == '(' || c == '\'') {
            // Lists and quotations count alike towards the limit, as both add a frame.
            if (stack.size() >= kMaxReadNesting) {
                return parse_error(fmt::format("Nesting deeper than {} levels", kMaxReadNesting));
            }
            ++pos_;
            stack.push_back({c == '(' ? FrameKind::List : FrameKind::Quote, {}});
            continue;
        } else if (c == ')') {
            // After a quotation or a dot the parenthesis ends an empty-named symbol and still
            // closes the list; at top level it closes nothing.
            if (!top) {
                ++pos_;
                return parse_error("Unexpected ')'");
            }
            // pos_ stays on the parenthesis, so in (a ') the quotation takes the empty symbol and
            // the next turn closes the list.
            datum = symbol("");
        } else if (c == '"') {
            auto s = read_string();
            if (!s) return std::move(s).error();
            datum = std::move(s).value();
        } else if (is_digit(c) || c == '+' || c == '-') {
            auto n = read_number_or_symbol();
            if (!n) return std::move(n).error();
            datum = std::move(n).value();
        } else {
            datum = read_symbol();
        }

        // Hand the finished datum to the frames waiting for it.
        for (;;) {
            if (stack.empty()) return datum;
            Frame& f = stack.back();
            if (f.kind == FrameKind::Quote) {
                // The wrapped datum goes round again, so ''x becomes (quote (quote x)).
                datum = LispValue::cons(symbol("quote"),
                                        LispValue::cons(std::move(datum), LispValue()));
                stack.pop_back();
                continue;
            }
            if (f.kind == FrameKind::List) {
                f.items.push(std::move(datum));
                break;
            }
            skip_blank();
            // Just one expression may follow the dot; (a . b c) fails here.
            if (at_end() || text_[pos_] != ')') {
                return parse_error("Expected ')' after dotted pair");
            }
            ++pos_;
            // The finished pair is itself a datum for the frame below, so the loop goes on. It
            // must be built before the pop destroys its items.
            datum = f.items.finish(std::move(datum));
            stack.pop_back();
        }
    }
}

Result<std::vector<LispValue>> read_all(std::string_view text) {
    Reader reader(text);
    std::vector<LispValue> out;
    for (;;) {
        // Skipping first lets trailing blanks and comments end the text quietly, where read_expr
        // would report an unexpected end. Blank text gives an empty vector.
        reader.skip_blank();
        if (reader.at_end()) return out;
        auto v = reader.read_expr();
        // The first error drops the forms already read, so the caller gets the whole program or
        // none of it.
        if (!v) return std::move(v).error();
        out.push_back(std::move(v).value());
    }
}

}  // namespace cad::lisp
