// LIST: the properties of chosen entities as text: a header with id, kind, layer, colour and
// linetype, then one line of the kind's figures.
#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/core/document.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/core/entity_text.h"
#include "cad/core/layer.h"
#include "cad/geom/primitives.h"
#include "commands/inquiry_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

constexpr double kDeg = 57.29577951308232;
using geom::kPi;

std::string kind_line(const Entity& e) {
    if (const auto* l = entity_if<Line>(&e)) {
        const double len =
            std::hypot(l->end.x - l->start.x, l->end.y - l->start.y, l->end.z - l->start.z);
        return fmt::format("  起点: ({:.4f},{:.4f})  终点: ({:.4f},{:.4f})\n  长度: {:.4f}",
                           l->start.x, l->start.y, l->end.x, l->end.y, len);
    }
    if (const auto* c = entity_if<Circle>(&e)) {
        const double r = c->radius;
        return fmt::format("  圆心: ({:.4f},{:.4f})  半径: {:.4f}  面积: {:.4f}  周长: {:.4f}",
                           c->center.x, c->center.y, r, r * (r * kPi), r * kTwoPi);
    }
    if (const auto* a = entity_if<Arc>(&e)) {
        return fmt::format(
            "  圆心: ({:.4f},{:.4f})  半径: {:.4f}\n  起始角: {:.2f}°  终止角: {:.2f}°",
            a->center.x, a->center.y, a->radius, a->start_angle * kDeg, a->end_angle * kDeg);
    }
    if (const auto* pl = entity_if<Polyline>(&e)) {
        const bool widths = std::any_of(
            pl->vertex_widths.begin(), pl->vertex_widths.end(), [](const PolylineVertex& v) {
                return std::fabs(v.start_width) > 1e-9 || std::fabs(v.end_width) > 1e-9;
            });
        return fmt::format("  顶点数: {}  闭合: {}  长度: {:.4f}  宽度数据: {}",
                           pl->vertices.size(), pl->closed ? "是" : "否", polyline_length(*pl),
                           widths ? "有" : "无");
    }
    if (const auto* t = entity_if<TextEntity>(&e)) {
        return fmt::format("  内容: \"{}\"  高度: {:.4f}  插入: ({:.4f},{:.4f})", t->text,
                           t->height, t->position.x, t->position.y);
    }
    if (const auto* b = entity_if<BlockEntity>(&e)) {
        return fmt::format(
            "  块名: {}  插入点: ({:.4f},{:.4f})  比例: ({:.4f},{:.4f})  旋转: {:.2f}°", b->name,
            b->insert_point.x, b->insert_point.y, b->scale_x, b->scale_y, b->rotation * kDeg);
    }
    if (const auto* h = entity_if<Hatch>(&e)) {
        return fmt::format("  图案: {}  比例: {:.4f}  角度: {:.2f}°  关联: {}  边界数: {}",
                           h->pattern_name, h->pattern_scale, h->pattern_angle * kDeg,
                           h->associative ? "是" : "否", h->boundaries.size());
    }
    if (const auto* w = entity_if<WipeoutEntity>(&e)) {
        return fmt::format("  顶点数: {}  边框: {}", w->boundary.size(),
                           w->draw_frame ? "开" : "关");
    }
    const Bounds b = entity_bounds(e);
    return fmt::format("  包围盒: ({:.4f},{:.4f})-({:.4f},{:.4f})", b.min_x, b.min_y, b.max_x,
                       b.max_y);
}

class ListCommand final : public StatusCommand {
public:
    std::string name() const override { return "LIST"; }

    std::optional<CommandPrompt> prompt() const override {
        return CommandPrompt::point(ids_.empty()
                                        ? std::string("LIST: 选择对象（回车列出）:")
                                        : fmt::format("LIST: 已选 {}（回车列出）:", ids_.size()));
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::RightClick:
                return list_entities(doc);
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::Point:
                break;
        }
        // Only the centre of an entity's box counts, within 4 units of the click.
        const double x = input.x, y = input.y;
        auto id = nearest_by_box(doc, x, y, 4.0, [&](const Entity& e) {
            const Bounds b = entity_bounds(e);
            return std::hypot((b.min_x + b.max_x) / 2 - x, (b.min_y + b.max_y) / 2 - y) <= 4.0;
        });
        if (id) add(*id);
        return CommandResult::continued();
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        if (!trim(text).empty()) return CommandResult::unhandled();
        return list_entities(doc);
    }

    bool apply_arguments(std::string_view text) override {
        bool added = false;
        for (const EntityId& id : argument_ids(text)) added = add(id) || added;
        return added;
    }

    std::optional<EntityId> created_id() const override { return std::nullopt; }

private:
    bool add(const EntityId& id) {
        if (std::find(ids_.begin(), ids_.end(), id) != ids_.end()) return false;
        ids_.push_back(id);
        return true;
    }

    CommandResult list_entities(const Document& doc) {
        if (ids_.empty()) return CommandResult::message("LIST: 未选择对象");
        std::string out;
        for (const EntityId& id : ids_) {
            if (!out.empty()) out += "\n---\n";
            const Entity* e = get_entity(doc, id);
            if (!e) {
                out += fmt::format("LIST {}: (不存在)", id.to_string());
                continue;
            }
            const EntityProperties& p = entity_props(*e);
            const Layer* layer = find_layer_by_id(doc.layers, p.layer);
            out += fmt::format("LIST {}\n  类型: {}\n  图层: {}\n  颜色: {}\n  线型: {}\n",
                               id.to_string(), kind_info(entity_kind(*e)).list_name,
                               layer ? layer->name : std::string("0"), debug_text(p.color),
                               debug_text(p.linetype));
            out += kind_line(*e);
        }
        status_ = CommandStatus::Completed;
        return CommandResult::message(std::move(out));
    }

    std::vector<EntityId> ids_;
};

}  // namespace

std::unique_ptr<Command> make_list() { return std::make_unique<ListCommand>(); }

}  // namespace cad::cmd
