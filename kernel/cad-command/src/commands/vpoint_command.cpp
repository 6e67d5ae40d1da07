// VPOINT: settles a viewing direction by a picked point, typed coordinates or two angles. The
// direction stays with the command; the drawing and the view are left as they are.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/steps.h"
#include "cad/geom/primitives.h"

namespace cad::cmd {

namespace {

using geom::kDegree;

// "x,y,z", "x y z" or a lone number n meaning (0, 0, n); none when a part is no number.
std::optional<std::array<double, 3>> typed_vector(std::string_view text) {
    // The forms are tried in turn: three parts between commas, then three parts from split_words,
    // then the whole text as one number.
    std::vector<std::string_view> parts;
    if (text.find(',') != std::string_view::npos) {
        std::size_t from = 0;
        for (;;) {
            const std::size_t comma = text.find(',', from);
            // After the last comma, find gives npos and the count runs past the end; substr cuts
            // it to the rest of the text, so the last part needs no code of its own.
            parts.push_back(trim(text.substr(from, comma - from)));
            if (comma == std::string_view::npos) break;
            from = comma + 1;
        }
    }
    // A text without commas comes here with no parts, and one with too few or too many commas gets
    // this second try.
    if (parts.size() != 3) parts = split_words(text);
    if (parts.size() != 3) {
        // "5" gives (0, 0, 5) and "-1" gives (0, 0, -1).
        auto n = parse_finite(text);
        if (!n) return std::nullopt;
        return std::array<double, 3>{0, 0, *n};
    }
    std::array<double, 3> v{};
    for (std::size_t i = 0; i < 3; ++i) {
        auto n = parse_finite(parts[i]);
        if (!n) return std::nullopt;
        v[i] = *n;
    }
    return v;
}

constexpr StepKeyword kVpointRotate[] = {{"R", "ROTATE"}};

// direction_ and the pair azimuth_, elevation_ hold one direction in two forms. A vector answer
// goes through set_direction(), which derives the angles; the Rotate path asks for both angles and
// ends in turn(), which derives the vector. A refused answer returns before at_ moves, so the same
// step stays current.
class VpointCommand final : public ShownStepCommand<VpointCommand> {
public:
    using S = cad::cmd::Step<VpointCommand>;
    // Steps are told apart by address throughout the class, so at_ must point to these objects and
    // not to copies of them.
    static const S kDirection, kAzimuth, kElevation;

    VpointCommand() { status_ = CommandStatus::Running; }
    std::string name() const override { return "VPOINT"; }

    // The direction step lists its option by its English word in both interfaces.
    std::optional<CommandPrompt> prompt() const override {
        std::optional<CommandPrompt> p = ShownStepCommand::prompt();
        if (p && at_ == &kDirection) p->options = {"Rotate"};
        return p;
    }

private:
    const S* step() const override { return at_; }

    // Enter and typed values answer every step, though the prompts ask for a point or a value.
    Takes shown(const S& s) const override {
        return &s == &kDirection ? Takes::Point : Takes::Number;
    }

    Message prompt_words(const S& s) const override {
        // The angles are kept in radians and shown in degrees: the starting elevation of pi / 2
        // reads 90.
        if (&s == &kDirection) return msg(s.prompt, direction_[0], direction_[1], direction_[2]);
        return msg(s.prompt, (&s == &kAzimuth ? azimuth_ : elevation_) / kDegree);
    }

    CommandResult on_pointer(const CommandInput& input, cad::core::Document&) override {
        if (input.kind != CommandInput::Kind::Cancel) return CommandResult::unhandled();
        cancel();
        return CommandResult::cancelled();
    }

    // A click, typed coordinates or a lone number give the direction; Enter keeps the current one.
    CommandResult direction(const StepAnswer& a, cad::core::Document&) {
        switch (a.kind) {
            case StepAnswer::Kind::Point:
                // A picked point has no height, so the direction is level: (3, 4) gives elevation
                // 0 and an azimuth of about 53.13 degrees. A pick at the origin is refused as a
                // zero vector.
                return set_direction({a.point.x, a.point.y, 0});
            case StepAnswer::Kind::Keyword:
                // Rotate is the only keyword of this step, so which keyword was given need not be
                // checked.
                at_ = &kAzimuth;
                return CommandResult::continued();
            case StepAnswer::Kind::Number:
            case StepAnswer::Kind::Text:
                break;
        }
        if (a.text.empty()) return finish();
        auto v = typed_vector(a.text);
        if (!v) return CommandResult::error(msg(MsgId::kVpointInvalidInput));
        return set_direction(*v);
    }

    // Enter keeps the angle shown.
    CommandResult azimuth(const StepAnswer& a, cad::core::Document&) {
        // A typed angle is in degrees and has no limit here, since only its sine and cosine are
        // used. direction_ keeps its old value until turn() has both angles.
        if (a.kind == StepAnswer::Kind::Number)
            azimuth_ = a.number * kDegree;
        else if (!a.text.empty())
            return CommandResult::error(msg(MsgId::kVpointInvalidAngle));
        at_ = &kElevation;
        return CommandResult::continued();
    }

    CommandResult elevation(const StepAnswer& a, cad::core::Document&) {
        // The limit keeps the cosine of a typed elevation above zero, so the azimuth still shows
        // in the vector: 90 becomes 89.9. Enter skips the limit and can keep the starting 90.
        if (a.kind == StepAnswer::Kind::Number)
            elevation_ = std::clamp(a.number, -89.9, 89.9) * kDegree;
        else if (!a.text.empty())
            return CommandResult::error(msg(MsgId::kVpointInvalidAngle));
        return turn();
    }

    CommandResult set_direction(const std::array<double, 3>& d) {
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // This check comes before the fields are written, so a refused vector changes nothing, and
        // the divisions below never meet a zero length.
        if (len < 1e-12) return CommandResult::error(msg(MsgId::kVpointZeroVector));
        // The vector is stored with the length it was given, while the angles use its unit form:
        // (0, 0, 5) stays so, with elevation 90 degrees and azimuth 0.
        direction_ = d;
        elevation_ = std::asin(d[2] / len);
        azimuth_ = std::atan2(d[1] / len, d[0] / len);
        return finish();
    }

    // The result has length 1: azimuth 90 and elevation 30 degrees give about (0, 0.866, 0.5).
    CommandResult turn() {
        direction_ = {std::cos(elevation_) * std::cos(azimuth_),
                      std::cos(elevation_) * std::sin(azimuth_), std::sin(elevation_)};
        return finish();
    }

    // The end is told by the status alone; the result is the same as between two steps.
    CommandResult finish() {
        status_ = CommandStatus::Completed;
        return CommandResult::continued();
    }

    const S* at_ = &kDirection;
    // These three starting values must agree: straight up the z axis is elevation pi / 2.
    std::array<double, 3> direction_{0, 0, 1};
    double azimuth_ = 0;
    double elevation_ = std::numbers::pi / 2;
};

// Number is not among the accepted kinds; a lone number is left to the text path, where
// typed_vector() reads it.
const VpointCommand::S VpointCommand::kDirection{MsgId::kVpointPrompt,
                                                 Takes::Point | Takes::Keyword | Takes::Text,
                                                 &VpointCommand::direction, kVpointRotate};
// Text is accepted beside Number so that Enter, an empty text, reaches the handler.
const VpointCommand::S VpointCommand::kAzimuth{
    MsgId::kVpointAzimuthPrompt, Takes::Number | Takes::Text, &VpointCommand::azimuth};
const VpointCommand::S VpointCommand::kElevation{
    MsgId::kVpointElevationPrompt, Takes::Number | Takes::Text, &VpointCommand::elevation};

}  // namespace

std::unique_ptr<Command> make_vpoint() { return std::make_unique<VpointCommand>(); }

}  // namespace cad::cmd
