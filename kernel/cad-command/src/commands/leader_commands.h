// MLEADER (also made for the word LEADER) and TOLERANCE: a multileader from an arrow point, leader
// vertices and a text, and a feature control frame from a typed frame text (symbol;values;datums) and a click.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cad/cmd/command.h"

namespace cad::cmd {

class MleaderCommand final : public StatusCommand {
public:
    std::string name() const override { return "MLEADER"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override;
    std::optional<CommandPreview> preview() const override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    // Builds the multileader from the collected path, text point and text, adds it and completes.
    CommandResult create_mleader(cad::core::Document& doc);
    cad::core::Point3D last_vertex() const;

    std::optional<cad::core::Point3D> arrow_;
    std::optional<cad::core::Point3D> text_point_;
    cad::core::Point2D cursor_{};
    std::vector<cad::core::Point3D> vertices_;
    std::optional<std::string> text_;
    bool finished_ = false;
    std::optional<cad::core::EntityId> created_;
};

class ToleranceCommand final : public StatusCommand {
public:
    std::string name() const override { return "TOLERANCE"; }
    std::optional<CommandPrompt> prompt() const override;
    CommandResult on_input(const CommandInput& input, cad::core::Document& doc) override;
    CommandResult on_text(std::string_view text, cad::core::Document& doc) override;
    std::optional<cad::core::EntityId> created_id() const override { return created_; }

private:
    std::string frame_;  // "symbol;values;datums" as typed, trimmed
    std::optional<cad::core::EntityId> created_;
};

}  // namespace cad::cmd
