// HATCH, BOUNDARY and HATCHEDIT: fill the region around a picked point (or inside selected
// closed objects) with a solid or patterned hatch, draw the closed polyline around a picked
// point, and change an existing hatch's pattern, scale, angle, associativity or islands.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/core/entity_geometry.h"
#include "cad/core/entity_store.h"
#include "cad/geom/boundary.h"
#include "cad/geom/curve.h"
#include "cad/geom/hatch_pattern.h"
#include "commands/sel_arguments.h"

namespace cad::cmd {

using cad::core::EntityId;
using cad::geom::IslandStyle;
using cad::geom::Loop;

namespace {

using geom::kDegree;

const char* on_off(bool on) { return on ? "开" : "关"; }

const char* style_name(IslandStyle style) {
    switch (style) {
        case IslandStyle::Normal:
            return "普通";
        case IslandStyle::Outer:
            return "外部";
        case IslandStyle::Ignore:
            return "忽略";
    }
    return "普通";
}

bool is_solid(std::string_view name) { return upper(name) == "SOLID"; }

std::string too_dense_message(double lines) {
    return fmt::format("图案比例过小，填充线过多（约 {:.0f} 条），请增大比例", lines);
}

// The pattern lines a hatch of this name, scale and angle stores; the families of an unknown
// name are kept as they were. Too dense: the number of lines it would take.
struct PatternChoice {
    std::vector<cad::core::PatternLineDef> defs;
    std::optional<double> too_dense;
};

PatternChoice choose_pattern(const std::vector<Loop>& loops, const std::string& name, double scale,
                             double angle, bool cross,
                             const std::vector<cad::core::PatternLineDef>& fallback) {
    PatternChoice choice;
    if (is_solid(name)) return choice;
    auto defs = cad::geom::scaled_pattern_lines(name, scale, angle, cross);
    choice.defs = defs ? std::move(*defs) : fallback;
    const double lines = cad::geom::estimated_pattern_lines(loops, choice.defs);
    if (lines > static_cast<double>(cad::geom::kMaxPatternLines)) choice.too_dense = lines;
    return choice;
}

class HatchCommand final : public StatusCommand {
public:
    std::string name() const override { return "HATCH"; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        CommandPrompt p;
        switch (step_) {
            case Step::Pick:
                p.message = fmt::format(
                    "拾取内部点以确定边界或 [选择对象(S)/图案(P)/比例(SC)/角度(A)/双向(D)/岛(I)/"
                    "孤岛样式(T)]（图案={}，岛={}）:",
                    pattern_, on_off(islands_));
                p.options = {"选择对象", "图案", "比例", "角度", "双向", "岛", "孤岛样式"};
                p.requires_point = true;
                return p;
            case Step::Pattern:
                p.message = fmt::format("输入图案名称 <{}>:", pattern_);
                p.options = cad::geom::hatch_pattern_names();
                p.requires_input = true;
                return p;
            case Step::Scale:
                p.message = fmt::format("指定图案比例 <{}>:", number_text(scale_));
                p.expects_value = true;
                return p;
            case Step::Angle:
                p.message = fmt::format("指定图案角度(度) <{}>:", number_text(angle_ / kDegree));
                p.expects_value = true;
                return p;
            case Step::Style:
                p.message = fmt::format("输入孤岛检测样式 [普通(N)/外部(O)/忽略(G)] <{}>:",
                                        style_name(style_));
                p.options = {"普通", "外部", "忽略"};
                p.requires_input = true;
                return p;
            case Step::Objects:
                p = CommandPrompt::selecting(
                    selection_.empty()
                        ? "选择对象:"
                        : fmt::format("选择对象（已选 {}，回车填充）:", selection_.size()));
                return p;
        }
        return std::nullopt;
    }

    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::RightClick:
                if (step_ == Step::Objects) return fill_selection(doc);
                return CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        if (step_ == Step::Objects) return pick_object(input.where(), doc);
        if (step_ != Step::Pick) return CommandResult::unhandled();
        cad::geom::BoundaryOptions options;
        options.islands = islands_ ? style_ : IslandStyle::Ignore;
        const auto found = cad::geom::find_hatch_boundary(doc, input.x, input.y, options);
        if (!found.result) {
            if (found.failure == cad::geom::BoundaryFailure::TooManyObjects)
                return CommandResult::error("图形中对象过多，无法分析边界；请用选择对象(S)");
            return CommandResult::error("未找到闭合边界，请先绘制闭合线段环");
        }
        std::vector<Loop> loops{found.result->outer};
        for (const Loop& island : found.result->islands) loops.push_back(island);
        return create(doc, loops, found.result->sources);
    }

    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        const std::string word = keyword(text);
        switch (step_) {
            case Step::Pick:
                return pick_option(word);
            case Step::Pattern: {
                const std::string name(trim(text));
                if (!name.empty()) {
                    if (!cad::geom::hatch_pattern_lines(name))
                        return CommandResult::error(fmt::format("未知图案: {}", name));
                    pattern_ = upper(name);
                }
                step_ = Step::Pick;
                return CommandResult::continued();
            }
            case Step::Scale:
            case Step::Angle:
                if (word.empty()) {
                    step_ = Step::Pick;
                    return CommandResult::continued();
                }
                if (auto n = parse_finite(word)) return on_number(*n, doc);
                return CommandResult::error("请输入数值");
            case Step::Style:
                if (word.empty()) {
                } else if (word == "N" || word == "NORMAL" || word == "普通") {
                    style_ = IslandStyle::Normal;
                } else if (word == "O" || word == "OUTER" || word == "外部") {
                    style_ = IslandStyle::Outer;
                } else if (word == "G" || word == "IGNORE" || word == "忽略") {
                    style_ = IslandStyle::Ignore;
                } else {
                    return CommandResult::error("未知选项");
                }
                step_ = Step::Pick;
                return CommandResult::message(fmt::format("孤岛样式 = {}", style_name(style_)));
            case Step::Objects:
                if (word.empty()) return fill_selection(doc);
                return CommandResult::unhandled();
        }
        return CommandResult::unhandled();
    }

    CommandResult on_number(double value, cad::core::Document&) override {
        if (step_ == Step::Scale) {
            if (!(value > 0.0)) return CommandResult::error("比例必须为正");
            scale_ = value;
        } else if (step_ == Step::Angle) {
            angle_ = value * kDegree;
        } else {
            return CommandResult::unhandled();
        }
        step_ = Step::Pick;
        return CommandResult::continued();
    }

    bool apply_arguments(std::string_view text) override {
        const auto ids = selection_argument(text);
        if (!ids || ids->empty()) return false;
        selection_ = *ids;
        step_ = Step::Objects;
        return true;
    }

    void cancel() override { status_ = CommandStatus::Cancelled; }

    std::optional<EntityId> created_id() const override { return created_; }

private:
    enum class Step { Pick, Pattern, Scale, Angle, Style, Objects };

    CommandResult pick_option(const std::string& word) {
        if (word == "I" || word == "岛" || word == "ISLAND") {
            islands_ = !islands_;
            return CommandResult::message(fmt::format("岛检测 = {}", on_off(islands_)));
        }
        if (word == "D" || word == "双向" || word == "DOUBLE") {
            cross_ = !cross_;
            return CommandResult::message(fmt::format("双向 = {}", on_off(cross_)));
        }
        if (word == "P" || word == "图案" || word == "PATTERN") {
            step_ = Step::Pattern;
        } else if (word == "SC" || word == "比例" || word == "SCALE") {
            step_ = Step::Scale;
        } else if (word == "A" || word == "角度" || word == "ANGLE") {
            step_ = Step::Angle;
        } else if (word == "T" || word == "孤岛样式" || word == "STYLE") {
            step_ = Step::Style;
        } else if (word == "S" || word == "选择对象" || word == "SELECT") {
            step_ = Step::Objects;
        } else {
            return CommandResult::unhandled();
        }
        return CommandResult::continued();
    }

    CommandResult pick_object(cad::core::Point2D at, const cad::core::Document& doc) {
        std::optional<EntityId> best;
        double best_d = 2.0;
        for (const auto* e :
             cad::core::entities_in_rect(doc, at.x - 2, at.y - 2, at.x + 2, at.y + 2)) {
            const auto curve = cad::geom::Curve::of(*e);
            if (!curve) continue;
            const double d = curve->distance(at);
            if (d <= best_d) best_d = d, best = cad::core::entity_props(*e).id;
        }
        if (!best) return CommandResult::message("未选中对象");
        if (std::find(selection_.begin(), selection_.end(), *best) == selection_.end())
            selection_.push_back(*best);
        return CommandResult::continued();
    }

    CommandResult fill_selection(cad::core::Document& doc) {
        const auto loops =
            cad::geom::loops_of_objects(doc, selection_, islands_ ? style_ : IslandStyle::Ignore);
        if (loops.empty()) return CommandResult::error("所选对象中没有闭合对象");
        std::vector<EntityId> sources;
        for (const auto* e : cad::core::all_entities(doc)) {
            const auto& id = cad::core::entity_props(*e).id;
            if (std::find(selection_.begin(), selection_.end(), id) != selection_.end())
                sources.push_back(id);
        }
        return create(doc, loops, sources);
    }

    CommandResult create(cad::core::Document& doc, const std::vector<Loop>& loops,
                         const std::vector<EntityId>& sources) {
        const PatternChoice choice = choose_pattern(loops, pattern_, scale_, angle_, cross_, {});
        if (choice.too_dense) return CommandResult::error(too_dense_message(*choice.too_dense));
        cad::core::Hatch h = cad::core::new_hatch(pattern_, cad::geom::hatch_boundaries(loops));
        h.pattern_defs = choice.defs;
        h.pattern_scale = scale_;
        h.pattern_angle = angle_;
        h.associative = true;
        h.boundary_refs = sources;
        h.hatch_style = static_cast<std::uint8_t>(islands_ ? style_ : IslandStyle::Ignore);
        created_ = add_with_current_properties(doc, std::move(h));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    Step step_ = Step::Pick;
    bool islands_ = true;
    IslandStyle style_ = IslandStyle::Normal;
    std::string pattern_ = "SOLID";
    double scale_ = 1.0;
    double angle_ = 0.0;
    bool cross_ = false;
    std::vector<EntityId> selection_;
    std::optional<EntityId> created_;
};

class BoundaryCommand final : public Command {
public:
    std::string name() const override { return "BOUNDARY"; }
    CommandStatus status() const override { return status_; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        CommandPrompt p = CommandPrompt::point("选择内部点");
        p.options = {"岛"};
        return p;
    }

    // The region around the point becomes a closed polyline; with island detection on, so does
    // each shape directly inside it that the region goes round (the region's inner edges).
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        if (input.kind == CommandInput::Kind::RightClick) return finish();
        if (input.kind != CommandInput::Kind::Point) return CommandResult::unhandled();
        cad::geom::BoundaryOptions options;
        options.islands = islands_ ? IslandStyle::Outer : IslandStyle::Ignore;
        const auto found = cad::geom::find_hatch_boundary(doc, input.x, input.y, options);
        if (!found.result) return CommandResult::error("未找到边界");
        auto add_loop = [&](const Loop& loop) {
            std::vector<cad::core::Point3D> vertices;
            for (const auto& p : loop) vertices.push_back({p.x, p.y, 0.0});
            return add_with_current_properties(doc,
                                               cad::core::new_polyline(std::move(vertices), true));
        };
        const EntityId id = add_loop(found.result->outer);
        for (const Loop& island : found.result->islands) add_loop(island);
        return CommandResult::created(id);
    }

    // Enter ends the picks; the polylines drawn so far stay. I toggles island detection.
    CommandResult on_text(std::string_view text, cad::core::Document&) override {
        const std::string word = keyword(text);
        if (word.empty()) return finish();
        if (word == "I" || word == "ISLAND" || word == "岛") {
            islands_ = !islands_;
            return CommandResult::message(fmt::format("岛检测 = {}", islands_ ? "开" : "关"));
        }
        return CommandResult::unhandled();
    }

    void cancel() override { status_ = CommandStatus::Cancelled; }

private:
    CommandResult finish() {
        status_ = CommandStatus::Completed;
        return CommandResult::message("BOUNDARY 完成");
    }

    CommandStatus status_ = CommandStatus::Active;
    bool islands_ = true;
};

class HatchEditCommand final : public StatusCommand {
public:
    std::string name() const override { return "HATCHEDIT"; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        switch (step_) {
            case 0:
                return CommandPrompt::selecting("选择填充对象:");
            case 1:
                p.message = "输入选项 [关联(A)/比例(S)/角度(G)/图案名(N)/删岛(I)/完成]:";
                p.options = {"关联", "比例", "角度", "图案名", "删岛", "完成"};
                p.requires_input = true;
                return p;
            case 2:
                p.message = "指定图案比例:";
                p.expects_value = true;
                return p;
            case 3:
                p.message = "指定图案角度(度):";
                p.expects_value = true;
                return p;
            case 4:
                p.message = "指定图案名称:";
                p.requires_input = true;
                return p;
            default:
                return std::nullopt;
        }
    }

    bool apply_arguments(std::string_view text) override {
        std::string_view rest = trim(text);
        if (rest.substr(0, 4) == "sel:") rest.remove_prefix(4);
        std::string pieces(rest);
        for (char& c : pieces) {
            if (c == ',' || c == ';') c = ' ';
        }
        for (std::string_view piece : split_words(pieces)) {
            if (auto id = cad::core::parse_entity_id(trim(piece))) {
                selected_ = *id;
                step_ = 1;
                return true;
            }
        }
        return false;
    }

    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                return step_ == 1 ? finish() : CommandResult::unhandled();
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Point:
                break;
        }
        if (step_ != 0) return CommandResult::unhandled();
        // Among the hatches whose box grown by 8 units holds the point, the one whose box
        // centre is nearest.
        std::optional<EntityId> best;
        double best_d = 0.0;
        for (const auto* e : cad::core::all_entities(doc)) {
            if (!cad::core::entity_is<cad::core::Hatch>(*e)) continue;
            const auto b = cad::core::entity_bounds(*e);
            if (input.x < b.min_x - 8 || input.x > b.max_x + 8 || input.y < b.min_y - 8 ||
                input.y > b.max_y + 8)
                continue;
            const double d =
                std::hypot((b.min_x + b.max_x) / 2 - input.x, (b.min_y + b.max_y) / 2 - input.y);
            if (!best || d < best_d) best = cad::core::entity_props(*e).id, best_d = d;
        }
        if (!best) return CommandResult::message("未找到填充");
        selected_ = *best;
        step_ = 1;
        return CommandResult::continued();
    }

    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        if (step_ == 2 || step_ == 3) {
            if (auto n = parse_real(trim(text))) return on_number(*n, doc);
            return CommandResult::error("请输入数值");
        }
        if (step_ == 4) {
            const std::string name(trim(text));
            if (name.empty()) return CommandResult::error("图案名不能为空");
            return change(doc, [&](cad::core::Hatch& h) -> std::optional<CommandResult> {
                const bool cross = is_cross(h);
                h.pattern_name = name;
                auto loops = cad::geom::hatch_loops(h);
                const auto choice = choose_pattern(loops, name, h.pattern_scale, h.pattern_angle,
                                                   cross, h.pattern_defs);
                if (choice.too_dense)
                    return CommandResult::error(too_dense_message(*choice.too_dense));
                h.pattern_defs = choice.defs;
                return std::nullopt;
            });
        }
        if (step_ != 1) return CommandResult::unhandled();
        const std::string word = keyword(text);
        if (word.empty() || word == "X" || word == "DONE" || word == "完成") return finish();
        if (word == "A" || word == "ASSOCIATIVE" || word == "关联") {
            bool now = false;
            auto r = change(doc, [&](cad::core::Hatch& h) -> std::optional<CommandResult> {
                h.associative = !h.associative;
                if (!h.associative) h.boundary_refs.clear();
                now = h.associative;
                return std::nullopt;
            });
            if (r.kind != CommandResult::Kind::Continue) return r;
            return CommandResult::message(fmt::format("关联 = {}", on_off(now)));
        }
        if (word == "S" || word == "SCALE" || word == "比例") return go(2);
        if (word == "G" || word == "ANGLE" || word == "角度") return go(3);
        if (word == "N" || word == "NAME" || word == "PATTERN" || word == "图案名") return go(4);
        if (word == "I" || word == "ISLAND" || word == "删岛") {
            return change(doc, [&](cad::core::Hatch& h) -> std::optional<CommandResult> {
                if (h.boundaries.size() <= 1) return CommandResult::message("无额外岛可删");
                h.boundaries.pop_back();
                return std::nullopt;
            });
        }
        return CommandResult::error("未知选项");
    }

    CommandResult on_number(double value, cad::core::Document& doc) override {
        if (step_ == 2) {
            if (!(value > 0.0) || !std::isfinite(value))
                return CommandResult::error("比例必须为正");
            return change(doc, [&](cad::core::Hatch& h) -> std::optional<CommandResult> {
                return restyle(h, value, h.pattern_angle);
            });
        }
        if (step_ == 3) {
            if (!std::isfinite(value)) return CommandResult::error("请输入数值");
            return change(doc, [&](cad::core::Hatch& h) -> std::optional<CommandResult> {
                return restyle(h, h.pattern_scale, value * kDegree);
            });
        }
        return CommandResult::unhandled();
    }

    void cancel() override {
        status_ = CommandStatus::Cancelled;
        step_ = 5;
    }

    std::optional<EntityId> created_id() const override { return selected_; }

private:
    CommandResult go(int step) {
        step_ = step;
        return CommandResult::continued();
    }

    // Whether the stored lines are the built-in pattern crossed with itself.
    static bool is_cross(const cad::core::Hatch& h) {
        const auto base = cad::geom::hatch_pattern_lines(h.pattern_name);
        return base && !base->empty() && h.pattern_defs.size() == 2 * base->size();
    }

    static std::optional<CommandResult> restyle(cad::core::Hatch& h, double scale, double angle) {
        const auto choice = choose_pattern(cad::geom::hatch_loops(h), h.pattern_name, scale, angle,
                                           is_cross(h), h.pattern_defs);
        if (choice.too_dense) return CommandResult::error(too_dense_message(*choice.too_dense));
        h.pattern_scale = scale;
        h.pattern_angle = angle;
        h.pattern_defs = choice.defs;
        return std::nullopt;
    }

    // Changes the selected hatch in place (one modification the journal records); a refusal
    // leaves it as it was. The step returns to the options either way.
    template <class F>
    CommandResult change(cad::core::Document& doc, F&& f) {
        step_ = 1;
        if (!selected_) return CommandResult::error("未选择填充");
        const auto* e = cad::core::get_entity(doc, *selected_);
        const auto* h = e ? cad::core::entity_if<cad::core::Hatch>(e) : nullptr;
        if (!h) return CommandResult::error("对象不是填充");
        cad::core::Hatch copy = *h;
        if (auto refused = f(copy)) return *refused;
        copy.dirty = true;
        cad::core::replace_entity(doc, *selected_, std::move(copy));
        return CommandResult::continued();
    }

    CommandResult finish() {
        status_ = CommandStatus::Completed;
        step_ = 5;
        // A modification, not a creation: the reply names the edited hatch, and with none
        // selected there is nothing to name.
        if (!selected_) return CommandResult::message("未选择填充");
        return CommandResult::created(*selected_);
    }

    std::optional<EntityId> selected_;
    int step_ = 0;
};

}  // namespace

std::unique_ptr<Command> make_hatch() { return std::make_unique<HatchCommand>(); }
std::unique_ptr<Command> make_boundary() { return std::make_unique<BoundaryCommand>(); }
std::unique_ptr<Command> make_hatchedit() { return std::make_unique<HatchEditCommand>(); }

}  // namespace cad::cmd
