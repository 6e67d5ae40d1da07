// LINE, XLINE, RAY and POINT: the simplest drawing commands, each adding one entity from one or
// two picked points.
#pragma once

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "cad/cmd/command.h"

namespace cad::cmd {

class LineCommand final : public StatusCommand {
public:
    // A segment drawn earlier in the same run of LINE: what U removes and C closes to.
    struct Segment {
        cad::core::EntityId id;
        cad::core::Point2D start;
    };

    std::string name() const override { return "LINE"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }
    bool start_at_point(double x, double y) override;

    // The segments of this run, this one's included once it is drawn; none after C closed it.
    std::vector<Segment> chain() const;
    // Starts the next segment at the end of the chain's last one.
    void continue_chain(std::vector<Segment> chain, const cad::core::Point2D& from);
    bool closed() const { return closed_; }
    const std::optional<cad::core::Point2D>& start() const { return start_; }

private:
    cad::core::Point2D ortho(const cad::core::Point2D& p, const cad::core::Document& doc) const;
    CommandResult add_segment(const cad::core::Point2D& end, cad::core::Document& doc);
    CommandResult undo_segment(cad::core::Document& doc);
    // Enter ends the run: what was drawn stays.
    CommandResult end_run();

    std::vector<Segment> chain_;
    bool closed_ = false;
    std::optional<cad::core::Point2D> start_;
    std::optional<cad::core::Point2D> end_;
    std::optional<cad::core::Point2D> cursor_;
    std::optional<cad::core::EntityId> created_;
};

// XLINE and RAY share one layout; they differ in the record they add, the second prompt and the
// preview type.
class DirectedLineCommand : public StatusCommand {
public:
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

protected:
    virtual MsgId second_prompt() const = 0;
    virtual PreviewType preview_type() const = 0;
    virtual cad::core::Entity make_record(const cad::core::Point3D& origin,
                                          const cad::core::Point3D& direction) const = 0;

private:
    std::optional<cad::core::Point2D> base_;
    std::optional<cad::core::Point2D> cursor_;
    std::optional<cad::core::EntityId> created_;
};

class XLineCommand final : public DirectedLineCommand {
public:
    std::string name() const override { return "XLINE"; }

protected:
    MsgId second_prompt() const override { return MsgId::kXlineDirectionPrompt; }
    PreviewType preview_type() const override { return PreviewType::XLine; }
    cad::core::Entity make_record(const cad::core::Point3D& origin,
                                  const cad::core::Point3D& direction) const override;
};

class RayCommand final : public DirectedLineCommand {
public:
    std::string name() const override { return "RAY"; }

protected:
    MsgId second_prompt() const override { return MsgId::kRayThroughPrompt; }
    PreviewType preview_type() const override { return PreviewType::Line; }
    cad::core::Entity make_record(const cad::core::Point3D& origin,
                                  const cad::core::Point3D& direction) const override;
};

class PointCommand final : public StatusCommand {
public:
    std::string name() const override { return "POINT"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    std::optional<cad::core::EntityId> created_;
};

}  // namespace cad::cmd
