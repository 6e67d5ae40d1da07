// External references: drawings attached by path, with the entities each brought in.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cad/core/ids.h"

namespace cad::core {

enum class XrefState : std::uint8_t { Loaded, Unloaded };

struct Xref {
    std::string name;
    std::string path;            // as given
    std::string resolved_path;   // joined onto the base directory
    std::uint8_t path_kind = 2;  // 1: the path has a directory separator, 2: a bare name
    XrefState state = XrefState::Loaded;
    bool is_overlay = false;
    std::optional<std::string> parent;     // the reference this one is nested in
    std::vector<EntityId> entity_ids;      // the entities the reference brought in
    std::vector<std::string> block_names;  // block definitions loading brought in

    bool operator==(const Xref&) const = default;
};

struct XrefTable {
    std::map<std::string, Xref> records;
    std::vector<std::string> search_paths;

    bool operator==(const XrefTable&) const = default;
};

// How deep references may nest.
inline constexpr std::size_t kXrefNestLimit = 16;

struct XrefError {
    enum class Kind { NotFound, HardReferenced, Circular, TooDeep, LoadFailed };
    Kind kind;
    std::string text;       // the name, or the description for Circular and LoadFailed
    std::size_t depth = 0;  // TooDeep

    // The diagnostic text; the interface words TooDeep in the user's language (the command
    // layer's xref_error_message).
    std::string message() const;
    bool operator==(const XrefError&) const = default;
};

// Enters a new record under a name not yet attached and answers a copy of it.
std::variant<Xref, XrefError> attach_or_overlay_xref(XrefTable& table, const std::string& name,
                                                     const std::string& path,
                                                     const std::string& base_directory,
                                                     bool overlay);
std::variant<Xref, XrefError> attach_xref(XrefTable& table, const std::string& name,
                                          const std::string& path,
                                          const std::string& base_directory);

}  // namespace cad::core
