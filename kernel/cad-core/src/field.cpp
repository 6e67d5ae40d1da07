// Scanning texts for field codes, evaluating them against a context and a clock, and the
// fraction parser that viewport scales share with them.
#include "cad/core/field.h"

#include <chrono>
#include <system_error>

#include <fast_float/fast_float.h>
#include <fmt/format.h>

#include "cad/core/text_case.h"

namespace cad::core {

namespace {

// Finds fields written between '%<' and '%>' in a text and swaps them for their current values.
// parse_fields scans the text and hands what lies between the markers to make_field, which splits
// it into a code and an optional format. evaluate_field turns one such field into text from the
// context and the clock, and evaluate_fields does so for each field found, working on a copy of
// the text. The two number parsers stand apart from this and return either a double or an error
// message.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // An empty pattern is found at every position, so the loop below would never end.
    if (from.empty()) return;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        // Moves past the inserted text, so a replacement that itself contains the pattern is not
        // expanded again without end.
        pos += to.size();
    }
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

FieldCode code_for(std::string_view name) {
    static const std::pair<std::string_view, FieldCode::Kind> known[] = {
        {"date", FieldCode::Kind::Date},
        {"time", FieldCode::Kind::Time},
        {"filename", FieldCode::Kind::FileName},
        {"filenamefull", FieldCode::Kind::FileNameFull},
        {"filepath", FieldCode::Kind::FilePath},
        {"pagenumber", FieldCode::Kind::PageNumber},
        {"sheetcount", FieldCode::Kind::SheetCount},
    };
    std::string lower = ascii_lower(name);
    for (const auto& [word, kind] : known) {
        if (lower == word) return FieldCode{kind, {}};
    }
    // The name is kept as typed, not lowercased, since evaluate_field looks it up in the context
    // and prints it when there is no value.
    return FieldCode{FieldCode::Kind::Unknown, std::string(name)};
}

// Builds the parsed field from the text between the markers; none when it is blank.
std::optional<ParsedField> make_field(std::string_view raw) {
    std::string_view body = trim_whitespace(raw);
    if (body.empty()) return std::nullopt;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = body.find('\\', start);
        pieces.push_back(
            body.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    ParsedField field;
    field.source = "%<" + std::string(body) + "%>";
    field.code = code_for(trim_whitespace(pieces[0]));
    // Pieces after the second are dropped. A trailing backslash, as in 'Date\', gives an empty
    // format, which still counts as present and so keeps evaluate_field from using its default.
    if (pieces.size() >= 2) field.format = std::string(trim_whitespace(pieces[1]));
    return field;
}

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Gregorian date of a day count since 1970-01-01 (proleptic, any range).
CivilDate civil_from_days(std::int64_t z) {
    // Counts from 0000-03-01 instead, so that a leap day falls at the end of its year. Day 0
    // becomes 719468, which is era 4, day 135080 of the era, year 369, day 306 and mp 10, giving
    // 1970-01-01.
    z += 719468;
    // An era is 400 years or 146097 days. Subtracting 146096 first makes the division round down
    // for negative counts, so doe stays within 0 to 146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so January and February are 10 and 11 and need one year added
    // at the end.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const auto day = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    return {yoe + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::string two_digits(std::int64_t v) { return fmt::format("{:02}", v); }

}  // namespace

std::int64_t SystemClock::unix_seconds() const {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(since).count();
}

const Clock& system_clock() {
    static const SystemClock clock;
    return clock;
}

// Returns the fields in text order, repeats included. A nested field stays part of the outer one's
// text: '%<A%<B%>C%>' gives a single field with the body 'A%<B%>C'.
std::vector<ParsedField> parse_fields(std::string_view text) {
    std::vector<ParsedField> fields;
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Multi-byte UTF-8 sequences never contain '%', '<' or '>', so bytes serve as characters.
    while (i < n) {
        if (text[i] != '%') {
            ++i;
            continue;
        }
        if (i + 1 >= n) break;
        if (text[i + 1] != '<') {
            i += 2;
            continue;
        }
        i += 2;
        std::string body;
        int depth = 1;
        while (i < n) {
            char c = text[i];
            if (c != '%') {
                body.push_back(c);
                ++i;
                continue;
            }
            if (i + 1 >= n) {
                body.push_back('%');
                ++i;
                break;
            }
            char next = text[i + 1];
            if (next == '<') {
                body += "%<";
                ++depth;
                i += 2;
            } else if (next == '>') {
                i += 2;
                if (--depth == 0) break;
                body += "%>";  // an inner field's end stays in the outer field's text
            } else {
                body.push_back('%');
                // Steps over this '%' alone, as the next byte may be a '%' that begins a marker:
                // in '50%%>' the second one closes the field.
                ++i;
            }
        }
        if (auto field = make_field(body)) fields.push_back(std::move(*field));
    }
    return fields;
}

std::string evaluate_field(const ParsedField& field, const FieldContext& context,
                           const Clock& clock) {
    // A missing name yields nothing, so the caller's fallback applies; a value that is present but
    // empty is returned as it is.
    auto context_value = [&](const std::string& name) -> std::optional<std::string> {
        auto it = context.values.find(name);
        if (it == context.values.end()) return std::nullopt;
        return it->second;
    };
    switch (field.code.kind) {
        case FieldCode::Kind::Date: {
            // A clock set before 1970 counts as 0. No zone offset is applied, so the date is in
            // UTC.
            std::int64_t s = std::max<std::int64_t>(clock.unix_seconds(), 0);
            CivilDate date = civil_from_days(s / 86400);
            std::string out = field.format.value_or("YYYY-MM-DD");
            replace_all(out, "YYYY", fmt::format("{:04}", date.year));
            // Has to follow the four-letter year: for 2024, replacing YY first would turn YYYY
            // into 2424.
            replace_all(out, "YY", two_digits(date.year % 100));
            replace_all(out, "MM", two_digits(date.month));
            replace_all(out, "DD", two_digits(date.day));
            return out;
        }
        case FieldCode::Kind::Time: {
            // Clamped at 0 because a negative count would give negative remainders below. For
            // 90061 the remainder of the day is 3661 seconds, which prints as 01:01:01.
            std::int64_t s = std::max<std::int64_t>(clock.unix_seconds(), 0);
            std::string out = field.format.value_or("HH:MM:SS");
            replace_all(out, "HH", two_digits((s % 86400) / 3600));
            replace_all(out, "MM", two_digits((s % 3600) / 60));
            replace_all(out, "SS", two_digits(s % 60));
            return out;
        }
        case FieldCode::Kind::FileName: {
            const std::string& full = context.file_name_full;
            // Cuts at the last dot only, so 'plan.v2.dxf' gives 'plan.v2'.
            std::size_t dot = full.rfind('.');
            if (dot == std::string::npos) return full;
            return full.substr(0, dot);
        }
        case FieldCode::Kind::FileNameFull:
            return context.file_name_full;
        case FieldCode::Kind::FilePath:
            return context.file_path;
        case FieldCode::Kind::PageNumber:
            return context_value("PageNumber").value_or("1");
        case FieldCode::Kind::SheetCount:
            return context_value("SheetCount").value_or("1");
        case FieldCode::Kind::Unknown:
            return context_value(field.code.name).value_or("[" + field.code.name + "]");
    }
    return {};
}

std::string evaluate_fields(std::string_view text, const FieldContext& context,
                            const Clock& clock) {
    std::string out(text);
    // The list is made from the original text before anything is replaced, so markers inside a
    // substituted value add no fields to it.
    for (const ParsedField& field : parse_fields(text)) {
        replace_all(out, field.source, evaluate_field(field, context, clock));
    }
    return out;
}

std::variant<double, std::string> parse_float_literal(std::string_view text) {
    if (text.empty()) return std::string("cannot parse float from empty string");
    const std::string invalid = "invalid float literal";
    std::string_view body = text;
    if (body.front() == '+' || body.front() == '-') body.remove_prefix(1);
    std::string lower = ascii_lower(body);
    // These words hold no digits and skip the check below, which would refuse them; case does not
    // matter.
    bool special = lower == "inf" || lower == "infinity" || lower == "nan";
    if (!special) {
        std::size_t i = 0;
        std::size_t digits = 0;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
        if (i < body.size() && body[i] == '.') {
            ++i;
            while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
        }
        // Digits on either side of the point will do, so '5.' and '.5' pass while '.' fails. A
        // second sign, as in '+-5', also ends up here.
        if (digits == 0) return invalid;
        if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
            ++i;
            if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
            std::size_t exp_digits = 0;
            while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exp_digits;
            if (exp_digits == 0) return invalid;
        }
        if (i != body.size()) return invalid;
    }
    // fast_float takes a leading '-' only; the sign is applied here.
    double value = 0.0;
    auto res = fast_float::from_chars(body.data(), body.data() + body.size(), value,
                                      fast_float::chars_format::general);
    // Out of range is not an error: '1e999' yields infinity, and a number too small to hold yields
    // zero.
    if (res.ec != std::errc() && res.ec != std::errc::result_out_of_range) return invalid;
    if (res.ptr != body.data() + body.size()) return invalid;
    return text.front() == '-' ? -value : value;
}

std::variant<double, std::string> parse_number_or_fraction(std::string_view raw) {
    // Double quotes are stripped before single ones, so "'1/4'" is read as 1/4, but double quotes
    // inside single ones remain and make the number invalid.
    std::string_view text = trim_whitespace(raw);
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    while (!text.empty() && text.front() == '\'') text.remove_prefix(1);
    while (!text.empty() && text.back() == '\'') text.remove_suffix(1);

    if (text.find('/') != std::string_view::npos) {
        std::size_t slash = text.find('/');
        if (text.find('/', slash + 1) != std::string_view::npos) {
            return fmt::format("invalid fraction: '{}'", text);
        }
        auto num = parse_float_literal(trim_whitespace(text.substr(0, slash)));
        if (auto* err = std::get_if<std::string>(&num)) return "fraction numerator: " + *err;
        auto den = parse_float_literal(trim_whitespace(text.substr(slash + 1)));
        if (auto* err = std::get_if<std::string>(&den)) return "fraction denominator: " + *err;
        // Also catches '-0', which compares equal to zero.
        if (std::get<double>(den) == 0.0) return std::string("fraction denominator is zero");
        return std::get<double>(num) / std::get<double>(den);
    }
    auto value = parse_float_literal(text);
    if (auto* err = std::get_if<std::string>(&value)) {
        return fmt::format("invalid number '{}': {}", text, *err);
    }
    return value;
}

}  // namespace cad::core
