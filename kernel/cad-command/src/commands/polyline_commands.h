// POLYLINE, RECTANGLE, POLYGON and SPLINE: the drawing commands that make polylines and splines.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cad/cmd/command.h"

namespace cad::cmd {

// Collects points until a double click (a click on the last point) or a right click finishes;
// POLYLINE and SPLINE differ in what they add and how many points they need.
class PointChainCommand : public StatusCommand {
public:
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

protected:
    // Adds the entity from the collected points, or refuses with an error (points kept).
    virtual CommandResult finish(cad::core::Document& doc) = 0;
    // The answer to a right click with no point held.
    virtual CommandResult right_click_without_points() = 0;
    // What a right click needs before it tries to finish.
    virtual std::size_t points_for_right_click() const = 0;

    std::vector<cad::core::Point2D> points_;
    std::optional<cad::core::Point2D> cursor_;
    std::optional<cad::core::EntityId> created_;
};

class PolylineCommand final : public PointChainCommand {
public:
    std::string name() const override { return "POLYLINE"; }
    std::optional<CommandPrompt> prompt() const override;
    std::optional<CommandPreview> preview() const override;

protected:
    CommandResult finish(cad::core::Document& doc) override;
    CommandResult right_click_without_points() override;
    std::size_t points_for_right_click() const override { return 2; }
};

class SplineCommand final : public PointChainCommand {
public:
    std::string name() const override { return "SPLINE"; }
    std::optional<CommandPrompt> prompt() const override;
    std::optional<CommandPreview> preview() const override;

protected:
    CommandResult finish(cad::core::Document& doc) override;
    CommandResult right_click_without_points() override;
    std::size_t points_for_right_click() const override { return 1; }

private:
    std::uint32_t degree_ = 3;
};

class RectangleCommand final : public StatusCommand {
public:
    std::string name() const override { return "RECTANGLE"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    std::optional<cad::core::Point2D> corner_;
    std::optional<cad::core::Point2D> cursor_;
    std::optional<cad::core::EntityId> created_;
};

class PolygonCommand final : public StatusCommand {
public:
    std::string name() const override { return "POLYGON"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override;
    CommandResult on_number(double value, cad::core::Document& doc) override;
    bool apply_arguments(std::string_view text) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    CommandResult add_polygon(double radius, double start_angle, cad::core::Document& doc);

    std::optional<cad::core::Point2D> center_;
    std::optional<cad::core::Point2D> cursor_;
    std::uint32_t sides_ = 6;
    std::optional<cad::core::EntityId> created_;
};

}  // namespace cad::cmd
