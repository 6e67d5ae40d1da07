// Per-call look-up tables over the drawing's layers, blocks and styles.
#include "cad/render/drawing_context.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>

#include "cad/core/entity_store.h"
#include "cad/core/layout.h"

namespace cad::render {

using namespace cad::core;

// The layer map holds pointers into the document's own table, not copies, so the document must
// outlive the context and its layers must stay put while the context is in use.
DrawingContext::DrawingContext(const Document& doc) : doc_(doc) {
    layers_.reserve(doc.layers.size());
    for (const auto& [name, entry] : doc.layers.entries)
        layers_.emplace(entry.record.id, &entry.record);
    // A MIRRTEXT that is missing or holds something other than an integer counts as on; only an
    // integer 0 sets the flag.
    auto mirrtext = doc.sys_vars->get_sysvar_value("MIRRTEXT");
    mirrtext_off_ = mirrtext && std::holds_alternative<std::int64_t>(*mirrtext) &&
                    std::get<std::int64_t>(*mirrtext) == 0;
    // The current layout is read once, here. A context built before a layout switch goes on
    // answering for the old layout.
    current_layout_ = doc.layouts->current_id;
    paper_current_ = !current_layout(doc.layouts).is_model;
}

// Remembers the answer together with its id, a miss included: a null last_layer_ with
// has_last_layer_ set means "looked up and absent", not "never looked up". The members change
// although the method is const.
const Layer* DrawingContext::find_layer(const LayerId& id) const {
    auto it = layers_.find(id);
    last_layer_ = it == layers_.end() ? nullptr : it->second;
    last_layer_id_ = id;
    has_last_layer_ = true;
    return last_layer_;
}

// The view points into the layer's own name, so it lasts only as long as that layer does. An
// unknown id gives an empty name.
std::string_view DrawingContext::layer_name(const LayerId& id) const {
    const Layer* l = layer(id);
    return l ? std::string_view(l->name) : std::string_view();
}

// An id with no layer behind it counts as shown, so an entity whose layer is gone is still drawn.
bool DrawingContext::layer_shown(const LayerId& id) const {
    const Layer* l = layer(id);
    return !l || (l->visible && !l->frozen);
}

// Answers for the entity's own item only. A viewport on a layer that is off is hidden here, while
// the walk over the drawing order tests its contents separately.
bool DrawingContext::is_hidden(const Entity& entity) const {
    const EntityProperties& p = entity_props(entity);
    // A viewport is a window of a paper layout: outside one (a drawing whose paper space has
    // no layout to hold it) it has nothing to show.
    if (const auto* vp = entity_if<ViewportEntity>(&entity)) {
        // Viewport 1 of a layout is the sheet's own view, not a window on it: it has no frame.
        if (p.space.kind != Space::Kind::Paper || vp->id == 1) return true;
    }
    return !p.visible || !layer_shown(p.layer) || !in_shown_space(p);
}

// Anything outside paper space shows only while the model is current. A paper entity must belong
// to the current layout itself: with one sheet current, the entities of another sheet stay out.
bool DrawingContext::in_shown_space(const EntityProperties& p) const {
    if (p.space.kind != Space::Kind::Paper) return !paper_current_;
    return p.space.layout == current_layout_;
}

namespace {

std::string upper(std::string_view s) {
    std::string out(s);
    // The cast to unsigned char is needed because std::toupper is undefined for negative values,
    // which bytes above 127 have where char is signed.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The standard patterns, in drawing units, for drawings that name a linetype without defining it.
const std::vector<double>* standard_pattern(const std::string& name) {
    // Positive lengths are dashes, negative ones gaps and zero a dot: DASHED draws 0.5, skips 0.25
    // and repeats every 0.75 units. The keys are upper case, so the name must be too. Being
    // static, the table lets callers keep pointers to its patterns.
    static const std::map<std::string, std::vector<double>> kStandard = {
        {"DASHED", {0.5, -0.25}},
        {"DOTTED", {0.0, -0.25}},
        {"DOT", {0.0, -0.25}},
        {"CENTER", {1.25, -0.25, 0.25, -0.25}},
        {"HIDDEN", {0.25, -0.125}},
        {"DASHDOT", {0.5, -0.25, 0.0, -0.25}},
        {"PHANTOM", {1.25, -0.25, 0.25, -0.25, 0.25, -0.25}},
        {"DIVIDE", {0.5, -0.25, 0.0, -0.25, 0.0, -0.25}},
        {"BORDER", {0.5, -0.25, 0.5, -0.25, 0.0, -0.25}},
    };
    auto it = kStandard.find(name);
    return it == kStandard.end() ? nullptr : &it->second;
}

}  // namespace

const std::vector<double>& DrawingContext::linetype_pattern(std::string_view name) const {
    // Neighbouring entities mostly draw with one linetype, and finding a pattern by name costs
    // two strings: the last answer is kept. The patterns live as long as the drawing.
    if (last_pattern_ && name == last_pattern_name_) return *last_pattern_;
    const std::vector<double>& found = find_linetype_pattern(name);
    last_pattern_name_.assign(name);
    // Keeping the address is sound because the search returns either a static vector or one owned
    // by the drawing, never a temporary.
    last_pattern_ = &found;
    return found;
}

// An empty pattern stands for a continuous line. The drawing's own definition is tried first, by
// exact name and then ignoring case, and the standard table last.
const std::vector<double>& DrawingContext::find_linetype_pattern(std::string_view name) const {
    static const std::vector<double> kSolid;
    if (name.empty()) return kSolid;
    const std::string key(name);
    const std::string up = upper(name);
    // These names give a solid line before the table is consulted, even if the drawing defines a
    // linetype under one of them.
    if (up == "CONTINUOUS" || up == "BYLAYER" || up == "BYBLOCK") return kSolid;
    const Linetype* own = doc_.linetypes.get(key);
    if (!own) {
        // Upper-casing each name makes this scan slow, so it runs only after the exact look-up
        // fails. The first match in table order wins.
        for (const auto& [n, entry] : doc_.linetypes.entries) {
            if (upper(n) == up) {
                own = &entry.record;
                break;
            }
        }
    }
    // A pattern of only dashes, or only gaps, draws as a continuous line.
    if (own && own->elements.size() >= 2) return own->elements;
    if (const auto* std_pattern = standard_pattern(up)) return *std_pattern;
    return kSolid;
}

// A linetype name set on the entity wins over its enum value. ByLayer takes the layer's linetype,
// and a missing layer passes an empty name, which draws solid.
const std::vector<double>& DrawingContext::linetype_pattern(const EntityProperties& props) const {
    if (const std::string& name = props.rare().linetype_name; !name.empty())
        return linetype_pattern(name);
    if (props.linetype == LineType::ByLayer) {
        const Layer* l = layer(props.layer);
        return linetype_pattern(l ? std::string_view(l->linetype) : std::string_view());
    }
    // The enum value is the index, so kLineTypeNames must keep the order of LineType.
    return linetype_pattern(kLineTypeNames[static_cast<std::size_t>(props.linetype)]);
}

const BlockDefinition* DrawingContext::block(std::string_view name) const {
    return doc_.block_definitions.get(std::string(name));
}

const TextStyle* DrawingContext::text_style(std::string_view name) const {
    return doc_.text_styles.get(std::string(name));
}

const DimStyle* DrawingContext::dim_style(std::string_view name) const {
    return doc_.dim_styles.get(std::string(name));
}

// Null and an empty list differ: null means the block has no visibility parameter to choose by, an
// empty list that the current state names no entities.
const std::vector<std::uint32_t>* DrawingContext::visible_positions(
    std::string_view block_name) const {
    if (doc_.dynamic_blocks.empty()) return nullptr;
    auto it = doc_.dynamic_blocks.find(std::string(block_name));
    if (it == doc_.dynamic_blocks.end()) return nullptr;
    for (const auto& [name, param] : it->second.parameters) {
        // The first visibility parameter decides; later ones are not looked at.
        if (param.kind != DynamicBlockParameter::kVisibility) continue;
        static const std::vector<std::uint32_t> kNone;
        // States count from 0, so with three states a current value of 3 is out of range and
        // yields the empty list.
        if (param.current >= param.states.size()) return &kNone;
        return &param.states[param.current].entity_positions;
    }
    return nullptr;
}

std::optional<EntityHandle> DrawingContext::handle(const EntityId& id) const {
    return entity_handle(doc_, id);
}

const std::unordered_set<EntityId, UuidHash>& DrawingContext::block_members() const {
    // Collected on the first call and then kept, so blocks edited later are not noticed by this
    // context. The display list skips these ids at top level, since inserts draw them through
    // their expansion.
    if (!members_) {
        members_.emplace();
        for (const auto& [name, entry] : doc_.block_definitions.entries) {
            members_->insert(entry.record.entity_ids.begin(), entry.record.entity_ids.end());
        }
    }
    return *members_;
}

// ByBlock, a missing layer and a layer colour that is neither RGB nor indexed all end in the
// default Rgb.
Rgb DrawingContext::color_rgb(const Color& color, const LayerId& layer_id) const {
    switch (color.kind) {
        case Color::Kind::Rgb:
            return {color.r, color.g, color.b};
        case Color::Kind::Aci:
            return aci_rgb(color.index);
        case Color::Kind::ByBlock:
            return {};
        case Color::Kind::ByLayer:
            break;
    }
    const Layer* l = layer(layer_id);
    if (!l) return {};
    if (l->color.kind == Color::Kind::Rgb) return {l->color.r, l->color.g, l->color.b};
    if (l->color.kind == Color::Kind::Aci) return aci_rgb(l->color.index);
    return {};
}

Rgb DrawingContext::entity_rgb(const EntityProperties& props) const {
    return color_rgb(props.color, props.layer);
}

std::optional<double> DrawingContext::lineweight_mm(const EntityProperties& props) const {
    // An entity weight of 0 does not count as set and falls through to the layer, whereas a layer
    // weight of 0 is returned as 0. A negative layer weight gives no value, which the compact
    // record writes as NaN.
    if (props.lineweight.kind == LineWeight::Kind::Value && props.lineweight.mm > 0) {
        return props.lineweight.mm;
    }
    // Layers keep millimetres (the file's hundredths are converted on reading).
    const Layer* l = layer(props.layer);
    if (l && l->lineweight >= 0) return l->lineweight;
    return std::nullopt;
}

// Resolves colours by the same rules as color_rgb, but searches the layer table directly because
// it has no context. A change to the rules must be made in both, or the two will disagree on an
// entity's colour.
std::string format_color_hex(const LayerTable& layers, const Entity& entity) {
    const EntityProperties& p = entity_props(entity);
    Rgb c;
    switch (p.color.kind) {
        case Color::Kind::Rgb:
            c = {p.color.r, p.color.g, p.color.b};
            break;
        case Color::Kind::Aci:
            c = aci_rgb(p.color.index);
            break;
        case Color::Kind::ByBlock:
            break;
        case Color::Kind::ByLayer:
            if (const Layer* l = find_layer_by_id(layers, p.layer)) {
                if (l->color.kind == Color::Kind::Rgb)
                    c = {l->color.r, l->color.g, l->color.b};
                else if (l->color.kind == Color::Kind::Aci)
                    c = aci_rgb(l->color.index);
            }
            break;
    }
    return hex_color_string(c);
}

}  // namespace cad::render
