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
#include "cad/geom/primitives.h"

namespace cad::cmd {

namespace {

using geom::kDegree;

// "x,y,z", "x y z" or a lone number n meaning (0, 0, n); none when a part is no number.
std::optional<std::array<double, 3>> typed_vector(std::string_view text) {
    std::vector<std::string_view> parts;
    if (text.find(',') != std::string_view::npos) {
        std::size_t from = 0;
        for (;;) {
            const std::size_t comma = text.find(',', from);
            parts.push_back(trim(text.substr(from, comma - from)));
            if (comma == std::string_view::npos) break;
            from = comma + 1;
        }
    }
    if (parts.size() != 3) parts = split_words(text);
    if (parts.size() != 3) {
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

class VpointCommand final : public Command {
public:
    std::string name() const override { return "VPOINT"; }
    CommandStatus status() const override { return status_; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        switch (step_) {
            case 0:
                p = CommandPrompt::point(
                    msg(MsgId::kVpointPrompt, direction_[0], direction_[1], direction_[2]));
                p.options = {"Rotate"};
                return p;
            case 1:
                p.say(msg(MsgId::kVpointAzimuthPrompt, azimuth_ / kDegree));
                p.expects_value = true;
                return p;
            case 2:
                p.say(msg(MsgId::kVpointElevationPrompt, elevation_ / kDegree));
                p.expects_value = true;
                return p;
            default:
                return std::nullopt;
        }
    }

    CommandResult on_input(const CommandInput& input, cad::core::Document&) override {
        if (input.kind == CommandInput::Kind::Cancel) {
            cancel();
            return CommandResult::cancelled();
        }
        if (input.kind != CommandInput::Kind::Point || step_ != 0)
            return CommandResult::unhandled();
        return set_direction({input.x, input.y, 0});
    }

    CommandResult on_text(std::string_view raw, cad::core::Document& doc) override {
        const std::string_view text = trim(raw);
        switch (step_) {
            case 0: {
                if (text.empty()) return finish();
                const std::string word = upper(text);
                if (word == "R" || word == "ROTATE") {
                    step_ = 1;
                    return CommandResult::continued();
                }
                auto v = typed_vector(text);
                if (!v) return CommandResult::error(msg(MsgId::kVpointInvalidInput));
                return set_direction(*v);
            }
            case 1:
            case 2: {
                if (text.empty()) {
                    if (step_ == 1) {
                        step_ = 2;
                        return CommandResult::continued();
                    }
                    return turn();
                }
                auto n = parse_finite(text);
                if (!n) return CommandResult::error(msg(MsgId::kVpointInvalidAngle));
                return on_number(*n, doc);
            }
            default:
                return CommandResult::unhandled();
        }
    }

    CommandResult on_number(double value, cad::core::Document&) override {
        if (step_ == 1) {
            azimuth_ = value * kDegree;
            step_ = 2;
            return CommandResult::continued();
        }
        if (step_ == 2) {
            elevation_ = std::clamp(value, -89.9, 89.9) * kDegree;
            return turn();
        }
        return CommandResult::unhandled();
    }

    void cancel() override {
        step_ = 3;
        status_ = CommandStatus::Cancelled;
    }

private:
    CommandResult set_direction(const std::array<double, 3>& d) {
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (len < 1e-12) return CommandResult::error(msg(MsgId::kVpointZeroVector));
        direction_ = d;
        elevation_ = std::asin(d[2] / len);
        azimuth_ = std::atan2(d[1] / len, d[0] / len);
        return finish();
    }

    CommandResult turn() {
        direction_ = {std::cos(elevation_) * std::cos(azimuth_),
                      std::cos(elevation_) * std::sin(azimuth_), std::sin(elevation_)};
        return finish();
    }

    CommandResult finish() {
        step_ = 3;
        status_ = CommandStatus::Completed;
        return CommandResult::continued();
    }

    int step_ = 0;
    CommandStatus status_ = CommandStatus::Running;
    std::array<double, 3> direction_{0, 0, 1};
    double azimuth_ = 0;
    double elevation_ = std::numbers::pi / 2;
};

}  // namespace

std::unique_ptr<Command> make_vpoint() { return std::make_unique<VpointCommand>(); }

}  // namespace cad::cmd
