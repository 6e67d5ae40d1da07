// The build-time census of the document's members: every member is named here with its kind, so
// that a member added without deciding how undo sees it stops the build.
#include <string>
#include <type_traits>
#include <vector>

#include "cad/core/document.h"
#include "cad/core/document_members.h"

namespace cad::core {

namespace {

// Checks at build time how undo sees each member of Document, and at run time names the members in
// which two documents differ. The census and the comparison both take Document apart with
// structured bindings, which must name all its members in order, so adding one stops the build in
// both places. The census then tests each kind with static_assert and holds the count of journaled
// members against JournaledMembers. The list of names is made of plain strings that no binding
// checks, so it has to be kept in step by hand.
template <typename T>
inline constexpr bool is_named_table_v = false;
// Matches SymbolTable itself with whatever record type. A class derived from it, or a const or
// reference form, would fall to the false case above.
template <typename Record>
inline constexpr bool is_named_table_v<SymbolTable<Record>> = true;

// Strips const first, so that a const member is judged by its plain type.
template <typename T>
constexpr bool is_journaled_member() {
    return is_journaled_v<std::remove_cv_t<T>>;
}

// Each type adds 1 or 0: three types of which two are journaled give 2. The sum is kept in
// std::size_t to be compared with JournaledMembers::size. The fold has no value for an empty pack,
// so at least one type must be given.
template <typename... Ts>
constexpr std::size_t count_journaled() {
    return (std::size_t{is_journaled_member<Ts>()} + ...);
}

// The argument serves only to deduce the member pointers. Applying one to a Document& yields a
// reference, which has to come off before the trait is asked, since the trait is meant for the
// member's own type. An empty list gives true.
template <auto... Members>
constexpr bool all_listed_are_journaled(MemberList<Members...>) {
    return (is_journaled_member<
                std::remove_reference_t<decltype(std::declval<Document&>().*Members)>>() &&
            ...);
}

}  // namespace

// Never called: the binding below names every member of Document once, in order. A member
// added to Document makes the binding count wrong; name it here with its kind.
[[maybe_unused]] void document_member_census(Document& doc) {
    // decltype of a name bound here is the member's declared type, without a reference, which is
    // why the checks below can compare it with plain types. The names are matched by position, not
    // by spelling, so they must follow the order of declaration in Document.
    auto& [entities, draw_order, next_handle, object_references, spatial_index, block_boxes,
           hatch_ids, extents_cache, extents_dirty, modified, journal, sys_vars, linetypes,
           text_styles, dim_styles, block_definitions, views, vports, layers, materials,
           mline_styles, current_mline_style, current_mleader_style, ucs, annotation_scales,
           layouts, block_attribute_definitions, dynamic_blocks, groups, xrefs, dictionaries,
           file_name, summary, foreign_entities, foreign_objects, dimensions_as_read,
           hatches_as_read, header_as_read, transactions] = doc;

    // The entity store: its operations note each record and the drawing order.
    static_assert(std::is_same_v<decltype(entities), EntityTable>);
    // The members of this group are pinned to their exact types, so giving one another type stops
    // the build here, where its handling by undo is decided.
    static_assert(std::is_same_v<decltype(draw_order), DrawOrder>);
    static_assert(std::is_same_v<decltype(next_handle), EntityHandle>);
    static_assert(std::is_same_v<decltype(object_references),
                                 std::unordered_map<EntityId, std::vector<ObjectRef>>>);
    static_assert(std::is_same_v<decltype(spatial_index), SpatialIndex>);

    // Named tables: table_edit.h notes each entry.
    static_assert(is_named_table_v<decltype(linetypes)> && is_named_table_v<decltype(text_styles)>);
    // These checks settle that a member is a SymbolTable, not which record it holds.
    static_assert(is_named_table_v<decltype(dim_styles)> && is_named_table_v<decltype(views)>);
    static_assert(is_named_table_v<decltype(vports)> && is_named_table_v<decltype(layers)>);
    static_assert(is_named_table_v<decltype(block_definitions)>);

    // Caches and flags, rebuilt or set by the store and left out of undo.
    static_assert(is_derived_v<std::remove_cv_t<decltype(block_boxes)>>);
    static_assert(is_derived_v<std::remove_cv_t<decltype(hatch_ids)>>);
    // Being derived is a property of the type, not of the member's name: the trait is asked about
    // the declared type, so the flags and caches need types that is_derived_v knows.
    static_assert(is_derived_v<decltype(extents_cache)> && is_derived_v<decltype(extents_dirty)>);
    static_assert(is_derived_v<decltype(modified)>);
    // The journal and the open transactions are pinned by exact type, not tested through a kind.
    static_assert(std::is_same_v<decltype(journal), JournalHook>);
    static_assert(std::is_same_v<decltype(transactions), OpenTransactions>);

    // Everything else is Journaled, and listed in JournaledMembers so that steps record it.
    static_assert(all_listed_are_journaled(JournaledMembers{}));
    // Works together with the check above: that one shows that what is listed is journaled, this
    // one that nothing journaled was left out. A new journaled member that is bound and counted
    // here but not listed makes the count one more than the size, and the build stops with the
    // message. Since only totals are compared, each member must stand in JournaledMembers once. A
    // new member's decltype has to be added to this pack as well, or it is not counted.
    static_assert(
        count_journaled<
            decltype(entities), decltype(draw_order), decltype(next_handle),
            decltype(object_references), decltype(spatial_index), decltype(block_boxes),
            decltype(hatch_ids), decltype(extents_cache), decltype(extents_dirty),
            decltype(modified), decltype(journal), decltype(sys_vars), decltype(linetypes),
            decltype(text_styles), decltype(dim_styles), decltype(block_definitions),
            decltype(views), decltype(vports), decltype(layers), decltype(materials),
            decltype(mline_styles), decltype(current_mline_style), decltype(current_mleader_style),
            decltype(ucs), decltype(annotation_scales), decltype(layouts),
            decltype(block_attribute_definitions), decltype(dynamic_blocks), decltype(groups),
            decltype(xrefs), decltype(dictionaries), decltype(file_name), decltype(summary),
            decltype(foreign_entities), decltype(foreign_objects), decltype(dimensions_as_read),
            decltype(hatches_as_read), decltype(header_as_read), decltype(transactions)>() ==
            JournaledMembers::size,
        "a Journaled member of Document is missing from JournaledMembers");
}

// In the order of the binding above; a member added there is named here too.
std::vector<std::string> document_member_names() {
    // The spellings are the same as those differing_members gives back, so names from the two can
    // be compared directly. A new member must be spelled alike in both.
    return {"entities",
            "draw_order",
            "next_handle",
            "object_references",
            "spatial_index",
            "block_boxes",
            "hatch_ids",
            "extents_cache",
            "extents_dirty",
            "modified",
            "journal",
            "sys_vars",
            "linetypes",
            "text_styles",
            "dim_styles",
            "block_definitions",
            "views",
            "vports",
            "layers",
            "materials",
            "mline_styles",
            "current_mline_style",
            "current_mleader_style",
            "ucs",
            "annotation_scales",
            "layouts",
            "block_attribute_definitions",
            "dynamic_blocks",
            "groups",
            "xrefs",
            "dictionaries",
            "file_name",
            "summary",
            "foreign_entities",
            "foreign_objects",
            "dimensions_as_read",
            "hatches_as_read",
            "header_as_read",
            "transactions"};
}

// Gives the names of the members that compare unequal, in the order of Document, and an empty list
// when the two agree throughout. Caches, flags, the journal and the open transactions are compared
// too, so two documents with the same drawing can still be told apart by these. A caller
// interested in the drawing alone has to pass over such names.
std::vector<std::string> differing_members(const Document& a, const Document& b) {
    // Bound by reference, so neither document is copied. Two names of the same type swapped in one
    // of the two bindings would still compile, and would compare different members with each
    // other, so both lists must keep the order of Document.
    const auto& [a_entities, a_draw_order, a_next_handle, a_object_references, a_spatial_index,
                 a_block_boxes, a_hatch_ids, a_extents_cache, a_extents_dirty, a_modified,
                 a_journal, a_sys_vars, a_linetypes, a_text_styles, a_dim_styles,
                 a_block_definitions, a_views, a_vports, a_layers, a_materials, a_mline_styles,
                 a_current_mline_style, a_current_mleader_style, a_ucs, a_annotation_scales,
                 a_layouts, a_block_attribute_definitions, a_dynamic_blocks, a_groups, a_xrefs,
                 a_dictionaries, a_file_name, a_summary, a_foreign_entities, a_foreign_objects,
                 a_dimensions_as_read, a_hatches_as_read, a_header_as_read, a_transactions] = a;
    const auto& [b_entities, b_draw_order, b_next_handle, b_object_references, b_spatial_index,
                 b_block_boxes, b_hatch_ids, b_extents_cache, b_extents_dirty, b_modified,
                 b_journal, b_sys_vars, b_linetypes, b_text_styles, b_dim_styles,
                 b_block_definitions, b_views, b_vports, b_layers, b_materials, b_mline_styles,
                 b_current_mline_style, b_current_mleader_style, b_ucs, b_annotation_scales,
                 b_layouts, b_block_attribute_definitions, b_dynamic_blocks, b_groups, b_xrefs,
                 b_dictionaries, b_file_name, b_summary, b_foreign_entities, b_foreign_objects,
                 b_dimensions_as_read, b_hatches_as_read, b_header_as_read, b_transactions] = b;
    std::vector<std::string> out;
    // Each test needs only operator== from the member's type, so a type added to Document must
    // provide one.
    if (!(a_entities == b_entities)) out.emplace_back("entities");
    // Compares the ids in sequence, not the blocks they are stored in: two orders reached by
    // different edits are equal when they list the same ids in the same order.
    if (!(a_draw_order == b_draw_order)) out.emplace_back("draw_order");
    if (!(a_next_handle == b_next_handle)) out.emplace_back("next_handle");
    if (!(a_object_references == b_object_references)) out.emplace_back("object_references");
    if (!(a_spatial_index == b_spatial_index)) out.emplace_back("spatial_index");
    if (!(a_block_boxes == b_block_boxes)) out.emplace_back("block_boxes");
    if (!(a_hatch_ids == b_hatch_ids)) out.emplace_back("hatch_ids");
    // The cache and its flag are compared as they stand and nothing is recomputed first, so a
    // difference here need not mean that the entities differ.
    if (!(a_extents_cache == b_extents_cache)) out.emplace_back("extents_cache");
    if (!(a_extents_dirty == b_extents_dirty)) out.emplace_back("extents_dirty");
    if (!(a_modified == b_modified)) out.emplace_back("modified");
    if (!(a_journal == b_journal)) out.emplace_back("journal");
    if (!(a_sys_vars == b_sys_vars)) out.emplace_back("sys_vars");
    if (!(a_linetypes == b_linetypes)) out.emplace_back("linetypes");
    if (!(a_text_styles == b_text_styles)) out.emplace_back("text_styles");
    if (!(a_dim_styles == b_dim_styles)) out.emplace_back("dim_styles");
    if (!(a_block_definitions == b_block_definitions)) out.emplace_back("block_definitions");
    if (!(a_views == b_views)) out.emplace_back("views");
    if (!(a_vports == b_vports)) out.emplace_back("vports");
    if (!(a_layers == b_layers)) out.emplace_back("layers");
    if (!(a_materials == b_materials)) out.emplace_back("materials");
    if (!(a_mline_styles == b_mline_styles)) out.emplace_back("mline_styles");
    if (!(a_current_mline_style == b_current_mline_style)) out.emplace_back("current_mline_style");
    if (!(a_current_mleader_style == b_current_mleader_style))
        out.emplace_back("current_mleader_style");
    if (!(a_ucs == b_ucs)) out.emplace_back("ucs");
    if (!(a_annotation_scales == b_annotation_scales)) out.emplace_back("annotation_scales");
    if (!(a_layouts == b_layouts)) out.emplace_back("layouts");
    if (!(a_block_attribute_definitions == b_block_attribute_definitions))
        out.emplace_back("block_attribute_definitions");
    if (!(a_dynamic_blocks == b_dynamic_blocks)) out.emplace_back("dynamic_blocks");
    if (!(a_groups == b_groups)) out.emplace_back("groups");
    if (!(a_xrefs == b_xrefs)) out.emplace_back("xrefs");
    if (!(a_dictionaries == b_dictionaries)) out.emplace_back("dictionaries");
    if (!(a_file_name == b_file_name)) out.emplace_back("file_name");
    if (!(a_summary == b_summary)) out.emplace_back("summary");
    if (!(a_foreign_entities == b_foreign_entities)) out.emplace_back("foreign_entities");
    if (!(a_foreign_objects == b_foreign_objects)) out.emplace_back("foreign_objects");
    if (!(a_dimensions_as_read == b_dimensions_as_read)) out.emplace_back("dimensions_as_read");
    if (!(a_hatches_as_read == b_hatches_as_read)) out.emplace_back("hatches_as_read");
    if (!(a_header_as_read == b_header_as_read)) out.emplace_back("header_as_read");
    if (!(a_transactions == b_transactions)) out.emplace_back("transactions");
    return out;
}

}  // namespace cad::core
