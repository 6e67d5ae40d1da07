// The engine's display-list methods and the delta bookkeeping: the set of ids changed since the
// last delta, and the full-resync mark for changes no id set can describe.
#include <algorithm>

#include "cad/render/display_list.h"
#include "cad/wasm/cad_engine.h"

namespace cad::wasm {

namespace {

constexpr std::size_t kMaxDeltaIds = 2000;

}  // namespace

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
    if (engine_.history().changed_entity_ids_.size() > kMaxDeltaIds || since > version ||
        engine_.history().full_resync_pending_) {
        engine_.history().changed_entity_ids_.clear();
        engine_.history().full_resync_pending_ = false;
        return render::full_resync_json(version);
    }
    if (since == version) return render::empty_delta_json(since);
    std::vector<std::pair<std::string, core::EntityId>> keyed;
    keyed.reserve(engine_.history().changed_entity_ids_.size());
    for (const core::EntityId& id : engine_.history().changed_entity_ids_)
        keyed.emplace_back(id.to_string(), id);
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<core::EntityId> ids;
    ids.reserve(keyed.size());
    for (auto& k : keyed) ids.push_back(k.second);
    engine_.history().changed_entity_ids_.clear();
    return render::display_delta_json(doc(), ids, version);
}

}  // namespace cad::wasm
