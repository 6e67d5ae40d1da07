// Display texts of DxfError, one per kind.
#include "cad/dxf/dxf_error.h"

namespace cad::dxf {

// Prefixes the stored text with a label for its kind. A value matching no case falls out of the
// switch and yields the bare text.
std::string DxfError::display() const {
    switch (kind) {
        case Kind::Io:
            return "IO error: " + text;
        case Kind::Parse:
            return "Parse error: " + text;
        case Kind::UnsupportedVersion:
            return "Unsupported DXF version: " + text;
        case Kind::InvalidEntity:
            return "Invalid entity: " + text;
        case Kind::Write:
            return "Write error: " + text;
    }
    return text;
}

}  // namespace cad::dxf
