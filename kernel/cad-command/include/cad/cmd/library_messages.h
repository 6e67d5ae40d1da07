// The user's texts of the failures that the libraries below the command layer report as codes:
// the command layer and the engine word them through the catalogue in the interface language.
#pragma once

#include <initializer_list>
#include <string_view>

#include "cad/cmd/messages.h"
#include "cad/core/document_errors.h"
#include "cad/core/entity_check.h"
#include "cad/core/layout.h"
#include "cad/core/symbol_table.h"
#include "cad/core/viewport_options.h"
#include "cad/core/xref.h"
#include "cad/edit/blocks.h"
#include "cad/edit/corner.h"
#include "cad/edit/edit_errors.h"
#include "cad/edit/spline_edit.h"

namespace cad::cmd {

// "Invalid input: 阶数必须在 2 到 6 之间" and the like: the kind's wrapper round the reason.
Message spline_edit_error_message(const edit::SplineEditError& error);

// Why a fillet or chamfer was refused ("半径太大" and the like).
Message corner_edit_error_message(const edit::CornerEditError& error);

// Why an extend or a break was refused: in English the variant's name ("NoIntersection"), as the
// direct edit methods have always answered.
Message extend_error_message(const edit::ExtendError& error);
Message break_error_message(const core::BreakError& error);

// Why a name cannot name a block ("无效的块名: A<B").
Message block_name_fault_message(edit::BlockNameFault fault, const std::string& name);

// A value an edit would store that no drawing may hold ("radius: 必须大于 0").
Message entity_value_fault_message(const core::EntityValueFault& fault);

// Nesting too deep from the catalogue; the other kinds keep the reference library's own text.
Message xref_error_message(const core::XrefError& error);

// Why a table record (a layer, a style, a block name) or a layout was refused.
Message table_error_message(const core::TableError& error);
Message layout_error_message(const core::LayoutError& error);

// Why a page setup was refused, from the layout code's text; a text without a row stays as it is.
Message page_setup_error_message(const std::string& text);

// A text that a library below the command layer words in the English of one of `rows` (the
// row's one placeholder standing for a name or number in it), as that row's message; a text no
// row matches is shown as it is.
Message library_text_message(std::string_view text, std::initializer_list<MsgId> rows);

// Why a block could not be defined, an array made or a viewport option applied.
Message block_definition_error_message(std::string_view text);
Message array_error_message(std::string_view text);
Message viewport_option_error_message(std::string_view text);

// What a VPORT option did (a scale set, a lock, a query, the analysis of every viewport); the
// English is the viewport library's own wording.
Message vport_outcome_message(const core::VportOutcome& outcome);

// Why a reference could not be placed (its block not defined), from the edit library's text.
Message block_reference_error_message(std::string_view text);

// Why a document edit was refused: ALIGN's points, an entity gone or still referenced.
Message document_error_message(const core::DocumentError& error);

}  // namespace cad::cmd
