// MULTILINE: a multiline along clicked vertices, in the current multiline style, with its
// justification (top, zero, bottom) and scale. The record keeps the clicked path; its element
// lines are the style's offsets from it, worked out by whoever draws or writes it.
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/cmd/current_properties.h"
#include "cad/core/document.h"
#include "cad/core/entity.h"
#include "draw_support.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

constexpr const char* kJustificationNames[] = {"上", "无", "下"};

class MultilineCommand final : public StatusCommand {
public:
    std::string name() const override { return "MULTILINE"; }
    std::optional<EntityId> created_id() const override { return created_; }

    std::optional<CommandPrompt> prompt() const override {
        CommandPrompt p;
        switch (step_) {
            case Step::Justification:
                p.message = fmt::format("输入对正类型 [上(T)/无(Z)/下(B)] <{}>:",
                                        kJustificationNames[justification_]);
                p.options = {"上", "无", "下"};
                p.requires_input = true;
                return p;
            case Step::Scale:
                p.message = fmt::format("输入多线比例 <{}>:", number_text(scale_));
                p.requires_input = true;
                p.expects_value = true;
                return p;
            case Step::Style:
                p.message = fmt::format("输入多线样式名 <{}>:", style_);
                p.requires_input = true;
                return p;
            case Step::Path:
                break;
        }
        if (vertices_.empty()) {
            p = CommandPrompt::point(
                fmt::format("指定多线起点或 [对正(J)/比例(S)/样式(ST)]（对正={} 比例={} 样式={}）",
                            kJustificationNames[justification_], number_text(scale_), style_));
            p.options = {"对正", "比例", "样式"};
            return p;
        }
        p = CommandPrompt::point("指定多线下一点或 [右键完成]");
        // The words reach the command only when the prompt offers them.
        p.options = {"闭合", "放弃"};
        return p;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        if (style_.empty()) style_ = doc.current_mline_style;
        switch (input.kind) {
            case CommandInput::Kind::Point:
                if (step_ != Step::Path) return CommandResult::unhandled();
                cursor_ = input.where();
                vertices_.push_back(input.where());
                return CommandResult::continued();
            case CommandInput::Kind::Move:
                cursor_ = input.where();
                return vertices_.empty() ? CommandResult::unhandled() : CommandResult::continued();
            case CommandInput::Kind::RightClick:
                if (step_ == Step::Path && vertices_.size() >= 2) return create(doc);
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                if (!vertices_.empty()) status_ = CommandStatus::Cancelled;
                return CommandResult::unhandled();
        }
        return CommandResult::unhandled();
    }

    CommandResult on_number(double value, Document& doc) override {
        return on_text(number_text(value), doc);
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        if (style_.empty()) style_ = doc.current_mline_style;
        const std::string word = keyword(text);
        switch (step_) {
            case Step::Justification: {
                const int j = word == "T" || word == "TOP" || word == "上"      ? 0
                              : word == "Z" || word == "ZERO" || word == "无"   ? 1
                              : word == "B" || word == "BOTTOM" || word == "下" ? 2
                              : word.empty()                                    ? justification_
                                                                                : -1;
                if (j < 0) return CommandResult::error("无效对正类型");
                justification_ = j;
                step_ = Step::Path;
                return CommandResult::continued();
            }
            case Step::Scale: {
                if (!word.empty()) {
                    const auto v = parse_finite(word);
                    if (!v || *v == 0) return CommandResult::error("比例必须为非零数值");
                    scale_ = *v;
                }
                step_ = Step::Path;
                return CommandResult::continued();
            }
            case Step::Style: {
                const std::string typed(trim(text));
                if (!typed.empty()) {
                    if (!doc.mline_styles.count(typed)) {
                        return CommandResult::error(fmt::format("未找到多线样式 {}", typed));
                    }
                    style_ = typed;
                }
                step_ = Step::Path;
                return CommandResult::continued();
            }
            case Step::Path:
                break;
        }
        if (vertices_.empty()) {
            if (word == "J" || word == "JUSTIFICATION" || word == "对正")
                step_ = Step::Justification;
            else if (word == "S" || word == "SCALE" || word == "比例")
                step_ = Step::Scale;
            else if (word == "ST" || word == "STYLE" || word == "样式")
                step_ = Step::Style;
            else
                return CommandResult::unhandled();
            return CommandResult::continued();
        }
        if (word == "C" || word == "CLOSE" || word == "闭合") {
            if (vertices_.size() <= 2) return CommandResult::unhandled();
            vertices_.push_back(vertices_.front());
            return create(doc);
        }
        if (word == "U" || word == "UNDO" || word == "放弃") {
            vertices_.pop_back();
            return CommandResult::continued();
        }
        return CommandResult::unhandled();
    }

    std::optional<CommandPreview> preview() const override {
        if (vertices_.empty()) return std::nullopt;
        CommandPreview p;
        p.points = vertices_;
        p.points.push_back(cursor_);
        p.preview_type = PreviewType::Polyline;
        return p;
    }

private:
    enum class Step { Path, Justification, Scale, Style };

    CommandResult create(Document& doc) {
        std::vector<Point3D> path;
        path.reserve(vertices_.size());
        for (const Point2D& v : vertices_) path.push_back(flat(v));
        MlineEntity m = new_mline(std::move(path));
        m.scale = scale_;
        m.justification = static_cast<decltype(m.justification)>(justification_);
        // A style missing from the table is written and drawn as the standard two lines.
        m.style_name = style_;
        created_ = add_with_current_properties(doc, std::move(m));
        status_ = CommandStatus::Completed;
        return CommandResult::created(*created_);
    }

    std::vector<Point2D> vertices_;
    Point2D cursor_{};
    double scale_ = 1.0;
    int justification_ = 1;
    std::string style_;
    Step step_ = Step::Path;
    std::optional<EntityId> created_;
};

}  // namespace

std::unique_ptr<Command> make_multiline() { return std::make_unique<MultilineCommand>(); }

}  // namespace cad::cmd
