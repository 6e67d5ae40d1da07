// TABLEDIT: click a table cell, then type its new text. The table is changed in place (same id
// and handle), as one undo step; Enter alone keeps the text.
#include <memory>

#include <fmt/format.h>

#include "cad/cmd/command.h"
#include "cad/core/entity_store.h"
#include "cad/edit/transform.h"

namespace cad::cmd {

using namespace cad::core;

namespace {

struct CellHit {
    EntityId table;
    std::size_t row = 0, col = 0;
};

// The cell of a table under the point: rows run down from the top-left corner (the first one
// the header's height, the others the data rows'), columns to the right (20 wide when the style
// does not list a width). The topmost table wins where tables overlap.
std::optional<CellHit> cell_at(const Document& doc, Point2D p) {
    std::optional<CellHit> hit;
    for (const Entity* e : collect_entities_in_order(doc)) {
        const auto* t = entity_if<TableEntity>(e);
        if (!t || t->rows == 0 || t->cols == 0) continue;
        double top = t->position.y;
        std::optional<std::size_t> row;
        for (std::size_t r = 0; r < t->rows && !row; ++r) {
            const double h = r == 0 ? t->style.header_row_height : t->style.data_row_height;
            if (p.y <= top && p.y >= top - h) row = r;
            top -= h;
        }
        double left = t->position.x;
        std::optional<std::size_t> col;
        for (std::size_t c = 0; c < t->cols && !col; ++c) {
            const double w = c < t->style.column_widths.size() ? t->style.column_widths[c] : 20.0;
            if (p.x >= left && p.x <= left + w) col = c;
            left += w;
        }
        if (row && col) hit = CellHit{t->props.id, *row, *col};
    }
    return hit;
}

// A merged cell's text lives in the cell it was merged into.
std::pair<std::size_t, std::size_t> text_cell(const TableEntity& t, std::size_t row,
                                              std::size_t col) {
    if (row < t.cells.size() && col < t.cells[row].size()) {
        const TableCell& cell = t.cells[row][col];
        if (cell.merged && cell.merge_src && cell.merge_src->first < t.cells.size() &&
            cell.merge_src->second < t.cells[cell.merge_src->first].size()) {
            return {cell.merge_src->first, cell.merge_src->second};
        }
    }
    return {row, col};
}

class TableEditCommand final : public StatusCommand {
public:
    std::string name() const override { return "TABLEDIT"; }
    std::optional<EntityId> created_id() const override { return edited_; }

    std::optional<CommandPrompt> prompt() const override {
        if (is_finished(status_)) return std::nullopt;
        if (!cell_) return CommandPrompt::point(msg(MsgId::kTableCellPrompt));
        CommandPrompt p;
        p.say(msg(MsgId::kTableCellTextPrompt, current_));
        p.requires_input = true;
        return p;
    }

    CommandResult on_input(const CommandInput& input, Document& doc) override {
        switch (input.kind) {
            case CommandInput::Kind::Move:
                return CommandResult::unhandled();
            case CommandInput::Kind::Cancel:
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::RightClick:
                if (cell_) return on_text("", doc);
                status_ = CommandStatus::Cancelled;
                return CommandResult::cancelled();
            case CommandInput::Kind::Point:
                break;
        }
        if (cell_) return CommandResult::unhandled();
        const auto hit = cell_at(doc, input.where());
        if (!hit) return CommandResult::error(msg(MsgId::kTableNoCell));
        const Entity& picked = *get_entity(doc, hit->table);
        if (cad::edit::on_locked_layer(doc, picked))
            return CommandResult::error(msg(MsgId::kLayerLocked));
        const auto& table = entity_get<TableEntity>(picked);
        const auto [row, col] = text_cell(table, hit->row, hit->col);
        cell_ = CellHit{hit->table, row, col};
        current_ = row < table.cells.size() && col < table.cells[row].size()
                       ? table.cells[row][col].text
                       : std::string();
        return CommandResult::continued();
    }

    CommandResult on_text(std::string_view text, Document& doc) override {
        if (!cell_) return CommandResult::error(msg(MsgId::kTableSelectCellFirst));
        const Entity* e = get_entity(doc, cell_->table);
        const auto* table = e ? entity_if<TableEntity>(e) : nullptr;
        if (!table) return CommandResult::error(msg(MsgId::kTableGone));
        status_ = CommandStatus::Completed;
        edited_ = cell_->table;
        if (text.empty() || text == current_) return CommandResult::created(*edited_);
        TableEntity changed = *table;
        // Tables read from files may hold fewer cells than their size says.
        if (changed.cells.size() <= cell_->row) changed.cells.resize(cell_->row + 1);
        auto& cells = changed.cells[cell_->row];
        if (cells.size() <= cell_->col)
            cells.resize(cell_->col + 1, TableCell{"", false, std::nullopt, "Standard", 2.5});
        cells[cell_->col].text = std::string(text);
        replace_entity(doc, cell_->table, Entity{std::move(changed)});
        return CommandResult::created(*edited_);
    }

private:
    std::optional<CellHit> cell_;
    std::string current_;
    std::optional<EntityId> edited_;
};

}  // namespace

std::unique_ptr<Command> make_tabledit() { return std::make_unique<TableEditCommand>(); }

}  // namespace cad::cmd
