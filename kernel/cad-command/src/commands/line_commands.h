// LINE, XLINE, RAY and POINT: the simplest drawing commands, each adding one entity from one or
// two picked points.
#pragma once

#include <optional>

#include "cad/cmd/command.h"

namespace cad::cmd {

class LineCommand final : public StatusCommand {
public:
    std::string name() const override { return "LINE"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }
    bool start_at_point(double x, double y) override;

private:
    cad::core::Point2D ortho(const cad::core::Point2D& p, const cad::core::Document& doc) const;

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
    virtual const char* second_prompt() const = 0;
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
    const char* second_prompt() const override { return "指定方向点"; }
    PreviewType preview_type() const override { return PreviewType::XLine; }
    cad::core::Entity make_record(const cad::core::Point3D& origin,
                                  const cad::core::Point3D& direction) const override;
};

class RayCommand final : public DirectedLineCommand {
public:
    std::string name() const override { return "RAY"; }

protected:
    const char* second_prompt() const override { return "指定通过点"; }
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
