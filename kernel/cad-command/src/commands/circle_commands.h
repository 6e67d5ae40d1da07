// CIRCLE, ARC, DONUT and ELLIPSE: circles by centre and radius, arcs by three points, by two
// points and a radius or by centre, start and end, rings of two concentric circles, ellipses.
#pragma once

#include <optional>

#include "cad/cmd/command.h"

namespace cad::cmd {

// Keeps the state of four interactive drawing commands between one answer and the next. Each class
// gathers its points and sizes in its own members, which the input handlers can change and which
// the const prompt() and preview() can only read. The points are optionals, so one not yet given
// cannot be mistaken for the origin. CIRCLE and ELLIPSE override no handler for typed text and
// leave it to the inherited one, while ARC and DONUT supply their own.
class CircleCommand final : public StatusCommand {
public:
    std::string name() const override { return "CIRCLE"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_number(double value, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    // Empty until created_ is assigned, so a caller has to test the result before using it.
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    CommandResult add_circle(double radius, cad::core::Document& doc);

    std::optional<cad::core::Point2D> center_;
    std::optional<cad::core::Point2D> cursor_;
    std::optional<cad::core::EntityId> created_;
};

// The progress of an arc is spread over step_, mode_ and the optional points, so a change to one
// has to keep the others in agreement.
class ArcCommand final : public StatusCommand {
public:
    enum class Mode { StartEnd, CenterStartEnd, EndStart };

    std::string name() const override { return "ARC"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override;
    CommandResult on_number(double value, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    CommandResult on_point(const cad::core::Point2D& p, cad::core::Document& doc);
    CommandResult three_point_arc(const cad::core::Point2D& q, cad::core::Document& doc);
    // Takes centre and radius as arguments, so a computed centre can be passed without being
    // stored in center_.
    CommandResult add_arc(const cad::core::Point2D& center, double radius, double start_angle,
                          double end_angle, cad::core::Document& doc);

    std::optional<cad::core::Point2D> start_;
    std::optional<cad::core::Point2D> end_;
    std::optional<cad::core::Point2D> center_;
    std::optional<cad::core::Point2D> cursor_;
    int step_ = 0;
    Mode mode_ = Mode::StartEnd;
    std::optional<cad::core::EntityId> created_;
};

// Both diameters or radii are optionals, which keeps an inner value of 0 distinct from one not
// given yet.
class DonutCommand final : public StatusCommand {
public:
    std::string name() const override { return "DONUT"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override;
    CommandResult on_number(double value, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    // last_ holds a single id, so this can name one ring at most, whatever placed_ has counted.
    std::optional<cad::core::EntityId> created_id() const override { return last_; }

private:
    CommandResult place(const cad::core::Point2D& center, cad::core::Document& doc);
    CommandResult finish();

    std::optional<double> inner_;
    std::optional<double> outer_;
    std::optional<cad::core::Point2D> cursor_;
    unsigned placed_ = 0;
    std::optional<cad::core::EntityId> last_;
    int step_ = 0;
};

class EllipseCommand final : public StatusCommand {
public:
    std::string name() const override { return "ELLIPSE"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_number(double value, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    // Receives just the second radius; the centre and the end of the major axis are kept in
    // members.
    CommandResult add_ellipse(double other_radius, cad::core::Document& doc);

    std::optional<cad::core::Point2D> center_;
    std::optional<cad::core::Point2D> major_end_;
    std::optional<cad::core::Point2D> cursor_;
    int step_ = 0;
    std::optional<cad::core::EntityId> created_;
};

}  // namespace cad::cmd
