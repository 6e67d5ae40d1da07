// read_dxf_document: the text split into sections, a new document, the passes in their fixed
// order, then the references resolved by handle and name.
#include "cad/dxf/reader.h"

#include <algorithm>

#include "cad/core/entity_store.h"
#include "cad/core/new_document.h"
#include "cad/core/reference_extents.h"
#include "cad/core/utf8.h"
#include "code_page.h"
#include "reader_sections.h"

namespace cad::dxf {

std::optional<std::string> decode_legacy_dxf_text(std::string_view bytes) {
    const std::string page(detail::legacy_code_page_of(bytes));
    if (page.empty()) return std::nullopt;
    std::optional<std::string> decoded = detail::code_page_to_utf8(bytes, page.c_str());
    if (!decoded || !core::is_valid_utf8(*decoded)) return std::nullopt;
    return decoded;
}

namespace detail {

std::optional<DxfError> prepare_text(std::string_view& text, std::string& repaired,
                                     std::vector<DxfReadWarning>& warnings) {
    // A UTF-8 byte-order mark is no part of the first line.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // The binary form of DXF opens with a sentinel line that ends in "Binary DXF", CR LF, SUB
    // and NUL; its group codes are bytes, so no line of it would read as one.
    if (text.size() >= 22 && text.substr(7, 15) == std::string_view(" Binary DXF\r\n\x1a\0", 15))
        return DxfError::parse("Binary DXF files cannot be read; save the drawing as text DXF");
    // Every value the document keeps is valid UTF-8: a bad sequence becomes one U+FFFD here,
    // before any value is taken, so the writer never meets one.
    // Files before R2007 hold their texts in the code page $DWGCODEPAGE names; text that is
    // valid UTF-8 already (ASCII, or a file the page decoded the same way) is left as it is.
    if (!core::is_valid_utf8(text)) {
        std::optional<std::string> decoded = decode_legacy_dxf_text(text);
        const bool legible = decoded.has_value();
        repaired = legible ? std::move(*decoded) : core::to_valid_utf8(text);
        text = repaired;
        if (!legible) warnings.push_back({DxfReadWarning::Kind::InvalidBytes, {}});
    }
    // Lines ended by CR alone (no LF anywhere): read as if each CR were an LF.
    if (text.find('\n') == std::string_view::npos && text.find('\r') != std::string_view::npos) {
        std::string lines(text);
        std::replace(lines.begin(), lines.end(), '\r', '\n');
        repaired = std::move(lines);
        text = repaired;
    }
    return std::nullopt;
}

void note_ending(const SectionMap& sections, const SectionEnding& ending,
                 std::vector<DxfReadWarning>& warnings) {
    if (sections.empty()) {
        warnings.push_back({DxfReadWarning::Kind::NoSections, {}});
    } else if (!ending.unterminated.empty()) {
        warnings.push_back({DxfReadWarning::Kind::SectionCut, ending.unterminated});
    } else if (!ending.eof) {
        warnings.push_back({DxfReadWarning::Kind::NoEof, {}});
    }
    if (ending.non_finite_reals > 0)
        warnings.push_back({DxfReadWarning::Kind::NonFinite, {}, ending.non_finite_reals});
}

void finish_records(std::string_view objects, DxfReadResult& result, ReadState& state) {
    core::Document& doc = result.document;
    read_objects(objects, doc, state);
    for (core::Layer& layer : state.layers.take_created())
        doc.layers.insert_or_replace(std::move(layer));
    resolve_references(doc, state);
    // References read before their definition was complete are filed by what they draw.
    core::reindex_block_users(doc);

    // A drawing just read has no changes of its own.
    doc.modified = false;
    result.skipped = std::move(state.log.skipped);
    result.log = std::move(state.log.lines);
    result.references = std::move(state.inserts);
}

}  // namespace detail

namespace {

// Everything but building the spatial index's tree, which the callers do once the text may go.
// Text the caller hands over (`owned`) is given back to the system while the entity section,
// the bulk of a large file, is read.
DxfResult<DxfReadResult> read_dxf_records(std::string_view text, bool owned) {
    std::vector<DxfReadWarning> warnings;
    std::string repaired;
    if (auto refused = detail::prepare_text(text, repaired, warnings)) return *refused;
    SectionEnding ending;
    EntityRecordCounts entity_counts;
    auto split = split_sections(text, &ending, &entity_counts);
    if (!split.ok()) return split.error();
    const SectionMap& sections = split.value();
    detail::note_ending(sections, ending, warnings);

    DxfReadResult result{core::new_document(), {}, {}, std::move(warnings), {}};
    core::Document& doc = result.document;
    const core::Layer* zero = doc.layers.get("0");
    detail::ReadState state(zero ? zero->id : core::LayerId{});

    detail::read_header(find_section(sections, "HEADER"), doc);
    detail::read_tables(find_section(sections, "TABLES"), doc, state);
    detail::read_blocks(find_section(sections, "BLOCKS"), doc, state);
    // A repaired copy is the reader's own whoever holds the file's text.
    const ReleasableText releasable(owned || !repaired.empty() ? text : std::string_view{});
    detail::read_entities(find_section(sections, "ENTITIES"), doc, state, releasable,
                          entity_counts);
    detail::finish_records(find_section(sections, "OBJECTS"), result, state);
    return result;
}

}  // namespace

DxfResult<DxfReadResult> read_dxf_document(std::string_view text) {
    auto result = read_dxf_records(text, false);
    if (result.ok()) core::pack_spatial_index(result.value().document);
    return result;
}

DxfResult<DxfReadResult> read_dxf_document_owned(std::string text) {
    auto result = read_dxf_records(text, true);
    // The document holds its own copy of every value by now: the text goes before the tree is
    // built, so that the two never take memory at once.
    std::string().swap(text);
    if (result.ok()) core::pack_spatial_index(result.value().document);
    return result;
}

DxfResult<DxfReadResult> read_dxf_document(std::string_view text,
                                           const std::function<void()>& release_text) {
    auto result = read_dxf_records(text, true);
    release_text();
    if (result.ok()) core::pack_spatial_index(result.value().document);
    return result;
}

}  // namespace cad::dxf
