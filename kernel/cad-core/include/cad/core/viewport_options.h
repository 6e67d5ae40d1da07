// The viewport options behind the VPORT command: set a paper-space viewport's scale, lock it,
// report on it, and report on all viewports.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cad/core/document.h"

namespace cad::core {

struct VportOption {
    enum class Kind { SetScale, Lock, Query, List };
    Kind kind = Kind::Query;
    EntityId viewport;       // all but List
    std::string scale_text;  // SetScale
    bool lock = false;       // Lock
};

struct VportScaleSet {
    EntityId viewport;
    std::string scale_text;
    double factor = 1.0;
};

struct VportLockSet {
    EntityId viewport;
    bool locked = false;
};

struct VportQuery {
    EntityId viewport;
    std::string scale_text;
    double factor = 1.0;
    std::size_t frozen_layers = 0;
    bool locked = false;
    bool on = true;
};

struct VportListRow {
    EntityId viewport;
    double factor = 1.0;
    std::optional<std::string> standard_scale;
    std::string scale_text;
    bool locked = false;
};

struct VportList {
    std::vector<VportListRow> rows;  // in drawing order
    std::size_t locked_count = 0;
    std::optional<double> common_factor;  // when every factor agrees with the first
};

using VportOutcome = std::variant<VportScaleSet, VportLockSet, VportQuery, VportList>;

// Carries out one option; the failure is the text shown to the user ("Invalid viewport", the
// lock message, or the scale parser's message). Nothing changes on failure.
std::variant<VportOutcome, std::string> run_vport_option(Document& doc, const VportOption& option);

// The message line of an outcome, as the VPORT command prints it.
std::string format_vport_outcome(const VportOutcome& outcome);

}  // namespace cad::core
