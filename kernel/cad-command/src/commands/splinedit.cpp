// SPLINEDIT: pick a spline, then pick control points and click their new places, or type options:
// add a control point (the curve unchanged), delete one, set the degree (raising it keeps the
// curve), the weight of the chosen point, close, open, reverse, exit.
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/core/entity_store.h"
#include "cad/edit/spline_edit.h"

namespace cad::cmd {

using cad::core::EntityId;
using cad::core::Point2D;

namespace {

// The options that stay unavailable, with the text each answers.
struct Unavailable {
    std::vector<const char*> words;
    const char* text;
};
const Unavailable kUnavailable[] = {
    {{"F", "FIT", "拟合"}, "SPLINEDIT Fit: 尚未实现（拟合点数据）"},
    {{"J", "JOIN", "合并"}, "SPLINEDIT Join: 尚未实现"},
    {{"P", "CONVERT", "POLYLINE", "转多段线"}, "SPLINEDIT Convert to polyline: 尚未实现"},
    {{"U", "UNDO", "撤销"}, "SPLINEDIT Undo: 尚未实现（请用全局 UNDO）"},
    {{"K", "KNOT", "节点"}, "SPLINEDIT Knot: 尚未实现"},
    {{"T", "TANGENT", "切向"}, "SPLINEDIT Tangent: 尚未实现"},
    {{"E", "EDITVERTEX", "编辑顶点"}, "SPLINEDIT Edit vertex: 尚未实现（请点选控制点移动）"},
};

bool one_of(const std::string& word, const std::vector<const char*>& words) {
    for (const char* w : words) {
        if (word == w) return true;
    }
    return false;
}

// "添加(A)" gives "A": the single character between the first "(" and the next ")".
std::string option_key(const std::string& upper_text) {
    const auto open = upper_text.find('(');
    if (open != std::string::npos) {
        const auto close = upper_text.find(')', open);
        if (close != std::string::npos) {
            const std::string inner(
                trim(std::string_view(upper_text).substr(open + 1, close - open - 1)));
            if (inner.size() == 1) return inner;
        }
    }
    return upper_text;
}

// The part before "(", trimmed.
std::string option_head(const std::string& upper_text) {
    return std::string(trim(std::string_view(upper_text).substr(0, upper_text.find('('))));
}

// The degree in "O3", "ORDER 4", "阶数5": leading Os dropped, an optional "+", digits only.
std::optional<std::uint32_t> typed_degree(std::string_view rest) {
    rest = trim(rest);
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty() || rest.size() > 9) return std::nullopt;
    std::uint32_t n = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return n;
}

constexpr const char* kDegreeHint = "请输入阶数 O<2-6>，例如 O3";

class SplineditCommand final : public Command {
public:
    enum Step : std::uint8_t {
        SelectSpline,
        SelectControlPoint,
        NewPosition,
        Done,
        AddPoint,
        EnterWeight
    };

    std::string name() const override { return "SPLINEDIT"; }
    CommandStatus status() const override {
        return step_ == Done ? CommandStatus::Completed : CommandStatus::Active;
    }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        switch (step_) {
            case SelectSpline:
                return CommandPrompt::selecting("选择样条曲线: ");
            case SelectControlPoint:
                p.message = "选择控制点或选项 [添加(A)/删除(D)/阶数(O)/闭合(C)/拟合(F)/退出(X)]: ";
                p.options = {"添加(A)", "删除(D)", "阶数(O)", "闭合(C)", "拟合(F)", "退出(X)"};
                p.requires_point = true;
                p.requires_input = true;
                return p;
            case NewPosition:
                return CommandPrompt::point("指定控制点的新位置: ");
            case AddPoint:
                return CommandPrompt::point("指定要添加控制点的曲线位置: ");
            case EnterWeight:
                p.message = "输入权值: ";
                p.expects_value = true;
                return p;
            case Done:
                p.message = "完成";
                return p;
        }
        return std::nullopt;
    }

    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                cancel();
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                if (step_ == Done) return CommandResult::unhandled();
                if (step_ == SelectSpline) return CommandResult::cancelled();
                spline_.reset();
                point_.reset();
                step_ = SelectSpline;
                return CommandResult::continued();
            case CommandInput::Kind::Point:
                break;
        }
        const Point2D at = input.where();
        switch (step_) {
            case SelectSpline:
                pick_spline(doc, at);
                return CommandResult::continued();
            case SelectControlPoint:
                if (auto i = nearest_control_point(doc, at, 8.0)) {
                    point_ = *i;
                    step_ = NewPosition;
                }
                return CommandResult::continued();
            case NewPosition:
                if (spline_ && point_ &&
                    !edit::move_spline_control_point(doc, *spline_, *point_, at)) {
                    point_.reset();
                    step_ = SelectControlPoint;
                }
                return CommandResult::continued();
            case AddPoint: {
                if (!spline_) return CommandResult::continued();
                if (auto err = edit::add_spline_control_point(doc, *spline_, at))
                    return CommandResult::error(err->message());
                step_ = SelectControlPoint;
                return CommandResult::continued();
            }
            default:
                return CommandResult::unhandled();
        }
    }

    CommandResult on_text(std::string_view text, cad::core::Document& doc) override {
        if (step_ == EnterWeight) {
            if (auto n = parse_finite(trim(text))) return on_number(*n, doc);
            return CommandResult::error("请输入数值权值");
        }
        // Deleting and weighting take the point chosen at the position step too.
        if (step_ != SelectControlPoint && step_ != NewPosition) return CommandResult::unhandled();
        const std::string u = upper(trim(text));
        const std::string k = option_key(u);
        for (const Unavailable& o : kUnavailable) {
            if (one_of(k, o.words)) return CommandResult::error(o.text);
        }
        if (k == "O") return CommandResult::message(kDegreeHint);
        const bool chinese = u.rfind("阶数", 0) == 0;
        if (chinese || u.rfind("ORDER", 0) == 0 || (u.rfind("O", 0) == 0 && u != "OPEN")) {
            if (u.find('(') != std::string::npos) return CommandResult::message(kDegreeHint);
            std::string_view rest(u);
            if (chinese) rest.remove_prefix(std::string_view("阶数").size());
            if (rest.rfind("ORDER", 0) == 0) rest.remove_prefix(5);
            while (!rest.empty() && rest.front() == 'O') rest.remove_prefix(1);
            const auto n = typed_degree(rest);
            if (!n || !spline_) return CommandResult::message(kDegreeHint);
            if (auto err = edit::set_spline_degree(doc, *spline_, *n))
                return CommandResult::error(err->message());
            point_.reset();
            return CommandResult::message(fmt::format("阶数已设为 {}", *n));
        }
        return on_option(std::string(trim(text)), u, k, doc);
    }

    CommandResult on_number(double value, cad::core::Document& doc) override {
        if (step_ != EnterWeight) return CommandResult::unhandled();
        step_ = SelectControlPoint;
        if (!spline_ || !point_) return CommandResult::continued();
        if (auto err = edit::set_spline_weight(doc, *spline_, *point_, value))
            return CommandResult::error(err->message());
        point_.reset();
        return CommandResult::continued();
    }

    std::optional<EntityId> created_id() const override { return spline_; }

    void cancel() override {
        step_ = Done;
        spline_.reset();
        point_.reset();
    }

private:
    CommandResult on_option(const std::string& typed, const std::string& u, const std::string& k,
                            cad::core::Document& doc) {
        const std::string head = option_head(u);
        if (k == "A" || head == "添加" || u == "ADD") {
            step_ = AddPoint;
            return CommandResult::continued();
        }
        if (k == "D" || head == "删除" || u == "DELETE") {
            if (!spline_ || !point_) return CommandResult::message("请先选择要删除的控制点");
            if (auto err = edit::delete_spline_control_point(doc, *spline_, *point_))
                return CommandResult::error(err->message());
            point_.reset();
            step_ = SelectControlPoint;
            return CommandResult::continued();
        }
        if (k == "W" || head == "权" || u == "WEIGHT") {
            if (!spline_ || !point_) return CommandResult::message("请先选择要设置权值的控制点");
            step_ = EnterWeight;
            return CommandResult::continued();
        }
        if (k == "C" || head == "闭合" || u == "CLOSE") return change(doc, edit::close_spline);
        if (u == "OPEN" || head == "打开") return change(doc, edit::open_spline);
        if (k == "R" || head == "反转" || u == "REVERSE") return change(doc, edit::reverse_spline);
        if (u == "ELEVATE" || head == "提升阶数") {
            const auto* e = spline_ ? cad::core::get_entity(doc, *spline_) : nullptr;
            const auto* s = e ? std::get_if<cad::core::Spline>(e) : nullptr;
            if (!s) return CommandResult::message(kDegreeHint);
            const std::uint32_t n = s->degree + 1;
            if (auto err = edit::set_spline_degree(doc, *spline_, n))
                return CommandResult::error(err->message());
            return CommandResult::message(fmt::format("阶数已设为 {}", n));
        }
        if (k == "X" || head == "退出" || u == "EXIT") {
            step_ = Done;
            return CommandResult::created(EntityId::random());
        }
        return CommandResult::error(fmt::format(
            "SPLINEDIT: 未知选项 '{}'. 可用: A/D/O/X；未实现: C/F/J/P/R… 见 SPLINEDITMATRIX",
            typed));
    }

    template <typename Op>
    CommandResult change(cad::core::Document& doc, Op op) {
        if (!spline_) return CommandResult::error("Invalid selection: Entity not found");
        if (auto err = op(doc, *spline_)) return CommandResult::error(err->message());
        point_.reset();
        step_ = SelectControlPoint;
        return CommandResult::continued();
    }

    void pick_spline(const cad::core::Document& doc, Point2D at) {
        double best = 10.0;
        std::optional<EntityId> found;
        for (const auto* e : cad::core::all_entities(doc)) {
            const auto* s = std::get_if<cad::core::Spline>(e);
            if (!s || s->control_points.empty()) continue;
            double d = std::numeric_limits<double>::infinity();
            for (const auto& p : s->control_points)
                d = std::min(d, std::hypot(p.x - at.x, p.y - at.y));
            if (d < best || (d == best && !found)) best = d, found = s->props.id;
        }
        if (found) {
            spline_ = found;
            point_.reset();
            step_ = SelectControlPoint;
        }
    }

    std::optional<std::size_t> nearest_control_point(const cad::core::Document& doc, Point2D at,
                                                     double reach) const {
        const auto* e = spline_ ? cad::core::get_entity(doc, *spline_) : nullptr;
        const auto* s = e ? std::get_if<cad::core::Spline>(e) : nullptr;
        if (!s) return std::nullopt;
        std::optional<std::size_t> best;
        double best_d = reach;
        for (std::size_t i = 0; i < s->control_points.size(); ++i) {
            const double d =
                std::hypot(s->control_points[i].x - at.x, s->control_points[i].y - at.y);
            if (d < best_d || (d == best_d && !best)) best_d = d, best = i;
        }
        return best;
    }

    Step step_ = SelectSpline;
    std::optional<EntityId> spline_;
    std::optional<std::size_t> point_;
};

}  // namespace

std::unique_ptr<Command> make_splinedit() { return std::make_unique<SplineditCommand>(); }

}  // namespace cad::cmd
