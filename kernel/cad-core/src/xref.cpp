// Attaching external references and the texts of their errors.
#include "cad/core/xref.h"

#include <fmt/format.h>

namespace cad::core {

// What text holds depends on the kind: the reference's name for NotFound and HardReferenced, a
// description for Circular and LoadFailed. TooDeep leaves it out and prints depth instead.
std::string XrefError::message() const {
    switch (kind) {
        case Kind::NotFound:
            return fmt::format("XREF '{}' not found", text);
        case Kind::HardReferenced:
            return fmt::format("XREF '{}' has hard references", text);
        case Kind::Circular:
            return "Circular XREF detected: " + text;
        case Kind::TooDeep:
            return fmt::format(
                "XREF nesting too deep (now {}, limit {}) — see XREFNEST / XREFMATRIX", depth,
                kXrefNestLimit);
        case Kind::LoadFailed:
            return "XREF load failed: " + text;
    }
    return text;
}

// Every check comes before the table is touched, so a refused call leaves it unchanged. On success
// the caller gets a copy equal to the stored record; later changes to one do not reach the other.
std::variant<Xref, XrefError> attach_or_overlay_xref(XrefTable& table, const std::string& name,
                                                     const std::string& path,
                                                     const std::string& base_directory,
                                                     bool overlay) {
    using K = XrefError::Kind;
    if (name.empty()) return XrefError{K::LoadFailed, "XREF name must not be empty"};
    if (path.empty()) return XrefError{K::LoadFailed, "XREF path must not be empty"};
    if (table.records.count(name) != 0) {
        return XrefError{K::LoadFailed, fmt::format("XREF '{}' is already attached", name)};
    }
    Xref xref;
    xref.name = name;
    xref.path = path;
    // Any slash or backslash in the path gives kind 1, a bare file name kind 2: "sub\house.dxf" is
    // 1, "house.dxf" is 2.
    xref.path_kind = path.find_first_of("/\\") != std::string::npos ? 1 : 2;
    // A path with a leading slash, or one with no base directory, is used as it stands. Otherwise
    // the base goes in front with one slash between: "C:/plans" and "C:/plans/" both give
    // "C:/plans/house.dxf". front() relies on the empty path having been refused above.
    if (path.front() == '/' || base_directory.empty()) {
        xref.resolved_path = path;
    } else if (base_directory.back() == '/') {
        xref.resolved_path = base_directory + path;
    } else {
        xref.resolved_path = base_directory + "/" + path;
    }
    xref.state = XrefState::Loaded;
    xref.is_overlay = overlay;
    table.records.emplace(name, xref);
    return xref;
}

std::variant<Xref, XrefError> attach_xref(XrefTable& table, const std::string& name,
                                          const std::string& path,
                                          const std::string& base_directory) {
    return attach_or_overlay_xref(table, name, path, base_directory, false);
}

}  // namespace cad::core
