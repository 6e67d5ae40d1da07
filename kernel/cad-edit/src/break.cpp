// Break: the pieces of a curve cut at one point or with the stretch between two points taken
// out, and putting them in the curve's place.
#include <cmath>

#include "cad/core/entity_erase.h"
#include "cad/core/transaction.h"
#include "cad/edit/curve_edit.h"
#include "edit_common.h"

namespace cad::edit {

using namespace cad::core;
using BK = BreakError::Kind;

namespace {

// The parameter of a point lying on the curve: within 1e-6 by the straight-segment test
// (|P - A| + |P - B| - |B - A|) on straight pieces, radially on arcs, by distance on ellipses;
// within 1.0 of a spline, whose picks are rarely exact.
std::optional<double> param_on(const geom::Curve& cv, Point2D p) {
    const double t = cv.nearest_param(p);
    const geom::Piece& piece = cv.piece_at(t);
    switch (piece.kind) {
        case geom::Piece::Kind::Line: {
            if (std::isfinite(piece.t0) && std::isfinite(piece.t1)) {
                const Point2D a = piece.point(piece.t0), b = piece.point(piece.t1);
                if (geom::dist(p, a) + geom::dist(p, b) - geom::dist(a, b) < 1e-6) return t;
                return std::nullopt;
            }
            return geom::dist(p, piece.point(t)) < 1e-6 ? std::optional<double>(t) : std::nullopt;
        }
        case geom::Piece::Kind::Arc:
            if (std::fabs(geom::dist(p, piece.c) - piece.r) <= 1e-6 &&
                piece.arc_param(std::atan2(p.y - piece.c.y, p.x - piece.c.x))) {
                return t;
            }
            return std::nullopt;
        case geom::Piece::Kind::Ellipse:
            return geom::dist(p, piece.point(t)) <= 1e-6 ? std::optional<double>(t) : std::nullopt;
        case geom::Piece::Kind::Spline:
            return geom::dist(p, piece.point(t)) <= 1.0 ? std::optional<double>(t) : std::nullopt;
    }
    return std::nullopt;
}

// Whole ellipses and circles: round curves without a seam of their own.
bool seamless(const Entity& e) { return entity_is<Circle>(e) || entity_is<Ellipse>(e); }

std::vector<Entity> parts(const geom::Curve& cv,
                          std::initializer_list<std::pair<double, double>> ranges) {
    std::vector<Entity> out;
    for (const auto& [a, b] : ranges) {
        if (auto p = cv.part(a, b)) out.push_back(std::move(*p));
    }
    return out;
}

struct Target {
    const Entity* entity = nullptr;
    std::optional<geom::Curve> curve;
};

std::variant<Target, BreakError> target_of(const Document& doc, const EntityId& id) {
    const Entity* e = get_entity(doc, id);
    if (!e) return BreakError{BK::EntityNotFound, {}};
    Target t{e, geom::Curve::of(*e)};
    if (!t.curve) return BreakError{BK::UnsupportedEntityType, detail::kind_error_name(*e)};
    return t;
}

}  // namespace

BreakPieces break_entity_at(const Document& doc, const EntityId& id, Point2D point) {
    auto got = target_of(doc, id);
    if (auto* err = std::get_if<BreakError>(&got)) return *err;
    const Target& t = std::get<Target>(got);
    const geom::Curve& cv = *t.curve;
    if (entity_is<Circle>(*t.entity)) return BreakError{BK::UnsupportedEntityType, "CIRCLE"};
    if (cv.closed() && seamless(*t.entity)) return BreakError{BK::UnsupportedEntityType, "Ellipse"};
    const auto at = param_on(cv, point);
    if (!at) return BreakError{BK::PointNotOnEntity, {}};
    if (cv.closed()) return parts(cv, {{*at, *at + (cv.hi() - cv.lo())}});
    return parts(cv, {{cv.lo(), *at}, {*at, cv.hi()}});
}

BreakPieces break_entity_between(const Document& doc, const EntityId& id, Point2D first,
                                 Point2D second) {
    auto got = target_of(doc, id);
    if (auto* err = std::get_if<BreakError>(&got)) return *err;
    const geom::Curve& cv = *std::get<Target>(got).curve;
    const auto a = param_on(cv, first);
    const auto b = param_on(cv, second);
    if (!a || !b) return BreakError{BK::PointNotOnEntity, {}};
    if (cv.closed()) {
        if (geom::dist(cv.point(*a), cv.point(*b)) < 1e-9)
            return BreakError{BK::InvalidBreakPoints, {}};
        // The stretch from the first point on to the second is taken out.
        const double period = cv.hi() - cv.lo();
        return parts(cv, {{*b, *a > *b ? *a : *a + period}});
    }
    const double lo = std::min(*a, *b), hi = std::max(*a, *b);
    return parts(cv, {{cv.lo(), lo}, {hi, cv.hi()}});
}

std::variant<std::vector<EntityId>, BreakError> apply_break(Document& doc, const EntityId& id,
                                                            Point2D first,
                                                            std::optional<Point2D> second) {
    begin_transaction(doc);
    BreakPieces pieces =
        second ? break_entity_between(doc, id, first, *second) : break_entity_at(doc, id, first);
    if (auto* err = std::get_if<BreakError>(&pieces)) {
        rollback_transaction(doc);
        return *err;
    }
    if (!get_entity(std::as_const(doc), id)) {
        rollback_transaction(doc);
        return BreakError{BK::EntityNotFound, {}};
    }
    auto ids =
        detail::replace_keeping_first(doc, id, std::move(std::get<std::vector<Entity>>(pieces)));
    if (commit_transaction(doc)) return BreakError{BK::TransactionFailed, {}};
    return ids;
}

}  // namespace cad::edit
