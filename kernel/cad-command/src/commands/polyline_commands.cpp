// POLYLINE, RECTANGLE, POLYGON and SPLINE: the drawing commands that make polylines and splines,
// from clicked points, two corners, a centre and a radius, or control points.
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "commands/draw_support.h"

namespace cad::cmd {

using cad::core::Point2D;
using cad::core::Point3D;

namespace {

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

}  // namespace

namespace {

constexpr double kTwoPi = 6.283185307179586;

std::vector<Point3D> flat_all(const std::vector<Point2D>& points) {
    std::vector<Point3D> out;
    out.reserve(points.size());
    for (const auto& p : points) out.push_back(flat(p));
    return out;
}

std::vector<Point2D> rectangle(const Point2D& c, const Point2D& p) {
    return {{c.x, c.y}, {p.x, c.y}, {p.x, p.y}, {c.x, p.y}};
}

std::vector<Point2D> polygon(const Point2D& c, double r, std::uint32_t n, double start) {
    std::vector<Point2D> out;
    out.reserve(n);
    for (std::uint32_t k = 0; k < n; ++k) {
        const double a = start + kTwoPi * k / n;
        out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
    }
    return out;
}

// Past this count a polygon is indistinguishable from its circle, and every preview frame
// would build the whole vertex list: larger counts are refused before anything is allocated.
constexpr std::uint32_t kMaxSides = 1024;

enum class SideCount { Ok, TooFew, TooMany };

// All ASCII digits of the text, in order, as a side count between 3 and kMaxSides.
SideCount side_count(std::string_view text, std::uint32_t& out) {
    std::uint64_t n = 0;
    bool any = false;
    for (char c : text) {
        if (c < '0' || c > '9') continue;
        any = true;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        if (n > kMaxSides) return SideCount::TooMany;
    }
    if (!any || n < 3) return SideCount::TooFew;
    out = static_cast<std::uint32_t>(n);
    return SideCount::Ok;
}

}  // namespace

// ---- POLYLINE and SPLINE ----

CommandResult PointChainCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Point: {
            const Point2D p = input.where();
            // The second click of a double click lands on the last point: it finishes.
            if (!points_.empty() && distance(points_.back(), p) < kCoincident) return finish(doc);
            points_.push_back(p);
            status_ = CommandStatus::Running;
            return CommandResult::continued();
        }
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            return points_.empty() ? CommandResult::unhandled() : CommandResult::continued();
        case CommandInput::Kind::RightClick:
            if (points_.size() >= points_for_right_click()) return finish(doc);
            return right_click_without_points();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
    }
    return CommandResult::unhandled();
}

std::optional<CommandPrompt> PolylineCommand::prompt() const {
    if (is_finished(status_)) return std::nullopt;
    if (points_.empty()) return CommandPrompt::point("指定起点");
    return CommandPrompt::point(fmt::format("指定下一个顶点（已 {} 个点，双击完成）", points_.size()));
}

CommandResult PolylineCommand::finish(cad::core::Document& doc) {
    if (points_.size() < 2) return CommandResult::error("至少需要两个顶点");
    auto id = add_with_current_properties(doc, cad::core::new_polyline(flat_all(points_), false));
    created_ = id;
    status_ = CommandStatus::Completed;
    return CommandResult::created(id);
}

CommandResult PolylineCommand::right_click_without_points() {
    return CommandResult::error("至少需要两个顶点");
}

std::optional<CommandPreview> PolylineCommand::preview() const {
    if (!cursor_ || points_.empty() || is_finished(status_)) return std::nullopt;
    std::vector<Point2D> points = points_;
    points.push_back(*cursor_);
    return CommandPreview{std::move(points), false, PreviewType::Polyline};
}

std::optional<CommandPrompt> SplineCommand::prompt() const {
    if (is_finished(status_)) return std::nullopt;
    if (points_.empty()) return CommandPrompt::point(fmt::format("指定起点（{} 阶样条）", degree_));
    return CommandPrompt::point(fmt::format("指定下一个控制点（已 {} 个点，至少 {} 个，双击完成）",
                                            points_.size(), degree_ + 1));
}

CommandResult SplineCommand::finish(cad::core::Document& doc) {
    if (points_.size() < degree_ + 1) {
        return CommandResult::error(
            fmt::format("至少需要 {} 个控制点（{} 阶样条）", degree_ + 1, degree_));
    }
    auto id = add_with_current_properties(doc, cad::core::new_spline(flat_all(points_), degree_));
    created_ = id;
    status_ = CommandStatus::Completed;
    return CommandResult::created(id);
}

CommandResult SplineCommand::right_click_without_points() {
    return CommandResult::error("至少需要一个控制点");
}

std::optional<CommandPreview> SplineCommand::preview() const {
    if (!cursor_ || points_.empty() || is_finished(status_)) return std::nullopt;
    std::vector<Point2D> points = points_;
    points.push_back(*cursor_);
    return CommandPreview{std::move(points), false, PreviewType::Spline};
}

// ---- RECTANGLE ----

std::optional<CommandPrompt> RectangleCommand::prompt() const {
    if (status_ == CommandStatus::Active) return CommandPrompt::point("指定第一个角点");
    if (status_ == CommandStatus::Running) return CommandPrompt::point("指定对角点");
    return std::nullopt;
}

CommandResult RectangleCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Point: {
            const Point2D p = input.where();
            if (!corner_) {
                corner_ = p;
                status_ = CommandStatus::Running;
                return CommandResult::continued();
            }
            if (distance(*corner_, p) < kCoincident) {
                return CommandResult::error("对角点不能与第一个角点重合");
            }
            auto id = add_with_current_properties(
                doc, cad::core::new_polyline(flat_all(rectangle(*corner_, p)), true));
            created_ = id;
            status_ = CommandStatus::Completed;
            return CommandResult::created(id);
        }
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            return corner_ ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::RightClick:
            return CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
    }
    return CommandResult::unhandled();
}

std::optional<CommandPreview> RectangleCommand::preview() const {
    if (!corner_ || !cursor_ || status_ != CommandStatus::Running) return std::nullopt;
    return CommandPreview{rectangle(*corner_, *cursor_), true, PreviewType::Rectangle};
}

// ---- POLYGON ----

std::optional<CommandPrompt> PolygonCommand::prompt() const {
    if (status_ == CommandStatus::Active) {
        return CommandPrompt::point(fmt::format("指定中心点（{} 边形）", sides_));
    }
    if (status_ == CommandStatus::Running) {
        CommandPrompt p = CommandPrompt::point("指定半径或键入数值 [边数(S)/外切(I)]");
        p.expects_value = true;
        return p;
    }
    return std::nullopt;
}

CommandResult PolygonCommand::add_polygon(double radius, double start_angle,
                                          cad::core::Document& doc) {
    auto id = add_with_current_properties(
        doc, cad::core::new_polyline(flat_all(polygon(*center_, radius, sides_, start_angle)), true));
    created_ = id;
    status_ = CommandStatus::Completed;
    return CommandResult::created(id);
}

CommandResult PolygonCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Point: {
            const Point2D p = input.where();
            if (!center_) {
                center_ = p;
                status_ = CommandStatus::Running;
                return CommandResult::continued();
            }
            const double r = distance(*center_, p);
            if (r < kCoincident) return CommandResult::error("半径不能为零");
            return add_polygon(r, 0.0, doc);
        }
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            return center_ ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::RightClick:
            return CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
    }
    return CommandResult::unhandled();
}

CommandResult PolygonCommand::on_number(double value, cad::core::Document& doc) {
    if (!center_) return CommandResult::error("请先指定中心点");
    if (value <= 0.0) return CommandResult::error("半径必须为正数");
    const double start = cursor_ ? angle_to(*center_, *cursor_) : 0.0;
    return add_polygon(value, start, doc);
}

CommandResult PolygonCommand::on_text(std::string_view raw, cad::core::Document&) {
    std::string_view text = trim(raw);
    if (text.empty() || (text.front() != 's' && text.front() != 'S')) return CommandResult::unhandled();
    while (!text.empty() && (text.front() == 's' || text.front() == 'S')) text.remove_prefix(1);
    switch (side_count(trim(text), sides_)) {
        case SideCount::Ok: return CommandResult::continued();
        case SideCount::TooFew: return CommandResult::error("边数必须 ≥ 3");
        case SideCount::TooMany: return CommandResult::error(fmt::format("边数不能超过 {}", kMaxSides));
    }
    return CommandResult::unhandled();
}

bool PolygonCommand::apply_arguments(std::string_view text) {
    return side_count(text, sides_) == SideCount::Ok;
}

std::optional<CommandPreview> PolygonCommand::preview() const {
    if (!center_ || !cursor_ || status_ != CommandStatus::Running) return std::nullopt;
    return CommandPreview{polygon(*center_, distance(*center_, *cursor_), sides_, 0.0), true,
                          PreviewType::Polygon};
}

std::unique_ptr<Command> make_polyline() { return std::make_unique<PolylineCommand>(); }
std::unique_ptr<Command> make_rectangle() { return std::make_unique<RectangleCommand>(); }
std::unique_ptr<Command> make_polygon() { return std::make_unique<PolygonCommand>(); }
std::unique_ptr<Command> make_spline() { return std::make_unique<SplineCommand>(); }

}  // namespace cad::cmd
