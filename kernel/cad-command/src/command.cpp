// The shared default bodies of the command interface and the names of its values.
#include "cad/cmd/command.h"

#include "cad/cmd/stepped_edit.h"

namespace cad::cmd {

std::string_view status_name(CommandStatus status) {
    switch (status) {
        case CommandStatus::Inactive:
            return "Inactive";
        case CommandStatus::Active:
            return "Active";
        case CommandStatus::Running:
            return "Running";
        case CommandStatus::Completed:
            return "Completed";
        case CommandStatus::Cancelled:
            return "Cancelled";
    }
    // Reached only by a value that no case names, such as a number cast to the enum; it then reads
    // as an idle command.
    return "Inactive";
}

std::string_view preview_type_name(PreviewType type) {
    switch (type) {
        case PreviewType::Line:
            return "line";
        case PreviewType::Circle:
            return "circle";
        case PreviewType::Arc:
            return "arc";
        case PreviewType::Rectangle:
            return "rectangle";
        case PreviewType::Polygon:
            return "polygon";
        case PreviewType::Polyline:
            return "polyline";
        case PreviewType::Ellipse:
            return "ellipse";
        case PreviewType::Spline:
            return "spline";
        case PreviewType::XLine:
            return "xline";
        case PreviewType::Point:
            return "point";
    }
    return "line";
}

// The default input handlers answer unhandled, so a command overrides just the kinds of input it
// takes and the rest are refused.
CommandResult Command::on_window(double, double, double, double, bool, cad::core::Document&) {
    return CommandResult::unhandled();
}
CommandResult Command::on_text(std::string_view, cad::core::Document&) {
    return CommandResult::unhandled();
}
CommandResult Command::on_number(double, cad::core::Document&) {
    return CommandResult::unhandled();
}
bool Command::apply_arguments(std::string_view) { return false; }
// Hands the ids over as the text "sel:id,id", the form add_selection_from_arguments reads, so a
// command that overrides only apply_arguments gets pre-selections too. With that default left in
// place the answer is false. An empty list still passes on the bare "sel:".
bool Command::apply_selection(const std::vector<cad::core::EntityId>& ids) {
    std::string text = "sel:";
    // Room for the 4 characters of "sel:" and, per id, 36 of UUID text plus a comma: two ids
    // reserve 78 and fill 77, so a large selection does not regrow the string.
    text.reserve(4 + ids.size() * 37);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i != 0) text += ',';
        cad::core::append_uuid_text(text, ids[i].bytes);
    }
    return apply_arguments(text);
}
std::optional<CommandPreview> Command::preview() const { return std::nullopt; }
std::optional<cad::core::EntityId> Command::created_id() const { return std::nullopt; }
bool Command::start_at_point(double, double) { return false; }

// Null means that the command has no sliced edit to hand over.
std::unique_ptr<SteppedEdit> Command::take_stepped_edit() { return nullptr; }

}  // namespace cad::cmd
