// MLEADER (also made for the word LEADER) and TOLERANCE: a multileader from an arrow point, leader
// vertices and a text, and a feature control frame from a typed frame text (symbol;values;datums)
// and a click.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cad/cmd/command.h"
#include "cad/cmd/command_text.h"
#include "cad/core/document.h"
#include "cad/core/entity_store.h"

namespace cad::cmd {

using cad::core::Point3D;

namespace {

// Two click-and-text commands that each collect their input in members and add one annotation
// entity at the end. The multileader takes an arrow point, then path vertices until a right click,
// then either a click or a typed text, and both of these lead to create_mleader. The tolerance
// takes its frame text first and splits it into symbol, values and datums only when the insertion
// point is clicked. In both, the members filled so far decide what the next input means, and
// created_ holds the new id once the entity is in the document.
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

    // Unset until the first click. The other steps test it to know whether the command has begun,
    // and last_vertex dereferences it when there are no vertices.
    std::optional<cad::core::Point3D> arrow_;
    std::optional<cad::core::Point3D> text_point_;
    // Last pointer position, the loose end of the preview. Clicks update it as well as moves, so
    // the preview starts at the arrow point even before the pointer moves again.
    cad::core::Point2D cursor_{};
    std::vector<cad::core::Point3D> vertices_;
    std::optional<std::string> text_;
    // Set by the right click that ends the path. From then on a click places the text instead of
    // adding a vertex, and on_text begins to accept input.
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

}  // namespace

namespace {

// DIMASZ and DIMTXT as reals; a missing or text value counts as 2.5.
double dimension_setting(const cad::core::Document& doc, std::string_view name) {
    return doc.sys_vars->get_sysvar_real(name).value_or(2.5);
}

// The trimmed, non-empty parts of a piece split at ",".
std::vector<std::string> listed(std::string_view piece) {
    std::vector<std::string> out;
    while (true) {
        // The last part has no comma after it, so find gives npos and substr takes the whole rest.
        // For "0.1, ,A," the loop sees "0.1", a blank, "A" and an empty rest, and returns "0.1"
        // and "A".
        const auto comma = piece.find(',');
        const std::string_view part = trim(piece.substr(0, comma));
        if (!part.empty()) out.emplace_back(part);
        if (comma == std::string_view::npos) break;
        piece.remove_prefix(comma + 1);
    }
    return out;
}

}  // namespace

// ---- MLEADER ----

std::optional<CommandPrompt> MleaderCommand::prompt() const {
    if (!arrow_) return CommandPrompt::point(msg(MsgId::kLeaderArrowPrompt));
    if (finished_) {
        CommandPrompt p = CommandPrompt::point(msg(MsgId::kLeaderTextPrompt));
        p.requires_input = true;
        return p;
    }
    if (!text_point_) return CommandPrompt::point(msg(MsgId::kLeaderNextPointPrompt));
    return std::nullopt;
}

Point3D MleaderCommand::last_vertex() const {
    // Needs arrow_ to be set when the path is empty. Callers reach this only with finished_ set,
    // which itself requires an arrow point.
    return vertices_.empty() ? *arrow_ : vertices_.back();
}

CommandResult MleaderCommand::create_mleader(cad::core::Document& doc) {
    const double arrow_size = dimension_setting(doc, "DIMASZ");
    const double text_height = dimension_setting(doc, "DIMTXT");
    const Point3D last = last_vertex();
    const Point3D text_point = text_point_.value_or(*arrow_);
    // The landing runs toward the text: +1 when the text is to the right of the last vertex or
    // exactly above or below it, -1 when it is to the left.
    const double side = text_point.x - last.x >= 0.0 ? 1.0 : -1.0;

    cad::core::MLeader leader;
    leader.arrow_head_position = *arrow_;
    leader.vertices.push_back(*arrow_);
    leader.vertices.insert(leader.vertices.end(), vertices_.begin(), vertices_.end());
    // The landing end becomes one more vertex, level with the last one and two arrow sizes away.
    // With an arrow size of 2.5 and a last vertex at (20, 5), text at x = 30 puts it at (25, 5)
    // and text at x = 12 puts it at (15, 5).
    leader.vertices.push_back({last.x + 2.0 * arrow_size * side, last.y, 0.0});
    leader.has_dogleg = true;
    leader.dogleg_vector = {side, 0.0};

    auto record =
        cad::core::new_mleader(cad::core::new_text(text_point, text_.value_or(""), text_height));
    record.style.name = doc.current_mleader_style;
    record.style.text_height = text_height;
    record.style.arrow_size = arrow_size;
    // Must match the distance used for the landing vertex above, or the stored length and the
    // drawn path would disagree.
    record.style.dogleg_length = 2.0 * arrow_size;
    record.leaders.push_back(std::move(leader));
    const auto id = cad::core::add_entity(doc, std::move(record));
    created_ = id;
    status_ = CommandStatus::Completed;
    return CommandResult::created(id);
}

CommandResult MleaderCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    const Point3D p{input.x, input.y, 0.0};
    switch (input.kind) {
        case CommandInput::Kind::Move:
            cursor_ = input.where();
            // Before the arrow point is placed there is nothing to preview, so the move is left
            // unhandled.
            return arrow_ ? CommandResult::continued() : CommandResult::unhandled();
        case CommandInput::Kind::Point:
            if (!arrow_) {
                arrow_ = p;
                cursor_ = input.where();
                return CommandResult::continued();
            }
            if (!finished_) {
                vertices_.push_back(p);
                cursor_ = input.where();
                return CommandResult::continued();
            }
            // Typed text creates the leader at once in on_text, so a leader finished by this click
            // has no text and is built with an empty string.
            text_point_ = p;
            return create_mleader(doc);
        case CommandInput::Kind::RightClick:
            if (!arrow_ || finished_) return CommandResult::unhandled();
            finished_ = true;
            // A leader needs a segment to land on: without one it runs 10 units to the right.
            if (vertices_.empty()) vertices_.push_back({arrow_->x + 10.0, arrow_->y, 0.0});
            return CommandResult::continued();
        case CommandInput::Kind::Cancel:
            // A cancel before the arrow point leaves the status unchanged.
            if (arrow_) status_ = CommandStatus::Cancelled;
            return CommandResult::unhandled();
    }
    return CommandResult::unhandled();
}

CommandResult MleaderCommand::on_text(std::string_view text, cad::core::Document& doc) {
    if (!finished_) return CommandResult::unhandled();
    // Blank input leaves text_ unset but still creates the leader, with empty text. Other text is
    // stored as typed, with its outer blanks.
    if (!trim(text).empty()) text_ = std::string(text);
    const Point3D last = last_vertex();
    // Typed text needs no placing click: it goes 2 units to the right of the last vertex, which
    // also makes the landing run to the right.
    text_point_ = Point3D{last.x + 2.0, last.y, 0.0};
    return create_mleader(doc);
}

std::optional<CommandPreview> MleaderCommand::preview() const {
    if (!arrow_) return std::nullopt;
    if (finished_) {
        const Point3D last = last_vertex();
        return CommandPreview{{{last.x, last.y}, cursor_}, false, PreviewType::Line};
    }
    std::vector<cad::core::Point2D> points{{arrow_->x, arrow_->y}};
    for (const auto& v : vertices_) points.push_back({v.x, v.y});
    points.push_back(cursor_);
    return CommandPreview{std::move(points), false, PreviewType::Polyline};
}

// ---- TOLERANCE ----

std::optional<CommandPrompt> ToleranceCommand::prompt() const {
    if (is_finished(status_)) return std::nullopt;
    // An empty frame_ alone does not mean the text is still awaited, since Enter may have left it
    // empty. The status tells the two cases apart.
    if (status_ == CommandStatus::Active && frame_.empty()) {
        CommandPrompt p;
        p.say(msg(MsgId::kToleranceSpecPrompt));
        p.requires_input = true;
        return p;
    }
    return CommandPrompt::point(msg(MsgId::kInsertionPointPrompt));
}

CommandResult ToleranceCommand::on_text(std::string_view text, cad::core::Document&) {
    // Only the first step takes text: an Enter at the insertion step must not wipe a frame
    // text already typed.
    if (status_ != CommandStatus::Active || !frame_.empty()) return CommandResult::unhandled();
    frame_ = std::string(trim(text));
    // Moves on even when the trimmed text is empty; the click then falls back to the default
    // symbol.
    status_ = CommandStatus::Running;
    return CommandResult::continued();
}

CommandResult ToleranceCommand::on_input(const CommandInput& input, cad::core::Document& doc) {
    switch (input.kind) {
        case CommandInput::Kind::Move:
        case CommandInput::Kind::RightClick:
            return CommandResult::unhandled();
        case CommandInput::Kind::Cancel:
            status_ = CommandStatus::Cancelled;
            return CommandResult::unhandled();
        case CommandInput::Kind::Point:
            break;
    }
    // Covers both an empty Enter and a click made before any text was given.
    if (frame_.empty()) frame_ = "⏥";  // flatness
    std::vector<std::string_view> pieces;
    // The pieces are views into frame_, so frame_ must stay unchanged until the record has been
    // filled.
    std::string_view rest = frame_;
    while (true) {
        const auto semicolon = rest.find(';');
        pieces.push_back(rest.substr(0, semicolon));
        if (semicolon == std::string_view::npos) break;
        rest.remove_prefix(semicolon + 1);
    }
    // There is at least one piece, because the loop pushes before it tests for the end.
    // "⏥;0.1,0.2;A,B" gives the symbol "⏥", the values "0.1" and "0.2" and the datums "A" and "B";
    // missing pieces leave their lists alone and a fourth piece is ignored.
    auto record = cad::core::new_tolerance({input.x, input.y, 0.0}, std::string(trim(pieces[0])));
    record.rotation = 0.0;
    if (pieces.size() > 1) record.tolerance_values = listed(pieces[1]);
    if (pieces.size() > 2) record.datum_refs = listed(pieces[2]);
    const auto id = cad::core::add_entity(doc, std::move(record));
    created_ = id;
    status_ = CommandStatus::Completed;
    return CommandResult::created(id);
}

std::unique_ptr<Command> make_mleader() { return std::make_unique<MleaderCommand>(); }
std::unique_ptr<Command> make_tolerance() { return std::make_unique<ToleranceCommand>(); }

}  // namespace cad::cmd
