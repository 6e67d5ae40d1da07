// The check every edit's new record passes before the store takes it: every number finite,
// sizes in their ranges, colours and weights that exist, a layer the drawing holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cad/core/document.h"

namespace cad::core {

// A value no drawing may hold: the field's path in the record ("start.x", "vertices[1].x") and
// what is wrong with it.
struct EntityValueFault {
    enum class Reason : std::uint8_t {
        NotFinite,
        NotPositive,
        Negative,
        RatioOutOfRange,
        Zero,
        ColourIndexOutOfRange,
        LineWeightOutOfRange,
        UnknownLinetype,
        NotInDrawing,
    };
    std::string field;
    Reason reason = Reason::NotFinite;

    // "<field>: <what is wrong>" in the library's own English words.
    std::string text() const;
    bool operator==(const EntityValueFault&) const = default;
};

// The first value of the record that no drawing may hold; nothing when every value is sound.
// With the record as stored before the edit, faults it already had (a file may hold them) are
// not the edit's and pass.
std::optional<EntityValueFault> entity_value_fault(const Document& doc, const Entity& entity,
                                                   const Entity* before = nullptr);

// The same as a text ("radius: must be greater than 0", "start.x: not a finite number",
// "layer: not in the drawing").
std::optional<std::string> entity_value_error(const Document& doc, const Entity& entity,
                                              const Entity* before = nullptr);

}  // namespace cad::core
