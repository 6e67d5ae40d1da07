// What the display-list builders look up in the drawing besides the entity itself: layers by id,
// block definitions, text and dimension styles, dynamic-block visibility and the set of block
// members. Built once per call, so that per-entity look-ups are hash look-ups.
#pragma once

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/reference_extents.h"
#include "cad/render/aci_palette.h"

namespace cad::render {

class DrawingContext {
public:
    explicit DrawingContext(const core::Document& doc);

    const core::Document& doc() const { return doc_; }

    // Neighbouring entities mostly share a layer, so the last answer is compared first, as two
    // machine words rather than through a byte comparison call.
    const core::Layer* layer(const core::LayerId& id) const {
        if (has_last_layer_ && same_id(id, last_layer_id_)) return last_layer_;
        return find_layer(id);
    }
    std::string_view layer_name(const core::LayerId& id) const;
    // On and not frozen; a layer id with no record counts as shown.
    bool layer_shown(const core::LayerId& id) const;
    // Left out of the display lists: its own visible flag is clear, or its layer is off or frozen.
    bool is_hidden(const core::Entity& entity) const;

    const core::BlockDefinition* block(std::string_view name) const;
    const core::TextStyle* text_style(std::string_view name) const;
    const core::DimStyle* dim_style(std::string_view name) const;
    // The positions in the block's member list that its visibility state shows, or none when the
    // block has no visibility parameter (then every member shows).
    const std::vector<std::uint32_t>* visible_positions(std::string_view block_name) const;
    std::optional<core::EntityHandle> handle(const core::EntityId& id) const;

    // Ids listed by any block definition: drawn only through the inserts that show them.
    const std::unordered_set<core::EntityId, core::UuidHash>& block_members() const;

    // The colour an entity is drawn in: ByLayer through its layer, ByBlock and index 0 white.
    Rgb entity_rgb(const core::EntityProperties& props) const;
    Rgb color_rgb(const core::Color& color, const core::LayerId& layer) const;
    // Millimetres, or none: the entity's own weight above 0, else its layer's weight when that is
    // 0 or more.
    std::optional<double> lineweight_mm(const core::EntityProperties& props) const;
    // MIRRTEXT stored as the integer 0.
    bool mirrtext_off() const { return mirrtext_off_; }
    // The dash pattern an entity is drawn with, in drawing units before any linetype scale:
    // dashes positive, gaps negative, dots 0. ByLayer goes through the layer's linetype,
    // ByBlock (outside a block reference) and continuous lines give an empty pattern. The
    // drawing's own definition of a name wins over the standard one.
    const std::vector<double>& linetype_pattern(const core::EntityProperties& props) const;
    const std::vector<double>& linetype_pattern(std::string_view name) const;
    // Paper-space entities show only while their layout is the current one; model-space ones
    // only in the Model layout (a paper layout shows the model through its viewports).
    bool in_shown_space(const core::EntityProperties& props) const;
    // The current layout is a paper layout.
    bool paper_current() const { return paper_current_; }

    // Block references expand into at most kExpansionBudget items and array cells per context,
    // so that deep nests of references or huge arrays draw what fits instead of exhausting
    // memory. spend_expansion() takes one unit, or answers false once none is left.
    static constexpr std::uint64_t kExpansionBudget = core::kPlacementBudget;
    bool spend_expansion() const {
        if (expansion_left_ == 0) {
            expansion_cut_ = true;
            return false;
        }
        --expansion_left_;
        return true;
    }
    std::uint64_t expansion_left() const { return expansion_left_; }
    // Takes n units at once, or none (answering false) when fewer are left.
    bool spend_expansion(std::uint64_t n) const {
        if (n > expansion_left_) return false;
        expansion_left_ -= n;
        return true;
    }
    // Some reference showed less than its whole contents for want of budget.
    bool expansion_cut() const { return expansion_cut_; }

private:
    static bool same_id(const core::LayerId& a, const core::LayerId& b) {
        std::uint64_t x[2], y[2];
        std::memcpy(x, a.bytes.data(), 16);
        std::memcpy(y, b.bytes.data(), 16);
        return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
    }
    const core::Layer* find_layer(const core::LayerId& id) const;
    const std::vector<double>& find_linetype_pattern(std::string_view name) const;

    const core::Document& doc_;
    std::unordered_map<core::LayerId, const core::Layer*, core::UuidHash> layers_;
    mutable core::LayerId last_layer_id_;
    mutable const core::Layer* last_layer_ = nullptr;
    mutable bool has_last_layer_ = false;
    mutable std::optional<std::unordered_set<core::EntityId, core::UuidHash>> members_;
    mutable std::string last_pattern_name_;
    mutable const std::vector<double>* last_pattern_ = nullptr;
    bool mirrtext_off_ = false;
    core::LayoutId current_layout_ = 0;
    bool paper_current_ = false;
    mutable std::uint64_t expansion_left_ = kExpansionBudget;
    mutable bool expansion_cut_ = false;
};

// "#" and six upper-case hexadecimal digits for the entity's colour.
std::string format_color_hex(const core::LayerTable& layers, const core::Entity& entity);

}  // namespace cad::render
