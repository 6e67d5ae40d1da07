// 3DFACE and 3DMESH: a three- or four-cornered face, and an M × N grid of vertices, both at the
// current elevation.
#include <cmath>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/current_properties.h"
#include "cad/cmd/steps.h"
#include "cad/core/document.h"
#include "cad/core/entity.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

// Builds a face or a vertex grid from a series of answers and adds it to the document. In both
// commands step() works out the current question from what has been collected so far, and that
// step's handler stores the answer; the last one triggers the build. Clicks are 2D, so each point
// gets its height here as it is taken: the ELEVATION value at that moment, or 0 when none is set.
// A right click is handled apart from the steps, and either completes, cancels or is refused
// depending on the progress.
Point3D at_elevation(const Document& doc, const Point2D& p) {
    return {p.x, p.y, doc.sys_vars->get_sysvar_real("ELEVATION").value_or(0.0)};
}

// One step per corner; a right click at the fourth makes a three-cornered face.
class FaceCommand final : public StepCommand<FaceCommand> {
public:
    using S = cad::cmd::Step<FaceCommand>;
    static const S kCorners[4];

    std::string name() const override { return "3DFACE"; }
    std::optional<EntityId> created_id() const override { return created_; }

private:
    // corner_count_ is both the number of corners held and the index of the next prompt; at 4
    // there is nothing left to ask.
    const S* step() const override {
        return corner_count_ < 4 ? &kCorners[corner_count_] : nullptr;
    }

    CommandResult on_pointer(const CommandInput& input, Document& doc) override {
        if (input.kind != CommandInput::Kind::RightClick) return CommandResult::unhandled();
        // Three corners already make a face, so only here does the right click build; with fewer
        // it cancels.
        if (corner_count_ == 3) return make_face(doc);
        status_ = CommandStatus::Cancelled;
        return CommandResult::cancelled();
    }

    CommandResult take_corner(const StepAnswer& a, Document& doc) {
        // The corner goes into the slot named by the count before the count rises below, so slots
        // fill from 0 without gaps.
        corners_[corner_count_] = at_elevation(doc, a.point);
        if (corner_count_ == 0) status_ = CommandStatus::Running;
        if (++corner_count_ < 4) return CommandResult::continued();
        return make_face(doc);
    }

    CommandResult make_face(Document& doc) {
        // The corners are optionals dereferenced below, so the first three must be filled; an
        // empty fourth is allowed and selects the triangle.
        if (!corners_[0]) return CommandResult::error(msg(MsgId::kFaceMissingFirst));
        if (!corners_[1]) return CommandResult::error(msg(MsgId::kFaceMissingSecond));
        if (!corners_[2]) return CommandResult::error(msg(MsgId::kFaceMissingThird));
        SolidEntity face = corners_[3]
                               ? new_solid(*corners_[0], *corners_[1], *corners_[2], *corners_[3])
                               : new_solid_triangle(*corners_[0], *corners_[1], *corners_[2]);
        // Faces share SolidEntity with SOLID's fills; this flag is what marks the entity as a
        // 3DFACE.
        face.is_3dface = true;
        const EntityId id = add_with_current_properties(doc, std::move(face));
        created_ = id;
        // A triangle arrives here with the count at 3; raising it to 4 makes step() return null,
        // so no fourth corner is asked for.
        corner_count_ = 4;
        status_ = CommandStatus::Completed;
        return CommandResult::created(id);
    }

    std::optional<Point3D> corners_[4];
    int corner_count_ = 0;
    std::optional<EntityId> created_;
};

const FaceCommand::S FaceCommand::kCorners[4] = {
    {MsgId::kFaceFirstPointPrompt, Takes::Point, &FaceCommand::take_corner},
    {MsgId::kFaceSecondPointPrompt, Takes::Point, &FaceCommand::take_corner},
    {MsgId::kFaceThirdPointPrompt, Takes::Point, &FaceCommand::take_corner},
    {MsgId::kFaceFourthPointPrompt, Takes::Point, &FaceCommand::take_corner},
};

// The two sizes, then one step per vertex until the grid is full; a right click among the
// vertices ends it when it is full and says how many are missing otherwise.
class MeshCommand final : public StepCommand<MeshCommand> {
public:
    using S = cad::cmd::Step<MeshCommand>;
    static const S kMSize, kNSize, kVertex;

    std::string name() const override { return "3DMESH"; }
    std::optional<EntityId> created_id() const override { return created_; }

private:
    const S* step() const override {
        // Tested first because the sizes and vertices stay filled after the build, and the tests
        // below would go on asking for a vertex.
        if (created_) return nullptr;
        if (m_ == 0) return &kMSize;
        return n_ == 0 ? &kNSize : &kVertex;
    }

    Message prompt_words(const S& s) const override {
        // Steps are told apart by address. The number shown is that of the vertex about to be
        // picked: with 5 of a 3 × 4 grid given, it says 6 of 12.
        if (&s == &kVertex) return msg(s.prompt, vertices_.size() + 1, m_ * n_);
        return msg(s.prompt);
    }

    CommandResult on_pointer(const CommandInput& input, Document& doc) override {
        if (input.kind != CommandInput::Kind::RightClick) return CommandResult::unhandled();
        if (step() != &kVertex) {
            status_ = CommandStatus::Cancelled;
            return CommandResult::cancelled();
        }
        // The refusal leaves the vertices as they are, so picking can go on from the same place.
        if (vertices_.size() < m_ * n_)
            return CommandResult::error(msg(MsgId::kMeshNeedsVertices, m_ * n_, vertices_.size()));
        return make_mesh(doc);
    }

    // A size is a whole number from 2 to 200; a fraction is cut off.
    CommandResult take_size(const StepAnswer& a, Document&) {
        // Both size steps share this handler; an M still at 0 means this answer is M, the same
        // test step() uses.
        const bool first = m_ == 0;
        const double whole = std::trunc(a.number);
        // Checked after the cut, so 2.9 passes as 2 and 200.7 as 200, while 1.9 becomes 1 and is
        // refused. Written as a negation so that NaN fails too.
        if (!(whole >= 2 && whole <= 200))
            return CommandResult::error(
                msg(first ? MsgId::kMeshMOutOfRange : MsgId::kMeshNOutOfRange));
        (first ? m_ : n_) = static_cast<Count>(whole);
        return CommandResult::continued();
    }

    CommandResult take_vertex(const StepAnswer& a, Document& doc) {
        vertices_.push_back(at_elevation(doc, a.point));
        // The vertex that fills the grid builds the mesh at once, without waiting for a right
        // click.
        if (vertices_.size() < m_ * n_) return CommandResult::continued();
        return make_mesh(doc);
    }

    CommandResult make_mesh(Document& doc) {
        const EntityId id =
            add_with_current_properties(doc, new_polymesh(m_, n_, vertices_, false, false));
        created_ = id;
        status_ = CommandStatus::Completed;
        return CommandResult::created(id);
    }

    // 0 means not yet answered; it cannot be mistaken for a size, since take_size accepts nothing
    // below 2.
    Count m_ = 0, n_ = 0;
    std::vector<Point3D> vertices_;
    std::optional<EntityId> created_;
};

const MeshCommand::S MeshCommand::kMSize{MsgId::kMeshMSizePrompt, Takes::Number,
                                         &MeshCommand::take_size};
const MeshCommand::S MeshCommand::kNSize{MsgId::kMeshNSizePrompt, Takes::Number,
                                         &MeshCommand::take_size};
const MeshCommand::S MeshCommand::kVertex{MsgId::kMeshVertexPrompt, Takes::Point,
                                          &MeshCommand::take_vertex};

}  // namespace

std::unique_ptr<Command> make_3dface() { return std::make_unique<FaceCommand>(); }
std::unique_ptr<Command> make_3dmesh() { return std::make_unique<MeshCommand>(); }

}  // namespace cad::cmd
