// Fields: placeholders such as "%<Date \YYYY-MM-DD%>" inside a text that stand for a value the
// system fills in (date, time, file name, page number), and the parser of typed fractions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace cad::core {

struct FieldCode {
    enum class Kind {
        Date,
        Time,
        FileName,
        FileNameFull,
        FilePath,
        PageNumber,
        SheetCount,
        Unknown
    };
    Kind kind = Kind::Unknown;
    std::string name;  // the name as written, for Unknown

    bool operator==(const FieldCode&) const = default;
};

struct ParsedField {
    std::string source;  // "%<" + the trimmed field text + "%>"
    FieldCode code;
    std::optional<std::string> format;

    bool operator==(const ParsedField&) const = default;
};

struct FieldContext {
    std::map<std::string, std::string> values;  // exact-case names
    std::string file_name_full;
    std::string file_path;
};

// The time source of the Date and Time fields, so that a test can fix the instant.
class Clock {
public:
    virtual ~Clock() = default;
    // Whole seconds since 1970-01-01 00:00:00 UTC.
    virtual std::int64_t unix_seconds() const = 0;
};

class SystemClock final : public Clock {
public:
    std::int64_t unix_seconds() const override;
};

class FixedClock final : public Clock {
public:
    explicit FixedClock(std::int64_t seconds) : seconds_(seconds) {}
    std::int64_t unix_seconds() const override { return seconds_; }

private:
    std::int64_t seconds_;
};

const Clock& system_clock();

std::vector<ParsedField> parse_fields(std::string_view text);
std::string evaluate_field(const ParsedField& field, const FieldContext& context,
                           const Clock& clock = system_clock());
// The text with every field replaced by its value; malformed fields stay as written.
std::string evaluate_fields(std::string_view text, const FieldContext& context,
                            const Clock& clock = system_clock());

// A decimal real: optional sign, digits with an optional point, optional exponent, or inf,
// infinity, nan in any case. Fails with "cannot parse float from empty string" or
// "invalid float literal".
std::variant<double, std::string> parse_float_literal(std::string_view text);

// A plain real or a fraction a/b, trimmed and with surrounding quotes removed; the failure is
// the message shown to the user.
std::variant<double, std::string> parse_number_or_fraction(std::string_view text);

}  // namespace cad::core
