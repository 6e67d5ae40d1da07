// Codes of the editing and reference libraries turned into catalogue messages.
#include "cad/cmd/library_messages.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cad/core/viewport_xp_scale.h"

namespace cad::cmd {

namespace {

// There is no default label, so a compiler that checks enum switches can point out a reason added
// later without a case. The return after the switch covers values outside the enumerators.
MsgId spline_edit_reason_message(edit::SplineEditError::Reason reason) {
    using R = edit::SplineEditError::Reason;
    switch (reason) {
        case R::EntityNotFound:
            return MsgId::kSplineEditEntityNotFound;
        case R::NotSpline:
            return MsgId::kSplineEditNotSpline;
        case R::LayerLocked:
            return MsgId::kSplineEditLayerLocked;
        case R::IndexOutOfRange:
            return MsgId::kSplineEditIndexOutOfRange;
        case R::IndexOutOfRangeOf:
            return MsgId::kSplineEditIndexOutOfRangeOf;
        case R::DeleteTooFew:
            return MsgId::kSplineEditDeleteTooFew;
        case R::DegreeOutOfRange:
            return MsgId::kSplineEditDegreeRange;
        case R::DegreeTooFew:
            return MsgId::kSplineEditDegreeTooFew;
        case R::AddAtEnd:
            return MsgId::kSplineEditAddAtEnd;
        case R::WeightNotPositive:
            return MsgId::kSplineEditWeightNotPositive;
        case R::AlreadyClosed:
            return MsgId::kSplineEditAlreadyClosed;
        case R::TooFewToClose:
            return MsgId::kSplineEditTooFewToClose;
        case R::NotClosed:
            return MsgId::kSplineEditNotClosed;
        case R::TooFewToOpen:
            return MsgId::kSplineEditTooFewToOpen;
        case R::JoinSelf:
            return MsgId::kSplineEditJoinSelf;
        case R::EndsApart:
            return MsgId::kSplineEditEndsApart;
        case R::PrecisionOutOfRange:
            return MsgId::kSplineEditPrecisionRange;
    }
    return MsgId::kSplineEditNotSpline;
}

}  // namespace

// The result is two messages deep: the reason, with its numbers, becomes the only argument of a
// message chosen by the kind. ExecutionFailed with EndsApart yields kSplineEditFailed holding
// kSplineEditEndsApart, and both layers are put into words only when the text is rendered.
Message spline_edit_error_message(const edit::SplineEditError& error) {
    Message reason{spline_edit_reason_message(error.reason), {}};
    // Order matters: the first value fills {0} of the reason's template, the second {1}, and so
    // on.
    for (std::int64_t value : error.values) reason.args.emplace_back(value);
    switch (error.kind) {
        case edit::SplineEditError::Kind::InvalidSelection:
            return msg(MsgId::kSplineEditInvalidSelection, std::move(reason));
        case edit::SplineEditError::Kind::ExecutionFailed:
            return msg(MsgId::kSplineEditFailed, std::move(reason));
        case edit::SplineEditError::Kind::InvalidInput:
            // InvalidInput shares the return below with any kind outside the enumerators.
            break;
    }
    return msg(MsgId::kSplineEditInvalidInput, std::move(reason));
}

// An empty name gets a message without arguments, since there is no name to show; the other two
// faults pass the name on.
Message block_name_fault_message(edit::BlockNameFault fault, const std::string& name) {
    switch (fault) {
        case edit::BlockNameFault::Empty:
            break;
        case edit::BlockNameFault::InvalidCharacter:
            return msg(MsgId::kBlockNameInvalid, name);
        case edit::BlockNameFault::Reserved:
            return msg(MsgId::kBlockNameReserved, name);
    }
    return msg(MsgId::kInsertNameRequired);
}

Message entity_value_fault_message(const core::EntityValueFault& fault) {
    using R = core::EntityValueFault::Reason;
    // NotFinite is the starting value, so its case only breaks, and a reason outside the
    // enumerators ends up with the same message.
    MsgId id = MsgId::kEntityValueNotFinite;
    switch (fault.reason) {
        case R::NotFinite:
            break;
        case R::NotPositive:
            id = MsgId::kEntityValueNotPositive;
            break;
        case R::Negative:
            id = MsgId::kEntityValueNegative;
            break;
        case R::RatioOutOfRange:
            id = MsgId::kEntityValueRatioRange;
            break;
        case R::Zero:
            id = MsgId::kEntityValueZero;
            break;
        case R::ColourIndexOutOfRange:
            id = MsgId::kEntityValueColourIndex;
            break;
        case R::LineWeightOutOfRange:
            id = MsgId::kEntityValueLineWeight;
            break;
        case R::UnknownLinetype:
            id = MsgId::kEntityValueUnknownLinetype;
            break;
        case R::NotInDrawing:
            id = MsgId::kEntityValueNotInDrawing;
            break;
    }
    // Whatever the reason, the field is the single argument, so each of these templates can use
    // {0} and nothing beyond it.
    return msg(id, fault.field);
}

// Only Unsupported carries the detail into its message. A kind without a case falls through to the
// error's own wording, which passes through verbatim and so reads the same in both languages.
Message corner_edit_error_message(const edit::CornerEditError& error) {
    using K = edit::CornerEditError::Kind;
    switch (error.kind) {
        case K::EntityNotFound:
            return msg(MsgId::kCornerEntityNotFound);
        case K::Unsupported:
            return msg(MsgId::kCornerUnsupported, error.detail);
        case K::ParallelLines:
            return msg(MsgId::kCornerParallelLines);
        case K::InvalidDistance:
            return msg(MsgId::kChamferInvalidDistance);
        case K::TransactionFailed:
            return msg(MsgId::kCornerTransactionFailed);
        case K::LockedLayer:
            return msg(MsgId::kCornerLockedLayer);
        case K::RadiusTooLarge:
            return msg(MsgId::kCornerRadiusTooLarge);
        case K::NoCorner:
            return msg(MsgId::kCornerNoCorner);
    }
    return verbatim(error.message());
}

// Failures that also occur when breaking an entity use the same kEdit ids as break_error_message,
// so rewording one of those rows changes both commands.
Message extend_error_message(const edit::ExtendError& error) {
    using K = edit::ExtendError::Kind;
    switch (error.kind) {
        case K::EntityNotFound:
            return msg(MsgId::kEditEntityNotFound);
        case K::BoundaryNotFound:
            return msg(MsgId::kEditBoundaryNotFound);
        case K::UnsupportedEntityType:
            return msg(MsgId::kEditUnsupportedEntityType, core::quoted_text(error.entity_type));
        case K::NoIntersection:
            return msg(MsgId::kEditNoIntersection);
        case K::TransactionFailed:
            return msg(MsgId::kEditTransactionFailed);
    }
    return verbatim(error.message());
}

// The entity type goes through quoted_text just as in extend_error_message; keep the two alike,
// because they fill the same template.
Message break_error_message(const core::BreakError& error) {
    using K = core::BreakError::Kind;
    switch (error.kind) {
        case K::EntityNotFound:
            return msg(MsgId::kEditEntityNotFound);
        case K::UnsupportedEntityType:
            return msg(MsgId::kEditUnsupportedEntityType, core::quoted_text(error.entity_type));
        case K::PointNotOnEntity:
            return msg(MsgId::kEditPointNotOnEntity);
        case K::InvalidBreakPoints:
            return msg(MsgId::kEditInvalidBreakPoints);
        case K::TransactionFailed:
            return msg(MsgId::kEditTransactionFailed);
    }
    return verbatim(error.message());
}

// TooDeep is the only kind with a catalogue entry here. Its arguments are the depth reached and
// then the limit, in that order; other kinds keep their own wording.
Message xref_error_message(const core::XrefError& error) {
    if (error.kind == core::XrefError::Kind::TooDeep)
        return msg(MsgId::kXrefTooDeep, error.depth, core::kXrefNestLimit);
    return verbatim(error.message());
}

// Each of the three kinds passes the record's name as {0}; the kind of table is not part of the
// message.
Message table_error_message(const core::TableError& error) {
    using K = core::TableError::Kind;
    switch (error.kind) {
        case K::AlreadyExists:
            return msg(MsgId::kTableRecordExists, error.name);
        case K::NotFound:
            return msg(MsgId::kTableRecordNotFound, error.name);
        case K::ReservedName:
            return msg(MsgId::kTableReservedName, error.name);
    }
    return verbatim(error.message());
}

Message layout_error_message(const core::LayoutError& error) {
    using K = core::LayoutError::Kind;
    switch (error.kind) {
        case K::DuplicateName:
            return msg(MsgId::kLayoutDuplicateName, error.detail);
        case K::EmptyName:
            return msg(MsgId::kLayoutNameEmpty);
        case K::NotFound:
            return msg(MsgId::kEngineLayoutNotFound);
        case K::RemoveModel:
            return msg(MsgId::kLayoutModelNotRemoved);
        case K::RenameModel:
            return msg(MsgId::kLayoutModelNotRenamed);
        // Here detail is a refusal sentence rather than a name, so it is looked up by its text
        // instead of being inserted as an argument.
        case K::InvalidPageSetup:
            return page_setup_error_message(error.detail);
    }
    return verbatim(error.message());
}

// The lookup compares whole strings, so a refusal must match its row letter for letter. Rewording
// one where it is raised without changing the row here makes it fall back to verbatim English. Two
// rows share kEngineNotFinite, so scale and margins give the same message.
Message page_setup_error_message(const std::string& text) {
    // The layout code words its refusals in the catalogue's English; these are all it has.
    static constexpr std::pair<std::string_view, MsgId> kRows[] = {
        {"unknown paper size", MsgId::kPlotUnknownPaperSize},
        {"invalid paper size", MsgId::kPlotInvalidPaperSize},
        {"unknown orientation", MsgId::kPlotUnknownOrientation},
        {"plot scale must be a finite number", MsgId::kEngineNotFinite},
        {"margins must be finite numbers", MsgId::kEngineNotFinite},
        {"layout not found", MsgId::kEngineLayoutNotFound},
        {"margins exceed paper size", MsgId::kPlotMarginsExceedPaper},
    };
    for (const auto& [english, id] : kRows) {
        if (text == english) return msg(id);
    }
    return verbatim(text);
}

// The error is a variant, tested one alternative at a time: transaction, then entity, then invalid
// input. Only the last is identified by its text.
Message document_error_message(const core::DocumentError& error) {
    if (std::holds_alternative<core::TransactionError>(error.error))
        return msg(MsgId::kEngineNoActiveEdit);
    if (const auto* e = std::get_if<core::EntityError>(&error.error)) {
        // Any entity error other than NotFound is reported as a reference still held, naming the
        // entity that refers to it.
        if (e->kind == core::EntityError::Kind::NotFound) return msg(MsgId::kEditEntityNotFound);
        return msg(MsgId::kEngineEntityReferenced, e->referrer.to_string());
    }
    // ALIGN is the one edit that refuses its input at this level.
    static constexpr std::pair<std::string_view, MsgId> kRows[] = {
        {"Source points are degenerate (coincident)", MsgId::kAlignSourceCoincident},
        {"Destination points are degenerate (coincident)", MsgId::kAlignTargetCoincident},
        {"Points must be finite numbers within range", MsgId::kAlignPointsOutOfRange},
    };
    // This relies on InvalidInput being the only alternative left; std::get throws if another one
    // is ever added to the variant without a test above.
    const std::string& text = std::get<core::InvalidInput>(error.error).text;
    for (const auto& [english, id] : kRows) {
        // The specific cause is nested inside the general invalid-input message, so both parts
        // follow the reader's language.
        if (text == english) return msg(MsgId::kEditInvalidInput, msg(id));
    }
    return verbatim(error.message());
}

// Works a catalogue template backwards: finds the row whose English text could have produced the
// given sentence and recovers the argument. For a template such as Layer {0} is locked, the text
// Layer A1 is locked has 6 characters before the hole and 10 after it, so the 2 in between, A1,
// become the argument. Rows are tried in order and the first match wins, so a narrow template
// belongs before a broader one.
Message library_text_message(std::string_view text, std::initializer_list<MsgId> rows) {
    for (const MsgId id : rows) {
        // The English column is used whatever language the user reads, because the incoming texts
        // are compared as English.
        const std::string_view english = message_template(id, Language::English);
        const std::size_t hole = english.find("{0}");
        // Without a hole the whole text must be equal. Only {0} is recognised, so any other
        // placeholder in a template is compared as literal characters.
        if (hole == std::string_view::npos) {
            if (text == english) return msg(id);
            continue;
        }
        // Three is the length of the {0} marker itself.
        const std::string_view before = english.substr(0, hole), after = english.substr(hole + 3);
        // The strict size test demands at least one character for the argument. It also keeps the
        // prefix and suffix from overlapping in a short text, where the subtraction below would
        // wrap around.
        if (text.size() > before.size() + after.size() && text.starts_with(before) &&
            text.ends_with(after)) {
            return msg(id, std::string(text.substr(before.size(),
                                                   text.size() - before.size() - after.size())));
        }
    }
    return verbatim(std::string(text));
}

// Texts that match none of these rows come back verbatim, so a new refusal needs its id added to
// the list before it can be translated.
Message block_definition_error_message(std::string_view text) {
    return library_text_message(
        text, {MsgId::kInsertNameRequired, MsgId::kBlockNameInvalid, MsgId::kBlockNameReserved,
               MsgId::kBlockExists, MsgId::kBlockSelfReference, MsgId::kBlockNoObjectsSelected});
}

Message array_error_message(std::string_view text) {
    // Only the opening words are compared, and whatever follows them is dropped, as the message
    // takes no arguments. The list below does not include kArrayOutOfRange, so without this line
    // such a text would stay verbatim.
    if (text.starts_with("The array would reach")) return msg(MsgId::kArrayOutOfRange);
    return library_text_message(
        text, {MsgId::kArraySourceNotFound, MsgId::kArrayAtLeastOne, MsgId::kArrayPolarAtLeastTwo});
}

Message viewport_option_error_message(std::string_view text) {
    return library_text_message(text, {MsgId::kViewportInvalid, MsgId::kPlotViewportLocked});
}

// Scale, lock and query outcomes each return at once; what remains must be a list, since std::get
// throws for anything else.
Message vport_outcome_message(const core::VportOutcome& outcome) {
    // Yes and no are messages rather than strings, so they are rendered in the same language as
    // the sentence around them.
    const auto yes_no = [](bool v) { return msg(v ? MsgId::kVportYes : MsgId::kVportNo); };
    if (const auto* set = std::get_if<core::VportScaleSet>(&outcome))
        return msg(MsgId::kVportScaleSet, set->scale_text, set->factor);
    if (const auto* lock = std::get_if<core::VportLockSet>(&outcome))
        return msg(lock->locked ? MsgId::kVportLocked : MsgId::kVportUnlocked);
    if (const auto* q = std::get_if<core::VportQuery>(&outcome)) {
        return msg(MsgId::kVportQueryResult, q->scale_text, q->factor, yes_no(q->locked),
                   yes_no(q->on), q->frozen_layers);
    }
    const auto& list = std::get<core::VportList>(outcome);
    std::vector<Message> rows;
    // An empty list gets no summary line. concat then returns an empty verbatim message, so the
    // third argument of kVportAnalysis is still there to be formatted.
    if (!list.rows.empty()) {
        // A common factor that is present selects the uniform summary, which shows it both as a
        // formatted scale and as a plain number; an absent one selects the mixed summary.
        rows.push_back(list.common_factor
                           ? msg(MsgId::kVportAnalysisUniform,
                                 core::format_xp_scale(1, *list.common_factor), *list.common_factor)
                           : msg(MsgId::kVportAnalysisMixed));
    }
    for (const auto& row : list.rows) {
        rows.push_back(msg(MsgId::kVportAnalysisRow, row.viewport.to_string(), row.scale_text,
                           yes_no(row.locked)));
    }
    // The count comes from list.rows, not from the message rows, which hold the summary as well:
    // three viewports give four messages but a count of 3.
    return msg(MsgId::kVportAnalysis, list.rows.size(), list.locked_count, concat(std::move(rows)));
}

// Only the missing-block text is recognised; any other text is passed through unchanged.
Message block_reference_error_message(std::string_view text) {
    return library_text_message(text, {MsgId::kInsertBlockNotFound});
}

}  // namespace cad::cmd
