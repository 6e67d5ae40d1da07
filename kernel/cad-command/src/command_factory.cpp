// The factory rows: which command object each word makes, in registration order. A word whose
// object is not built yet has no constructor, so it answers like the words the page handles.
#include <array>

#include "cad/cmd/command.h"
#include "cad/cmd/command_catalog.h"
#include "commands/circle_commands.h"
#include "commands/leader_commands.h"
#include "commands/line_commands.h"
#include "commands/polyline_commands.h"

namespace cad::cmd {

namespace {

// Hands the catalog a constructor for each table word that has a command class behind it. make
// wraps a class and its arguments in a callable, a FactoryRow pairs that callable with a word, and
// register_factory_rows passes the non-empty ones on in table order. Registering builds no
// command; an object comes into being only when a constructor is called.
template <typename T, typename... Args>
CommandConstructor make(Args... args) {
    // The arguments are captured by value, so the callable can outlive the call to make. Each run
    // builds a fresh object owned by the caller, so two runs of one command share no state. The
    // pointer is made as the base type here, which gives the lambda the same return type for each
    // T.
    return [=] { return std::unique_ptr<Command>(new T(args...)); };
}

// word is a view, not a copy; the rows point it at string literals, which outlive the local table.
// An empty constructor marks a word that is listed but gets no factory.
struct FactoryRow {
    std::string_view word;
    CommandConstructor constructor;
};

}  // namespace

// Words can share a class without sharing a constructor: MLEADER and LEADER each carry their own
// callable, and both make a MleaderCommand.
void register_factory_rows(CommandCatalog& catalog) {
    const FactoryRow rows[] = {
        {"VPORT", nullptr},
        {"BLOCK", nullptr},
        {"INSERT", nullptr},
        {"ATTDEF", nullptr},
        {"DIMLINEAR", nullptr},
        {"DIMOVERRIDE", nullptr},
        {"LTSCALE", nullptr},
        {"BEDIT", nullptr},
        {"DYNBLOCK", nullptr},
        {"LINE", make<LineCommand>()},
        {"CIRCLE", make<CircleCommand>()},
        {"DONUT", make<DonutCommand>()},
        {"WIPEOUT", nullptr},
        {"REVISIONCLOUD", nullptr},
        {"SOLID", nullptr},
        {"GROUP", nullptr},
        {"DIVIDE", nullptr},
        {"MEASURE", nullptr},
        {"MEASUREGEOM", nullptr},
        {"FIELD", nullptr},
        {"OVERKILL", nullptr},
        {"HATCHEDIT", nullptr},
        {"LIST", nullptr},
        {"AREA", nullptr},
        {"-LAYER", nullptr},
        {"ARC", make<ArcCommand>()},
        {"POLYLINE", make<PolylineCommand>()},
        {"RECTANGLE", make<RectangleCommand>()},
        {"POLYGON", make<PolygonCommand>()},
        {"ELLIPSE", make<EllipseCommand>()},
        {"SPLINE", make<SplineCommand>()},
        {"SPLINEDIT", nullptr},
        {"POINT", make<PointCommand>()},
        {"XLINE", make<XLineCommand>()},
        {"RAY", make<RayCommand>()},
        {"ARRAY", nullptr},
        {"CHAMFER", nullptr},
        {"FILLET", nullptr},
        {"BOUNDARY", nullptr},
        {"JOIN", nullptr},
        {"LENGTHEN", nullptr},
        {"MATCHPROP", nullptr},
        {"PEDIT", nullptr},
        {"STRETCH", nullptr},
        {"MOVE", nullptr},
        {"COPY", nullptr},
        {"ROTATE", nullptr},
        {"SCALE", nullptr},
        {"MIRROR", nullptr},
        {"OFFSET", nullptr},
        {"ERASE", nullptr},
        {"EXPLODE", nullptr},
        {"ALIGN", nullptr},
        {"DRAWORDER", nullptr},
        {"TRIM", nullptr},
        {"BREAK", nullptr},
        {"EXTEND", nullptr},
        {"MULTILINE", nullptr},
        {"TEXT", nullptr},
        {"MTEXT", nullptr},
        {"HATCH", nullptr},
        {"REGION", nullptr},
        {"DIMEDIT", nullptr},
        {"DIMALIGNED", nullptr},
        {"DIMANGULAR", nullptr},
        {"DIMARC", nullptr},
        {"DIMBASELINE", nullptr},
        {"DIMCONTINUE", nullptr},
        {"DIMDIAMETER", nullptr},
        {"DIMJOGGED", nullptr},
        {"DIMRADIUS", nullptr},
        {"QDIM", nullptr},
        {"MLEADER", make<MleaderCommand>()},
        {"LEADER", make<MleaderCommand>()},  // the MLEADER object
        {"UCS", nullptr},
        {"VPOINT", nullptr},
        {"VP", nullptr},  // the VPOINT object
        {"PLAN", nullptr},
        {"3DFACE", nullptr},
        {"3DMESH", nullptr},
        {"LTSCALE", nullptr},
        {"LTS", nullptr},  // the LTSCALE object
        {"DIMLINEAR", nullptr},
        {"DLI", nullptr},  // the DIMLINEAR object
        {"DIMORDINATE", nullptr},
        {"TABLE", nullptr},
        {"TOLERANCE", make<ToleranceCommand>()},
        {"XREFATTACH", nullptr},
        {"XA", nullptr},  // the XREFATTACH object
        {"XREFDETACH", nullptr},
        {"UNDO", nullptr},
        {"U", nullptr},  // the UNDO object
        {"REDO", nullptr},
        {"XREFUNLOAD", nullptr},
        {"XREFRELOAD", nullptr},
        {"XREFLIST", nullptr},
        {"XREF", nullptr},  // the XREFLIST object
        {"XCLIP", nullptr},
        {"PURGE", nullptr},
    };
    // Checked at compile time: adding or dropping a row stops the build until the number changes
    // with it. Rows without a constructor count too, so 99 is the length of the table and not the
    // number of factories registered.
    static_assert(std::size(rows) == 99, "the factory has 99 rows");
    for (const auto& row : rows) {
        // nullptr becomes an empty constructor, which tests false. LINE is registered, while VPORT
        // is passed over and the catalog gets no call for it.
        if (row.constructor) catalog.register_factory(row.word, row.constructor);
    }
}

}  // namespace cad::cmd
