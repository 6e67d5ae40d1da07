// The generic named table of the drawing (linetypes, styles, layers, blocks, views, viewport
// configurations): records by exact name, each entry numbered, some names never removable.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace cad::core {

struct TableError {
    enum class Kind { AlreadyExists, NotFound, ReservedName };
    Kind kind;
    std::string name;

    // "record already exists: {}", "record not found: {}", "cannot remove reserved name: {}".
    std::string message() const;
    bool operator==(const TableError&) const = default;
};

template <typename Record>
struct TableEntry {
    std::string name;
    std::uint64_t id = 0;
    Record record;

    bool operator==(const TableEntry&) const = default;
};

// Records are keyed by their own `name` member, compared as given (case-sensitive). Every
// insertion numbers its entry with `next_id`, which never hands out 0.
template <typename Record>
struct SymbolTable {
    std::map<std::string, TableEntry<Record>> entries;
    std::uint64_t next_id = 1;
    std::vector<std::string> reserved_names;

    SymbolTable() = default;
    explicit SymbolTable(std::vector<std::string> reserved) : reserved_names(std::move(reserved)) {}

    bool is_reserved(const std::string& name) const {
        return std::find(reserved_names.begin(), reserved_names.end(), name) !=
               reserved_names.end();
    }

    std::uint64_t take_id() {
        std::uint64_t id = next_id++;
        if (next_id == 0) next_id = 1;
        return id;
    }

    // Adds the record, or replaces the one of the same name; either way the entry gets a new id.
    std::uint64_t insert_or_replace(Record record) {
        std::string name = record.name;
        std::uint64_t id = take_id();
        entries.insert_or_assign(name, TableEntry<Record>{name, id, std::move(record)});
        return id;
    }

    // Adds the record under a name not yet taken; a taken name leaves the table unchanged.
    std::variant<std::uint64_t, TableError> insert(Record record) {
        if (entries.count(record.name) != 0) {
            return TableError{TableError::Kind::AlreadyExists, record.name};
        }
        return insert_or_replace(std::move(record));
    }

    // Replaces the record of that name in place; the entry keeps its id.
    std::optional<TableError> replace(Record record) {
        auto it = entries.find(record.name);
        if (it == entries.end()) return TableError{TableError::Kind::NotFound, record.name};
        it->second.record = std::move(record);
        return std::nullopt;
    }

    // Reserved names are refused before the name is looked for.
    std::variant<Record, TableError> remove(const std::string& name) {
        if (is_reserved(name)) return TableError{TableError::Kind::ReservedName, name};
        auto it = entries.find(name);
        if (it == entries.end()) return TableError{TableError::Kind::NotFound, name};
        Record record = std::move(it->second.record);
        entries.erase(it);
        return record;
    }

    // Moves the entry to a new name, keeping its id; the record's own name follows.
    std::optional<TableError> rename(const std::string& old_name, const std::string& new_name) {
        auto it = entries.find(old_name);
        if (it == entries.end()) return TableError{TableError::Kind::NotFound, old_name};
        if (old_name == new_name) return std::nullopt;
        if (entries.count(new_name) != 0) {
            return TableError{TableError::Kind::AlreadyExists, new_name};
        }
        TableEntry<Record> entry = std::move(it->second);
        entries.erase(it);
        entry.name = new_name;
        entry.record.name = new_name;
        entries.emplace(new_name, std::move(entry));
        return std::nullopt;
    }

    const Record* get(const std::string& name) const {
        auto it = entries.find(name);
        return it == entries.end() ? nullptr : &it->second.record;
    }
    Record* get(const std::string& name) {
        auto it = entries.find(name);
        return it == entries.end() ? nullptr : &it->second.record;
    }
    const TableEntry<Record>* entry(const std::string& name) const {
        auto it = entries.find(name);
        return it == entries.end() ? nullptr : &it->second;
    }
    bool contains(const std::string& name) const { return entries.count(name) != 0; }
    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }

    bool operator==(const SymbolTable&) const = default;
};

}  // namespace cad::core
