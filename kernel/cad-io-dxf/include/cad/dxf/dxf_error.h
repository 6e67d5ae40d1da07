// DxfError, the error value shared by the DXF reader and writer, and DxfResult, a value or that
// error. The display texts are what the page shows the user.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace cad::dxf {

struct DxfError {
    enum class Kind { Io, Parse, UnsupportedVersion, InvalidEntity, Write };

    Kind kind = Kind::Parse;
    std::string text;
    // The line of the file (from 1) where reading stopped, when one is to blame; the text stays
    // as it is, and replies carry the line beside it.
    std::optional<std::size_t> line;

    static DxfError io(std::string t) { return {Kind::Io, std::move(t), {}}; }
    static DxfError parse(std::string t) { return {Kind::Parse, std::move(t), {}}; }
    static DxfError unsupported_version(std::string t) {
        return {Kind::UnsupportedVersion, std::move(t), {}};
    }
    static DxfError invalid_entity(std::string t) {
        return {Kind::InvalidEntity, std::move(t), {}};
    }
    static DxfError write(std::string t) { return {Kind::Write, std::move(t), {}}; }

    // "Parse error: File too short" and the like.
    std::string display() const;

    bool operator==(const DxfError&) const = default;
};

template <typename T>
class DxfResult {
public:
    DxfResult(T value) : v_(std::move(value)) {}
    DxfResult(DxfError error) : v_(std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const DxfError& error() const { return std::get<1>(v_); }

private:
    std::variant<T, DxfError> v_;
};

}  // namespace cad::dxf
