// The engine's display-list methods and the delta bookkeeping: the set of ids changed since the
// last delta, and the full-resync mark for changes no id set can describe.
#include <algorithm>
#include <tuple>

#include "cad/render/display_list.h"
#include "cad/wasm/cad_engine.h"

namespace cad::wasm {

namespace {

// Room for a list a little longer than the last one.
std::size_t with_margin(std::size_t n) { return n + n / 8; }

}  // namespace

std::string DisplayService::display_list() const {
    std::string out = render::display_list_json(doc(), with_margin(list_json_size_));
    list_json_size_ = out.size();
    return out;
}

render::BinaryDisplayList DisplayService::display_list_binary() const {
    auto list = render::display_list_binary(doc(), with_margin(binary_json_size_));
    binary_json_size_ = list.json.size();
    return list;
}

render::BinaryDisplayList DisplayService::display_list_binary_fast() const {
    auto list = render::display_list_binary_fast(doc(), with_margin(binary_json_size_));
    binary_json_size_ = list.json.size();
    return list;
}

const render::BinaryDisplayList& DisplayService::display_list_blocks() const {
    // The old list goes first, so that the new one may take its memory.
    kept_blocks_ = {};
    kept_blocks_ = display_list_binary_fast();
    return kept_blocks_;
}

std::string DisplayService::display_list_delta(std::uint64_t since) {
    const std::uint64_t version = engine_.history().data_version_;
    if (engine_.history().changed_entity_ids_.size() > HistoryService::kMaxDeltaIds ||
        since > version || engine_.history().full_resync_pending_) {
        engine_.history().changed_entity_ids_.clear();
        engine_.history().placed_entity_ids_.clear();
        engine_.history().full_resync_pending_ = false;
        return render::full_resync_json(version);
    }
    if (since == version) return render::empty_delta_json(since);
    // The page appends new records in the order given here, so they come in the order they
    // were made (their handles), which is the order the drawing appended them in; the id's text
    // tells apart records without a handle (those removed), so one change gives one reply.
    std::vector<std::tuple<core::EntityHandle, std::string, core::EntityId>> keyed;
    keyed.reserve(engine_.history().changed_entity_ids_.size());
    for (const core::EntityId& id : engine_.history().changed_entity_ids_)
        keyed.emplace_back(doc().entities.handle_of(id), id.to_string(), id);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    std::vector<core::EntityId> ids;
    ids.reserve(keyed.size());
    for (auto& k : keyed) ids.push_back(std::get<2>(k));
    engine_.history().changed_entity_ids_.clear();
    std::vector<std::pair<core::EntityId, bool>> placed(
        engine_.history().placed_entity_ids_.begin(), engine_.history().placed_entity_ids_.end());
    engine_.history().placed_entity_ids_.clear();
    return render::display_delta_json(doc(), ids, version, placed);
}

}  // namespace cad::wasm
