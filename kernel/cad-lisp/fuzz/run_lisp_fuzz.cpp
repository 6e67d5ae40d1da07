// libFuzzer entry for the LISP entry point: any text must run, fail with a LISP error or stop
// for input, never crash or run without bound, over a drawing that takes what it is given.
#include <cstddef>
#include <cstdint>
#include <string>

#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/lisp/run.h"

namespace {

class DrawingHost : public cad::lisp::LispHost {
public:
    std::string create_entity(const cad::lisp::LispShape&) override {
        return "00000000-0000-4000-8000-000000000001";
    }
    void request_full_resync() override {}
    const cad::core::Document& document() const override { return doc; }
    cad::core::EntityId add_entity(cad::core::Entity entity) override {
        return cad::core::add_entity(doc, std::move(entity));
    }
    void replace_entity(cad::core::Entity entity) override {
        const cad::core::EntityId id = cad::core::entity_id(entity);
        if (cad::core::get_entity(doc, id)) cad::core::replace_entity(doc, id, std::move(entity));
    }
    bool erase_entity(const cad::core::EntityId&) override { return false; }
    cad::core::LayerId layer_named(const std::string&) override { return {}; }
    cad::lisp::Result<std::string> command(const std::vector<std::string>&) override {
        return cad::lisp::LispError::eval("no commands here");
    }
    bool command_running() const override { return false; }
    std::optional<cad::lisp::LispVariable> get_var(const std::string&) const override { return {}; }
    void set_var(const std::string&, const std::string&) override {}
    std::vector<cad::core::EntityId> selection() const override { return {}; }
    std::optional<cad::core::EntityId> pick(double, double) const override { return {}; }
    std::vector<cad::core::EntityId> window(double, double, double, double, bool) const override {
        return {};
    }
    void begin_run() override {}
    void begin_form() override {}
    void end_form() override {}
    void rollback_run() override {}
    void end_run() override {}
    std::vector<std::string> created_ids() const override { return {}; }

    cad::core::Document doc = cad::core::new_document();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    DrawingHost host;
    cad::lisp::LispSession session;
    // The bounds are the product's, scaled to the sanitizers' pace (an evaluation runs some
    // twenty times slower under them) and to the harness's memory limit: what is checked is that
    // every bound stops a program cleanly, which smaller bounds check as well and within the
    // Makefile's per-input timeout on any machine.
    cad::lisp::LispRuntime runtime;
    runtime.limits.max_steps = 250'000;
    runtime.limits.max_values = 250'000;
    runtime.limits.max_text_bytes = 8u << 20;
    auto reply = cad::lisp::run_lisp(
        session, std::string(reinterpret_cast<const char*>(data), size), host, runtime);
    (void)reply.to_json();
    return 0;
}
