// run_lisp: LISP text typed on the command line. Shape forms and the LINE, CIRCLE, ARC and POINT
// records the CAD bindings leave become entities of the drawing, each one undo step of its own.
#include "cad/core/entity.h"
#include "cad/core/entity_store.h"
#include "cad/lisp/run.h"
#include "cad/wasm/cad_engine.h"

namespace cad::wasm {

namespace {

core::Point3D point(const lisp::LispPoint& p) { return core::Point3D{p.x, p.y, p.z}; }

// The drawing as the interpreter's entry sees it: entities made with a default header.
class EngineLispHost final : public lisp::LispHost {
public:
    explicit EngineLispHost(CadEngine& engine) : engine_(engine) {}

    std::string create_entity(const lisp::LispShape& s) override {
        // Every created entity is an undo step of its own.
        const core::EntityId id = engine_.edit(
            [&](core::Document& doc) { return core::add_entity(doc, make(s)); });
        return id.to_string();
    }

    void request_full_resync() override { engine_.mark_full_resync(); }

private:
    static core::Entity make(const lisp::LispShape& s) {
        switch (s.kind) {
            case lisp::LispShape::Kind::Line:
                return core::new_line(point(s.a), point(s.b));
            case lisp::LispShape::Kind::Circle:
                return core::new_circle(point(s.a), s.radius);
            case lisp::LispShape::Kind::Arc:
                return core::new_arc(point(s.a), s.radius, s.start_angle, s.end_angle);
            case lisp::LispShape::Kind::Point:
                break;
        }
        return core::new_point(point(s.a));
    }

    CadEngine& engine_;
};

}  // namespace

std::string CadEngine::run_lisp(const std::string& text) {
    EngineLispHost host(*this);
    return lisp::run_lisp(text, host).to_json();
}

}  // namespace cad::wasm
