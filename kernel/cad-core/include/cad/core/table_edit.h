// Changes of the document's named tables (layers, blocks, linetypes, text and dimension styles,
// views, viewport configurations) that an attached change journal sees. Inside an edit, every
// change of a table entry goes through these, as every entity change goes through the store.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "cad/core/change_journal.h"
#include "cad/core/document.h"

namespace cad::core {

// The document's table of a record type.
template <typename Record>
SymbolTable<Record>& table_of(Document& doc);
template <typename Record>
const SymbolTable<Record>& table_of(const Document& doc) {
    return table_of<Record>(const_cast<Document&>(doc));
}
template <>
inline SymbolTable<Layer>& table_of<Layer>(Document& doc) {
    return doc.layers;
}
template <>
inline SymbolTable<BlockDefinition>& table_of<BlockDefinition>(Document& doc) {
    return doc.block_definitions;
}
template <>
inline SymbolTable<Linetype>& table_of<Linetype>(Document& doc) {
    return doc.linetypes;
}
template <>
inline SymbolTable<TextStyle>& table_of<TextStyle>(Document& doc) {
    return doc.text_styles;
}
template <>
inline SymbolTable<DimStyle>& table_of<DimStyle>(Document& doc) {
    return doc.dim_styles;
}
template <>
inline SymbolTable<NamedView>& table_of<NamedView>(Document& doc) {
    return doc.views;
}
template <>
inline SymbolTable<VPort>& table_of<VPort>(Document& doc) {
    return doc.vports;
}

namespace detail {
template <typename Record>
void note_entry(Document& doc, const std::string& name) {
    if (doc.journal.journal) doc.journal.journal->note_table_entry(table_of<Record>(doc), name);
}
}  // namespace detail

// SymbolTable::insert on the document's table (a taken name is refused).
template <typename Record>
std::variant<std::uint64_t, TableError> insert_table_record(Document& doc, Record record) {
    detail::note_entry<Record>(doc, record.name);
    auto r = table_of<Record>(doc).insert(std::move(record));
    if (std::holds_alternative<std::uint64_t>(r)) doc.modified = true;
    return r;
}

// SymbolTable::insert_or_replace on the document's table.
template <typename Record>
std::uint64_t put_table_record(Document& doc, Record record) {
    detail::note_entry<Record>(doc, record.name);
    doc.modified = true;
    return table_of<Record>(doc).insert_or_replace(std::move(record));
}

// SymbolTable::replace: the record of that name, in place (the entry keeps its number).
template <typename Record>
std::optional<TableError> replace_table_record(Document& doc, Record record) {
    detail::note_entry<Record>(doc, record.name);
    auto err = table_of<Record>(doc).replace(std::move(record));
    if (!err) doc.modified = true;
    return err;
}

// SymbolTable::remove (reserved names and missing ones are refused).
template <typename Record>
std::variant<Record, TableError> remove_table_record(Document& doc, const std::string& name) {
    detail::note_entry<Record>(doc, name);
    auto r = table_of<Record>(doc).remove(name);
    if (std::holds_alternative<Record>(r)) doc.modified = true;
    return r;
}

// SymbolTable::rename (the entry keeps its number).
template <typename Record>
std::optional<TableError> rename_table_record(Document& doc, const std::string& old_name,
                                              const std::string& new_name) {
    detail::note_entry<Record>(doc, old_name);
    detail::note_entry<Record>(doc, new_name);
    auto err = table_of<Record>(doc).rename(old_name, new_name);
    if (!err) doc.modified = true;
    return err;
}

// The record of that name to change in place, or null; noted as changed (whether or not the
// caller then changes it), so keep its name as it is: rename_table_record renames.
template <typename Record>
Record* edit_table_record(Document& doc, const std::string& name) {
    detail::note_entry<Record>(doc, name);
    Record* r = table_of<Record>(doc).get(name);
    if (r) doc.modified = true;
    return r;
}

// The CLAYER variable; the journal compares it at the end of the step, no note needed.
void set_current_layer_name(Document& doc, const std::string& name);

}  // namespace cad::core
