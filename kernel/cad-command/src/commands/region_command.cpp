// REGION: each click inside a closed polyline adds a region of it, with the closed polylines
// inside it as holes; the command runs until it is cancelled.
#include <cmath>
#include <memory>

#include "cad/cmd/command.h"
#include "cad/cmd/current_properties.h"
#include "cad/cmd/region_search.h"
#include "cad/core/entity_store.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

using Loop = std::vector<Point2D>;

// Even-odd rule with a ray towards +x: an edge counts when exactly one end lies above y and
// the crossing lies right of x.
bool contains(const Loop& poly, double x, double y) {
    bool inside = false;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const Point2D& a = poly[i];
        const Point2D& b = poly[j];
        if ((a.y > y) != (b.y > y)) {
            const double cross_x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y);
            if (cross_x > x) inside = !inside;
        }
    }
    return inside;
}

double area(const Loop& poly) {
    double twice = 0.0;
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
        twice += poly[j].x * poly[i].y - poly[i].x * poly[j].y;
    return std::abs(twice) / 2.0;
}

double side(Point2D a, Point2D b, Point2D p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// Each segment's ends lie strictly on opposite sides of the other's line; touching or collinear
// segments do not cross.
bool cross_properly(Point2D a, Point2D b, Point2D c, Point2D d) {
    const double s1 = side(a, b, c), s2 = side(a, b, d);
    const double s3 = side(c, d, a), s4 = side(c, d, b);
    return ((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0)) && ((s3 > 0 && s4 < 0) || (s3 < 0 && s4 > 0));
}

bool edges_cross(const Loop& p, const Loop& q) {
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        for (std::size_t k = 0, l = q.size() - 1; k < q.size(); l = k++) {
            if (cross_properly(p[j], p[i], q[l], q[k])) return true;
        }
    }
    return false;
}

std::vector<Point3D> loop_points(const Loop& loop) {
    std::vector<Point3D> out;
    out.reserve(loop.size());
    for (const Point2D& p : loop) out.push_back({p.x, p.y, 0.0});
    return out;
}

class RegionCommand final : public Command {
public:
    std::string name() const override { return "REGION"; }
    // Adds a region per click and never ends by itself: the engine drops it on cancel.
    CommandStatus status() const override { return CommandStatus::Active; }
    void cancel() override {}

    std::optional<CommandPrompt> prompt() const override {
        return CommandPrompt::point(msg(MsgId::kRegionInsidePointPrompt));
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::continued();
            case CommandInput::Kind::RightClick:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                return CommandResult::cancelled();
            case CommandInput::Kind::Point:
                break;
        }
        const auto loops = find_region_at_point(doc, input.x, input.y);
        if (!loops) return CommandResult::error(msg(MsgId::kRegionNoBoundary));
        RegionEntity region = new_region(loop_points(loops->outer));
        for (const Loop& island : loops->islands) region.inner_loops.push_back(loop_points(island));
        return CommandResult::created(add_with_current_properties(doc, Entity{std::move(region)}));
    }
};

}  // namespace

std::optional<RegionLoops> find_region_at_point(const Document& doc, double x, double y) {
    std::vector<Loop> candidates;
    for (const Entity* e : collect_entities_in_order(doc)) {
        const auto* pl = entity_if<Polyline>(e);
        if (!pl || !pl->closed || pl->vertices.size() < 3) continue;
        Loop loop;
        loop.reserve(pl->vertices.size());
        for (const Point3D& v : pl->vertices) loop.push_back({v.x, v.y});
        candidates.push_back(std::move(loop));
    }
    std::optional<std::size_t> outer;
    double smallest = 0.0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!contains(candidates[i], x, y)) continue;
        const double a = area(candidates[i]);
        if (!outer || a < smallest) {
            outer = i;
            smallest = a;
        }
    }
    if (!outer) return std::nullopt;
    RegionLoops out{candidates[*outer], {}};
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (i == *outer) continue;
        const Loop& c = candidates[i];
        bool inside = true;
        for (const Point2D& p : c) inside = inside && contains(out.outer, p.x, p.y);
        if (inside && !edges_cross(c, out.outer)) out.islands.push_back(c);
    }
    return out;
}

std::unique_ptr<Command> make_region() { return std::make_unique<RegionCommand>(); }

}  // namespace cad::cmd
