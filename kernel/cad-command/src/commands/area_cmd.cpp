// AREA: areas of picked closed objects, or of a polygon of picked points, shown alone or added
// to and subtracted from a running total.
#include <algorithm>
#include <cmath>
#include <memory>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"
#include "commands/inquiry_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

class AreaCommand final : public StatusCommand {
public:
    enum class Mode { Object, Add, Subtract };

    std::string name() const override { return "AREA"; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        p.requires_point = true;
        if (points_) {
            p.message = fmt::format("AREA [点]: 指定下一点或 [完成] ({} 点):", points_->size());
            p.options = {"完成"};
            return p;
        }
        p.message = fmt::format(
            "AREA [{}]: 选择对象或 [加(A)/减(S)/对象(O)/完成] 累计={:.4f}:", mode_name(), total_);
        p.options = {"加", "减", "对象", "完成"};
        return p;
    }

    bool apply_arguments(std::string_view text) override {
        bool added = false;
        for (const EntityId& id : argument_ids(text)) {
            if (std::find(pending_.begin(), pending_.end(), id) != pending_.end()) continue;
            pending_.push_back(id);
            added = true;
        }
        if (added) mode_ = Mode::Add;
        return added;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                if (points_) return close_polygon();
                status_ = CommandStatus::Completed;
                return CommandResult::message(
                    fmt::format("AREA 完成: 累计 = {:.6f} ({} 次)", total_, count_));
            case CommandInput::Kind::Point:
                break;
        }
        if (points_) {
            points_->push_back({input.x, input.y, 0.0});
            return CommandResult::continued();
        }
        if (!pending_.empty()) return measure_pending(doc);
        auto id = nearest_by_box(doc, input.x, input.y, 5.0);
        if (!id) return CommandResult::message("未命中可测面积对象");
        return add_entity_area(doc, *id);
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        const std::string w = keyword(text);
        if (points_) {
            if (w.empty() || w == "X" || w == "DONE" || w == "完成") return close_polygon();
            return CommandResult::error("未知选项");
        }
        if (w == "A" || w == "ADD" || w == "加") {
            mode_ = Mode::Add;
            return CommandResult::message("AREA: 加模式");
        }
        if (w == "S" || w == "SUBTRACT" || w == "减") {
            mode_ = Mode::Subtract;
            return CommandResult::message("AREA: 减模式");
        }
        if (w == "O" || w == "OBJECT" || w == "对象") {
            mode_ = Mode::Object;
            total_ = 0.0;
            count_ = 0;
            return CommandResult::message("AREA: 对象模式");
        }
        if (w == "P" || w == "POINTS" || w == "点") {
            points_.emplace();
            return CommandResult::message("AREA: 指定多边形的顶点，回车闭合");
        }
        if (w.empty() || w == "X" || w == "DONE" || w == "完成") {
            if (!pending_.empty()) measure_pending(doc);
            status_ = CommandStatus::Completed;
            return CommandResult::message(fmt::format("AREA 完成: 累计 = {:.6f}", total_));
        }
        return CommandResult::error("未知选项");
    }

    std::optional<EntityId> created_id() const override { return std::nullopt; }

private:
    const char* mode_name() const {
        return mode_ == Mode::Add ? "加" : mode_ == Mode::Subtract ? "减" : "对象";
    }

    CommandResult measure_pending(Document& doc) {
        CommandResult last;
        for (const EntityId& id : pending_) last = add_entity_area(doc, id);
        pending_.clear();
        return last;
    }

    CommandResult add_entity_area(const Document& doc, const EntityId& id) {
        const Entity* e = get_entity(doc, id);
        if (!e) return CommandResult::message("对象不存在");
        const auto area = entity_area(*e);
        if (!area) return CommandResult::message("AREA: 需圆/闭合多段线/填充/遮罩/椭圆");
        return apply(*area);
    }

    // The polygon of the picked points (at least three) measured like a picked object.
    CommandResult close_polygon() {
        std::vector<Point3D> pts = std::move(*points_);
        points_.reset();
        if (pts.size() < 3) return CommandResult::message("AREA: 至少需要三个点");
        double sum = 0.0;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            const Point3D& a = pts[i];
            const Point3D& b = pts[(i + 1) % pts.size()];
            sum += a.x * b.y - b.x * a.y;
        }
        return apply(std::fabs(sum) / 2.0);
    }

    CommandResult apply(double a) {
        switch (mode_) {
            case Mode::Add:
                total_ += a;
                ++count_;
                return CommandResult::message(
                    fmt::format("本次 {:+.6f}  累计 = {:.6f}  ({} 个对象)", a, total_, count_));
            case Mode::Subtract:
                total_ -= a;
                ++count_;
                return CommandResult::message(
                    fmt::format("本次 {:+.6f}  累计 = {:.6f}  ({} 个对象)", -a, total_, count_));
            case Mode::Object:
                break;
        }
        total_ = a;
        count_ = 1;
        return CommandResult::message(fmt::format("面积 = {:.6f}", std::fabs(a)));
    }

    Mode mode_ = Mode::Object;
    double total_ = 0.0;
    unsigned count_ = 0;
    std::vector<EntityId> pending_;
    std::optional<std::vector<Point3D>> points_;  // while a polygon is being picked
};

}  // namespace

std::unique_ptr<Command> make_area() { return std::make_unique<AreaCommand>(); }

}  // namespace cad::cmd
