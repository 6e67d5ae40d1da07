// Helpers of the reader tests: DXF text from (code, value) lists, and one entity read through
// the reader table as the entity pass reads it.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "cad/core/entity.h"
#include "reader_entities.h"

namespace cad::dxf::testing {

using Pairs = std::initializer_list<std::pair<int, std::string>>;

inline std::string dxf_text(Pairs pairs) {
    std::string out;
    for (const auto& [code, value] : pairs) out += std::to_string(code) + "\n" + value + "\n";
    return out;
}

// Reads the first record of the text with the reader of its name; `rest` receives the name of
// the record the reader stopped at.
inline std::optional<core::Entity> read_one(const std::string& text, std::string* rest = nullptr,
                                            const detail::LayerNames* layers = nullptr) {
    RecordReader records(text);
    PairList head, scratch;
    if (!records.next(head)) return std::nullopt;
    Record record(head);
    const detail::EntityReaderRow* row = detail::find_entity_reader(record.name());
    if (!row) return std::nullopt;
    static const detail::LayerNames no_layers(core::LayerId{});
    detail::EntityInput in{record, records, scratch, layers ? layers : &no_layers};
    auto e = row->read(in);
    if (e) detail::apply_common_properties(*e, record, layers ? *layers : no_layers);
    if (rest) *rest = std::string(records.peek_name());
    return e;
}

template <typename T>
T read_as(const std::string& text) {
    auto e = read_one(text);
    if (!e || !entity_is<T>(*e)) {
        ADD_FAILURE() << "not read as the expected kind:\n" << text;
        return T{};
    }
    return entity_get<T>(*e);
}

}  // namespace cad::dxf::testing
