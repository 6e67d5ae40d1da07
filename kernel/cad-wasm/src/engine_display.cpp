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

std::string CadEngine::display_list() const {
    std::string out = render::display_list_json(doc_, with_margin(list_json_size_));
    list_json_size_ = out.size();
    return out;
}

render::BinaryDisplayList CadEngine::display_list_binary() const {
    auto list = render::display_list_binary(doc_, with_margin(binary_json_size_));
    binary_json_size_ = list.json.size();
    return list;
}

render::BinaryDisplayList CadEngine::display_list_binary_fast() const {
    auto list = render::display_list_binary_fast(doc_, with_margin(binary_json_size_));
    binary_json_size_ = list.json.size();
    return list;
}

std::string CadEngine::display_list_delta(std::uint64_t since) {
    const std::uint64_t version = data_version_;
    if (changed_entity_ids_.size() > kMaxDeltaIds || since > version || full_resync_pending_) {
        changed_entity_ids_.clear();
        full_resync_pending_ = false;
        return render::full_resync_json(version);
    }
    if (since == version) return render::empty_delta_json(since);
    std::vector<std::pair<std::string, core::EntityId>> keyed;
    keyed.reserve(changed_entity_ids_.size());
    for (const core::EntityId& id : changed_entity_ids_) keyed.emplace_back(id.to_string(), id);
    std::sort(keyed.begin(), keyed.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<core::EntityId> ids;
    ids.reserve(keyed.size());
    for (auto& k : keyed) ids.push_back(k.second);
    changed_entity_ids_.clear();
    return render::display_delta_json(doc_, ids, version);
}

}  // namespace cad::wasm
