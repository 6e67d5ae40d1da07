// LISP programs run on the active drawing, with a program waiting for the user's input.
#pragma once

#include "cad/wasm/engine_service.h"

namespace cad::wasm {

class LispService : public EngineService {
public:
    using EngineService::EngineService;

    // Evaluates typed LISP text; answers {"created","ids","status"}, {"message","status"} or,
    // when the program asks the user for input, {"input","prompt","status":"input"}.
    std::string run_lisp(const std::string& text);
    // The answer to a waiting program's request: the typed line, or a click's point as "x,y".
    std::string lisp_answer(const std::string& text);
    // Escape while a program waits: the program ends with its error and changes nothing.
    std::string lisp_cancel();
    bool lisp_waiting() const;

private:
    // The program run keeps its changes as one undo step.
    friend class EngineLispHost;

    // A LISP program's changes as one undo step: the steps above `base` merged into one.
    void merge_undo_steps(std::size_t base);
    // Takes back and forgets the steps above `base`.
    void drop_undo_steps(std::size_t base);
};

}  // namespace cad::wasm
