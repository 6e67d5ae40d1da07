// Decoding of DWG object records: the common object and entity data with their handle stream,
// and the own data of the kinds the kernel models, each a row of one type table.
#include "objects.h"

#include <cmath>

#include <fmt/format.h>

#include "bit_reader.h"
#include "object_context.h"

namespace cad::dwg::detail {

namespace {

using core::Point3D;

// Start value of the checksum that read_object computes over each record's size prefix and data.
// It must match the value the writer began with, or an intact record would be dropped as BadCrc.
constexpr std::uint16_t kObjectSeed = 0xC0C1;
constexpr double kPi = 3.14159265358979323846;

// An object drawn in the plane seen from below (a mirrored copy): its own x axis runs against
// the world's, so x values and turning senses change sign on the way to world values.
bool is_flipped(const Point3D& extrusion) {
    // The limit is 1/64, the one the DXF arbitrary axis rule uses. For an extrusion of (0, 0, -1)
    // that rule gives the object an x axis of (-1, 0, 0) and leaves y as in the world, which is
    // why callers negate x and not y. A tilted extrusion answers false, and its values are then
    // taken as they stand.
    return extrusion.z < 0.0 && std::fabs(extrusion.x) < 0.015625 &&
           std::fabs(extrusion.y) < 0.015625;
}

// Reflects an angle across the y axis and brings it into the range from 0 up to 2π. fmod keeps the
// sign of its first argument, so a negative result needs one more turn: 3π/2 gives -π/2, then 3π/2
// again, while 0 gives π.
double mirrored_angle(double a) {
    double m = std::fmod(kPi - a, 2.0 * kPi);
    return m < 0.0 ? m + 2.0 * kPi : m;
}

// ---- Entities ----

void read_line(Ctx& c) {
    BitReader& r = c.r;
    Point3D s, e;
    // A set flag means both z values are absent from the stream, so they must not be read. R13 and
    // R14 have no such flag and store two whole points.
    const bool flat = c.r2000 ? r.b() : false;
    if (c.r2000) {
        s.x = r.rd();
        // The end coordinate is coded against the start coordinate, so s.x must be read first. The
        // same pairing holds for y and z, which is why the stream runs axis by axis here and not
        // point by point.
        e.x = r.dd(s.x);
        s.y = r.rd();
        e.y = r.dd(s.y);
        if (!flat) {
            s.z = r.rd();
            e.z = r.dd(s.z);
        }
    } else {
        s = r.bd3();
        e = r.bd3();
    }
    // Thickness and extrusion are not kept for a line. Reading them still matters: a record that
    // ends before them leaves the reader failed, and read_object then drops it.
    r.bt();
    r.be();
    c.o.shape = core::new_line(s, e);
}

// The extrusion is the last value of the record, so the centre is read first and its x corrected
// afterwards. The radius does not change under mirroring.
void read_circle(Ctx& c) {
    Point3D center = c.r.bd3();
    const double radius = c.r.bd();
    c.r.bt();
    if (is_flipped(c.r.be())) center.x = -center.x;
    c.o.shape = core::new_circle(center, radius);
}

void read_arc(Ctx& c) {
    Point3D center = c.r.bd3();
    const double radius = c.r.bd();
    c.r.bt();
    const bool flipped = is_flipped(c.r.be());
    double start = c.r.bd();
    double end = c.r.bd();
    if (flipped) {
        // Counter-clockwise seen from below is clockwise in the world.
        center.x = -center.x;
        // Mirroring reverses the turning sense, so the ends swap as well as reflect. An arc from 0
        // to π/2 becomes one from π/2 to π, still a quarter turn counter-clockwise. The temporary
        // keeps the new start until the old one has been used for the new end.
        const double s = mirrored_angle(end);
        end = mirrored_angle(start);
        start = s;
    }
    c.o.shape = core::new_arc(center, radius, start, end);
}

void read_point(Ctx& c) {
    const Point3D p = c.r.bd3();
    c.r.bt();
    c.r.be();
    c.r.bd();
    c.o.shape = core::new_point(p);
}

void read_ellipse(Ctx& c) {
    const Point3D center = c.r.bd3();
    const Point3D axis = c.r.bd3();
    c.r.bd3();  // extrusion
    const double ratio = c.r.bd();
    // The constructor takes centre, major axis and ratio; the two parameters that follow in the
    // stream bound the drawn part and are set on the finished shape.
    core::Ellipse e = core::new_ellipse(center, axis, ratio);
    e.start_param = c.r.bd();
    e.end_param = c.r.bd();
    c.o.shape = std::move(e);
}

// RAY and XLINE hold the same data, a point and a direction, so one reader serves both and the
// type number alone decides which shape is made.
void read_xline(Ctx& c, bool ray) {
    const Point3D origin = c.r.bd3();
    const Point3D dir = c.r.bd3();
    if (ray) {
        c.o.shape = core::new_ray(origin, dir);
    } else {
        c.o.shape = core::new_xline(origin, dir);
    }
}

void read_solid(Ctx& c) {
    BitReader& r = c.r;
    const double thickness = r.bt();
    // One elevation is stored ahead of the four corners, which are plain x,y pairs; each corner
    // gets this z.
    const double z = r.bd();
    Point3D p[4];
    for (auto& q : p) {
        const core::Point2D xy = r.rd2();
        q = {xy.x, xy.y, z};
    }
    r.be();
    core::SolidEntity s = core::new_solid(p[0], p[1], p[2], p[3]);
    s.thickness = thickness;
    c.o.shape = std::move(s);
}

// R14 writers may end a text's handle stream before its style; the text then keeps the
// standard style.
void read_style_ref(Ctx& c) {
    // The read runs on a copy, so a failure leaves the real handle stream untouched and still
    // good. For R2000 the copy is put back even when it failed: c.hr refers to read_object's own
    // reader, whose final check then rejects the record. For older files a failed copy is thrown
    // away and o.ref is left as it was.
    BitReader rest = c.hr;
    const std::uint64_t style = rest.href(c.o.handle);
    if (rest.ok() || c.r2000) {
        c.hr = rest;
        c.o.ref = style;
    }
}

// The text fields shared by TEXT, ATTRIB and ATTDEF.
struct TextFields {
    // These defaults stand in for fields an R2000 record leaves out, so they must equal what an
    // omitted field means: width factor 1, no rotation or slant, left and baseline alignment.
    Point3D insertion, alignment, extrusion{0.0, 0.0, 1.0};
    double rotation = 0.0, oblique = 0.0, height = 0.0, width = 1.0;
    std::string value;
    std::int32_t generation = 0, halign = 0, valign = 0;
};

TextFields read_text_fields(Ctx& c) {
    BitReader& r = c.r;
    TextFields t;
    if (c.r2000) {
        // A set bit means the field is absent, the reverse of the usual sense. With 0x3F the
        // elevation, alignment point, oblique angle, rotation, width factor and generation are
        // missing, while both alignment codes are still read. Testing a bit the wrong way round
        // would shift every value after it.
        const std::uint8_t flags = r.rc();
        const double z = (flags & 0x01) ? 0.0 : r.rd();
        const core::Point2D ins = r.rd2();
        t.insertion = {ins.x, ins.y, z};
        // Without an alignment point of its own the text is aligned at its insertion point. When
        // there is one, it is coded as a difference from the insertion, so that point has to be
        // known first.
        t.alignment = t.insertion;
        if (!(flags & 0x02)) {
            t.alignment.x = r.dd(ins.x);
            t.alignment.y = r.dd(ins.y);
        }
        t.extrusion = r.be();
        r.bt();
        if (!(flags & 0x04)) t.oblique = r.rd();
        if (!(flags & 0x08)) t.rotation = r.rd();
        t.height = r.rd();
        if (!(flags & 0x10)) t.width = r.rd();
        t.value = c.text(r.tv());
        if (!(flags & 0x20)) t.generation = r.bs();
        if (!(flags & 0x40)) t.halign = r.bs();
        if (!(flags & 0x80)) t.valign = r.bs();
    } else {
        // The older layout stores every field, with no flags, and its extrusion is three full
        // values where R2000 uses the short form.
        const double z = r.bd();
        const core::Point2D ins = r.rd2();
        const core::Point2D al = r.rd2();
        t.insertion = {ins.x, ins.y, z};
        t.alignment = {al.x, al.y, z};
        t.extrusion = r.bd3();
        r.bd();
        t.oblique = r.bd();
        t.rotation = r.bd();
        t.height = r.bd();
        t.width = r.bd();
        t.value = c.text(r.tv());
        t.generation = r.bs();
        t.halign = r.bs();
        t.valign = r.bs();
    }
    // The style comes from the handle stream, so this call does not move c.r. read_attrib relies
    // on that: it goes on reading the tag from c.r right after this function returns.
    read_style_ref(c);
    return t;
}

void read_text(Ctx& c) {
    TextFields f = read_text_fields(c);
    core::TextEntity t = core::new_text(f.insertion, std::move(f.value), f.height);
    t.rotation = f.rotation;
    if (f.oblique != 0.0) t.edit_rare().oblique_angle = f.oblique;
    // Keeps the width factor above zero, since its sign is used below to say that the text is
    // mirrored. A stored 0 becomes 1e-6, which can still be negated.
    t.width_factor = f.width < 1e-6 ? 1e-6 : f.width;
    t.alignment_h = f.halign;
    t.alignment_v = f.valign;
    // Any alignment other than left on the baseline places the text by its alignment point; the
    // insertion point is then a derived position.
    if (f.halign != 0 || f.valign != 0) t.position = f.alignment;
    // Codes 3 (aligned) and 5 (fit) stretch the text between two points, so the first one is kept
    // beside the position set above.
    if (f.halign == 3 || f.halign == 5) t.edit_rare().first_alignment_point = f.insertion;
    // Generation flags: 2 writes the text backward (mirrored in X), 4 upside down.
    if (f.generation & 2) t.width_factor = -t.width_factor;
    if (f.generation & 4) t.mirror_y = true;
    // Seen from the other side, a text rotated by 30° runs towards 150° in the world. Rotation
    // -30° with a negative width factor gives just that direction. The factor is negated, not set
    // negative, so a backward text in a flipped plane reads forward again: 0.8 becomes -0.8 above
    // and 0.8 here.
    if (is_flipped(f.extrusion)) {
        t.position.x = -t.position.x;
        if (auto* rare = t.rare_box.edit_if_present(); rare && rare->first_alignment_point)
            rare->first_alignment_point->x = -rare->first_alignment_point->x;
        t.rotation = -t.rotation;
        t.width_factor = -t.width_factor;
    }
    c.o.shape = std::move(t);
}

void read_attrib(Ctx& c, bool definition) {
    // The shared text fields come first in the record, then the tag, the field length and the
    // flags. A definition has its prompt after them, and the text value read here is its default;
    // for an attribute the same value is its content.
    TextFields f = read_text_fields(c);
    std::string tag = c.text(c.r.tv());
    c.r.bs();  // field length
    const std::uint8_t flags = c.r.rc();
    if (definition) {
        core::BlockAttributeDefinition a;
        a.position = f.insertion;
        a.height = f.height;
        a.flags = flags;
        a.tag = std::move(tag);
        a.prompt = c.text(c.r.tv());
        a.default_value = std::move(f.value);
        c.o.attdef = std::move(a);
        c.o.role = Role::Attdef;
        return;
    }
    core::AttributeRef a;
    a.tag = std::move(tag);
    a.value = std::move(f.value);
    a.flags = flags;
    a.position = f.insertion;
    a.height = f.height;
    a.rotation = f.rotation;
    a.generation_flags = f.generation;
    c.o.attrib = std::move(a);
    c.o.role = Role::Attrib;
}

void read_mtext(Ctx& c) {
    BitReader& r = c.r;
    const Point3D ins = r.bd3();
    const Point3D extrusion = r.bd3();
    const Point3D xdir = r.bd3();
    const double width = r.bd();
    const double height = r.bd();
    const std::int32_t attachment = r.bs();
    const std::int32_t direction = r.bs();
    r.bd();  // extents height and width: derived from the text
    r.bd();
    std::string value = c.text(r.tv());
    // These three values exist in R2000 records only. They are the last of the own data, and
    // reading them lets a record cut short here be noticed.
    if (c.r2000) {
        // Line spacing style and factor: the drawing model spaces lines by its own rule.
        r.bs();
        r.bd();
        r.b();
    }
    read_style_ref(c);
    core::TextEntity t = core::new_text(ins, std::move(value), height);
    // A width that is negative or not a number becomes 0, so later layout has no such value to
    // deal with.
    t.reference_width = std::isnan(width) || width < 0 ? 0.0 : width;
    // Said only where nothing else makes it a paragraph text (a one-line MTEXT).
    t.paragraph = !core::is_multiline_text(t);
    t.mirror_y = is_flipped(extrusion);
    // Only the two codes 3 and 5 are recorded; any other direction leaves the rare fields alone.
    if (direction == 3 || direction == 5) t.edit_rare().flow_direction = direction;
    // Attachment counts 1 to 9 row by row from the top left. Taking 1 off gives the column as the
    // remainder by 3 and the row as the quotient: attachment 6 gives k = 5, column 2 (right) and
    // row 1 (middle), so alignment_h is 2 and alignment_v is 2. A stored 0 is raised to 1, top
    // left.
    const std::int32_t k = std::max(attachment, std::int32_t{1}) - 1;
    t.alignment_h = k % 3;
    const std::int32_t row = k / 3;
    t.alignment_v = row == 0 ? 3 : row == 1 ? 2 : 0;
    // The rotation comes from the text's x direction. A direction with no part in the x,y plane
    // has no angle there, and the rotation keeps its default.
    if (std::fabs(xdir.x) > 1e-12 || std::fabs(xdir.y) > 1e-12)
        t.rotation = std::atan2(xdir.y, xdir.x);
    c.o.shape = std::move(t);
}

// Takes the first and last child from the handle stream at its current place. Callers must have
// read every handle that comes before them; read_insert, for one, takes the block reference first.
void read_chain(Ctx& c) {
    c.o.first_child = c.hr.href(c.o.handle);
    c.o.last_child = c.hr.href(c.o.handle);
}

void read_insert(Ctx& c, bool minsert) {
    BitReader& r = c.r;
    const Point3D at = r.bd3();
    double sx = 1.0, sy = 1.0, sz = 1.0;
    if (c.r2000) {
        // A two-bit code tells how the scales are stored. 0 gives x in full and codes y and z
        // against it; 1 means x is 1 and codes the others against 1; 2 gives one value for all
        // three; 3 stores nothing and leaves all at 1.
        switch (r.bb()) {
            case 0:
                sx = r.rd();
                sy = r.dd(sx);
                sz = r.dd(sx);
                break;
            case 1:
                sy = r.dd(1.0);
                sz = r.dd(1.0);
                break;
            case 2:
                sx = sy = sz = r.rd();
                break;
            default:
                break;
        }
    } else {
        sx = r.bd();
        sy = r.bd();
        sz = r.bd();
    }
    const double rotation = r.bd();
    r.bd3();  // extrusion
    const bool attribs = r.b();
    // The record names its block by handle, not by text, so the name stays empty here and the
    // handle goes into o.ref below.
    core::BlockEntity b = core::new_block_entity("", at, {});
    b.scale_x = sx;
    b.scale_y = sy;
    if (sz != 1.0) b.edit_rare().scale_z = sz;
    b.rotation = rotation;
    // The array's counts and spacings end the own data of a MINSERT. They are read here whatever
    // their values, as a plain INSERT has none of them.
    if (minsert) {
        core::RareBlockFields& array = b.edit_rare();
        array.column_count = r.bs();
        array.row_count = r.bs();
        array.column_spacing = r.bd();
        array.row_spacing = r.bd();
    }
    c.o.ref = c.hr.href(c.o.handle);
    c.o.insert_flags = attribs ? 1 : 0;
    if (attribs) read_chain(c);
    c.o.shape = std::move(b);
    c.o.role = Role::Insert;
}

// The record holds no points. Its vertices are records of their own, reached through the child
// handles, so the default widths, the elevation and the flipped state are stored for whoever joins
// them.
void read_polyline2d(Ctx& c) {
    BitReader& r = c.r;
    c.o.poly_flags = r.bs();
    r.bs();  // curve type
    c.o.default_start_width = r.bd();
    c.o.default_end_width = r.bd();
    r.bt();
    c.o.elevation = r.bd();
    c.o.flipped = is_flipped(r.be());
    read_chain(c);
    c.o.role = Role::Polyline;
}

void read_polyline3d(Ctx& c) {
    c.o.poly_flags = c.r.rc();
    c.r.rc();
    c.o.is_3d = true;
    read_chain(c);
    c.o.role = Role::Polyline;
}

void read_vertex(Ctx& c, bool flat) {
    BitReader& r = c.r;
    core::PolylineVertex v;
    r.rc();  // flags
    v.point = r.bd3();
    if (flat) {
        const double start = r.bd();
        // A negative start width is a short form: its size serves both ends and no end width is
        // stored. With -0.5 both widths are 0.5 and the next value in the stream is already the
        // bulge.
        if (start < 0) {
            v.start_width = v.end_width = -start;
        } else {
            v.start_width = start;
            v.end_width = r.bd();
        }
        v.bulge = r.bd();
        r.bd();  // tangent direction
    }
    c.o.vertex = v;
    c.o.role = Role::Vertex;
}

void read_lwpolyline(Ctx& c) {
    BitReader& r = c.r;
    // Each flag bit announces an optional value, and these follow in the order 4, 8, 2, 1, not in
    // the order of the bits. Changing the order of the reads would mix up width, elevation,
    // thickness and extrusion.
    const std::uint16_t flags = r.bs();
    double const_width = 0.0, elevation = 0.0;
    if (flags & 4) const_width = r.bd();
    if (flags & 8) elevation = r.bd();
    if (flags & 2) r.bd();
    const bool flipped = (flags & 1) && is_flipped(r.bd3());
    const std::uint32_t npoints = r.bl();
    const std::uint32_t nbulges = (flags & 16) ? r.bl() : 0;
    const std::uint32_t nwidths = (flags & 32) ? r.bl() : 0;
    // The counts come from the file and size the vectors below, so they are first held against
    // what the stream has left. The second argument is the least number of bits an item can take:
    // 2 for a coded real, hence 4 for a point or a width pair. On a failed test the shape is left
    // unset.
    if (!r.can_hold(npoints, 4) || !r.can_hold(nbulges, 2) || !r.can_hold(nwidths, 4)) return;
    std::vector<Point3D> points(npoints);
    for (std::uint32_t i = 0; i < npoints; ++i) {
        if (c.r2000 && i > 0) {
            // From the second point on, R2000 codes each coordinate as a difference from the point
            // before it, so the points have to be decoded in order. The first point, and every
            // point of an older file, is stored in full.
            points[i].x = r.dd(points[i - 1].x);
            points[i].y = r.dd(points[i - 1].y);
        } else {
            const core::Point2D p = r.rd2();
            points[i].x = p.x;
            points[i].y = p.y;
        }
        points[i].z = elevation;
    }
    // Sized by the points, not by the stored bulges: missing ones stay 0, and surplus ones are
    // read but not kept, so that the widths after them are still found. In a flipped plane the
    // sign changes, because mirroring turns a left-hand arc into a right-hand one.
    std::vector<double> bulges(npoints, 0.0);
    for (std::uint32_t i = 0; i < nbulges; ++i) {
        const double b = r.bd();
        if (i < npoints) bulges[i] = flipped ? -b : b;
    }
    if (flipped) {
        for (Point3D& p : points) p.x = -p.x;
    }
    std::vector<core::PolylineVertex> widths;
    for (std::uint32_t i = 0; i < nwidths; ++i) {
        core::PolylineVertex w;
        w.start_width = r.bd();
        w.end_width = r.bd();
        if (i < npoints) widths.push_back(w);
    }
    // A constant width counts only when no vertex widths were stored. It is then spread over all
    // points: 0.3 on four points gives four records with 0.3 at both ends.
    if (widths.empty() && const_width != 0.0) {
        widths.assign(npoints, core::PolylineVertex{{}, 0.0, const_width, const_width});
    }
    // A width record carries its segment's bulge; its point stays unset, as the vertex holds it.
    for (std::size_t i = 0; i < widths.size(); ++i) widths[i].bulge = bulges[i];
    const bool has_bulge = nbulges > 0;
    // Bit 512 closes the polyline and bit 256 runs the linetype pattern on through its vertices.
    core::Polyline pl = core::new_polyline(std::move(points), (flags & 512) != 0);
    pl.linetype_generation = (flags & 256) != 0;
    if (has_bulge) pl.bulges = std::move(bulges);
    pl.vertex_widths = std::move(widths);
    c.o.shape = std::move(pl);
}

void read_spline(Ctx& c) {
    BitReader& r = c.r;
    const std::uint32_t scenario = r.bl();
    const std::uint32_t degree = r.bl();
    std::uint32_t nknots = 0, nctrl = 0, nfit = 0;
    bool weighted = false;
    // Scenario 2 describes the curve by fit points, after a tolerance and two end tangents that
    // are not kept. Any other value is read as knots and control points. The counts of the form
    // not used stay 0, so the check and the loops below serve both.
    if (scenario == 2) {
        r.bd();
        r.bd3();
        r.bd3();
        nfit = r.bl();
    } else {
        r.b();
        r.b();
        r.b();
        r.bd();
        r.bd();
        nknots = r.bl();
        nctrl = r.bl();
        weighted = r.b();
    }
    if (!r.can_hold(nknots, 2) || !r.can_hold(nctrl, 6) || !r.can_hold(nfit, 6)) return;
    core::Spline s = core::new_spline({}, degree);
    for (std::uint32_t i = 0; i < nknots; ++i) s.knots.push_back(r.bd());
    for (std::uint32_t i = 0; i < nctrl; ++i) {
        s.control_points.push_back(r.bd3());
        // Each weight follows its own control point, so both are read in one loop. An unweighted
        // spline gets ones here and has them cleared afterwards: the weights are either empty or
        // one for each control point.
        s.weights.push_back(weighted ? r.bd() : 1.0);
    }
    if (!weighted) s.weights.clear();
    for (std::uint32_t i = 0; i < nfit; ++i) s.fit_points.push_back(r.bd3());
    c.o.shape = std::move(s);
}

// The common dimension data, then the points of the kind in the order the record holds them.
void read_dimension(Ctx& c, std::uint16_t type) {
    BitReader& r = c.r;
    DimensionData d;
    r.bd3();  // extrusion
    const core::Point2D text = r.rd2();
    const double elevation = r.bd();
    const std::uint8_t flags = r.rc();
    d.text = c.text(r.tv());
    const double text_rotation = r.bd();
    r.bd();                          // horizontal direction
    r.bd(), r.bd(), r.bd(), r.bd();  // scale and rotation of the picture's insertion
    double measurement = 0.0;
    if (c.r2000) {
        d.attachment = r.bs();
        r.bs();  // line spacing style
        r.bd();  // line spacing factor
        measurement = r.bd();
    }
    const core::Point2D clone = r.rd2();
    // Types 0x14 to 0x1A: ordinate, linear, aligned, three-point angular, two-line angular,
    // radius, diameter; their codes in group 70 are 6, 0, 1, 5, 2, 4, 3.
    static constexpr std::int32_t kTypeCode[] = {6, 0, 1, 5, 2, 4, 3};
    // The caller sends only types 0x14 to 0x1A here, which keeps the index within the table. Type
    // 0x17 gives index 3 and so code 5. The flag bits are added on top: a linear dimension with
    // flags 2 gets 0 + 32 + 128 = 160, and with flags 3 it gets 32.
    d.type_code = kTypeCode[type - 0x14];
    if (flags & 2) d.type_code |= 32;      // the picture belongs to this dimension only
    if (!(flags & 1)) d.type_code |= 128;  // the text was moved off its default place
    d.points.push_back({11, {text.x, text.y, elevation}});
    // A zero pair is taken as no point given, so code 12 is left out.
    if (clone.x != 0.0 || clone.y != 0.0) d.points.push_back({12, {clone.x, clone.y, elevation}});
    // Reads a point and files it under its DXF group code in one step. The calls below must
    // therefore stand in stream order; the comma operator runs them from left to right.
    const auto point = [&](int code) { d.points.push_back({code, r.bd3()}); };
    switch (type) {
        case 0x14: {
            point(10), point(13), point(14);
            if (r.rc() & 1) d.type_code |= 64;  // measured along X
            break;
        }
        case 0x15:
        case 0x16:
            // Linear and aligned dimensions share this layout, with the definition point last. The
            // linear one alone has a rotation angle after the oblique angle.
            point(13), point(14), point(10);
            d.reals.push_back({52, r.bd()});
            if (type == 0x15) d.reals.push_back({50, r.bd()});
            break;
        case 0x17:
            point(10), point(13), point(14), point(15);
            break;
        case 0x18: {
            // The arc point is stored without a z, so it takes the elevation of the common data,
            // as the text point does.
            const core::Point2D arc = r.rd2();
            d.points.push_back({16, {arc.x, arc.y, elevation}});
            point(13), point(14), point(15), point(10);
            break;
        }
        default:
            point(10), point(15);
            d.reals.push_back({40, r.bd()});
            break;
    }
    // Zero stands for not stated in both values, so they are passed on only when set. For files
    // before R2000 the measurement is not in the record and stays 0.
    if (measurement != 0.0) d.reals.push_back({42, measurement});
    if (text_rotation != 0.0) d.reals.push_back({53, text_rotation});
    // The style handle precedes the handle of the block that holds the dimension's picture. Both
    // are plain handles, so a swap would go unnoticed here.
    d.style = c.hr.href(c.o.handle);
    c.o.ref = c.hr.href(c.o.handle);
    c.o.dimension = std::move(d);
    c.o.role = Role::Dimension;
}

// ---- Table entries ----

std::string read_entry_name(Ctx& c) {
    // The name is followed by three reference values that every table entry carries. They are read
    // past so that c.r stands at the first value of the entry's own kind when this returns.
    std::string name = c.text(c.r.tv());
    c.r.b();
    c.r.bs();
    c.r.b();
    return name;
}

void read_layer(Ctx& c) {
    BitReader& r = c.r;
    c.o.name = read_entry_name(c);
    LayerData& l = c.o.layer;
    if (c.r2000) {
        // R2000 packs the layer's switches and its lineweight into one number. 176 is 16 + 160:
        // not frozen, off or locked, plottable, with lineweight index 160 >> 5 = 5. The lineweight
        // is the file's index, not a width.
        const std::uint16_t values = r.bs();
        l.frozen = values & 1;
        l.off = values & 2;
        l.locked = values & 8;
        l.plottable = values & 16;
        l.lineweight = static_cast<std::uint8_t>((values & 0x3E0) >> 5);
    } else {
        // Writers disagree on the "on" bit; a negative colour is what marks an off layer.
        l.frozen = r.b();
        r.b();
        r.b();
        l.locked = r.b();
    }
    l.color = r.cmc();
    // An off layer keeps its colour as a negative number: -7 gives off and colour 7. This runs for
    // R2000 too, where the off bit may already be set.
    if (l.color < 0) {
        l.off = true;
        l.color = static_cast<std::int16_t>(-l.color);
    }
    c.hr.href(c.o.handle);  // external reference block
    // R2000 has one more handle between the external reference and the linetype. Without this
    // read, o.ref would hold that handle in place of the linetype's.
    if (c.r2000) c.hr.href(c.o.handle);
    c.o.ref = c.hr.href(c.o.handle);  // linetype
    c.o.role = Role::Layer;
}

void read_style(Ctx& c) {
    BitReader& r = c.r;
    c.o.name = read_entry_name(c);
    core::TextStyle& s = c.o.style;
    s.name = c.o.name;
    r.b();
    r.b();
    s.height = r.bd();
    s.width_factor = r.bd();
    s.oblique_angle = r.bd();
    s.generation_flags = r.rc();
    r.bd();
    s.font = c.text(r.tv());
    std::string big = c.text(r.tv());
    if (!big.empty()) s.bigfont = std::move(big);
    c.o.role = Role::TextStyle;
}

// An LTYPE entry: its description and the dash (positive) and gap (negative) lengths; shapes
// and texts inside a complex pattern are not kept.
void read_linetype(Ctx& c) {
    BitReader& r = c.r;
    c.o.name = read_entry_name(c);
    core::Linetype& lt = c.o.linetype;
    lt.name = c.o.name;
    lt.description = c.text(r.tv());
    lt.pattern_length = r.bd();
    r.rc();  // alignment, always 'A'
    const std::uint8_t dashes = r.rc();
    // The length of each dash is followed by six values for shapes and texts, which must be read
    // past to reach the next length. The loop also stops as soon as the stream fails, so a cut
    // record adds no long run of empty dashes.
    for (std::uint8_t i = 0; i < dashes && r.ok(); ++i) {
        lt.elements.push_back(r.bd());
        r.bs();  // shape number
        r.rd();  // x offset
        r.rd();  // y offset
        r.bd();  // scale
        r.bd();  // rotation
        r.bs();  // shape flags
    }
    c.o.role = Role::Linetype;
}

// A precision (DIMDEC, DIMTDEC) the kernel shows: 0 to 8 places, anything else unstated.
std::int16_t dim_precision(std::uint16_t v) { return v <= 8 ? static_cast<std::int16_t>(v) : -1; }

// DIMTVP is held as a whole number; a value past its range or not a number is 0.
std::int16_t dim_whole(double v) {
    // The range test comes before the cast because converting a double that does not fit the
    // integer type is undefined in C++. The fraction is cut off towards zero, so 1.9 gives 1 and
    // -1.9 gives -1.
    return std::isfinite(v) && std::fabs(v) < 32768.0 ? static_cast<std::int16_t>(v) : 0;
}

// A colour index of a dimension style: 1 to 255, anything else by block.
std::int16_t dim_color(std::int16_t v) { return v > 0 && v < 256 ? v : 0; }

// A DIMSTYLE entry. R2000 orders its values by kind of setting and names the arrow blocks by
// handle; R13 and R14 keep the flags first and the block names as texts. Values the kernel does
// not hold are read past.
void read_dim_style(Ctx& c) {
    BitReader& r = c.r;
    c.o.name = read_entry_name(c);
    // The values are gathered in a local and moved into the record at the end, along with the
    // handles that name the text style and the arrow blocks.
    DimStyleData data;
    core::DimStyle& d = data.style;
    d.name = c.o.name;
    // Nothing in the stream labels a value, so the reads for values not kept are as necessary as
    // the others: leaving one out, or using the wrong kind of read, would shift all the settings
    // after it.
    if (c.r2000) {
        d.dimpost = c.text(r.tv());
        r.tv();  // DIMAPOST
        d.dimscale = r.bd();
        d.dimasz = r.bd();
        d.dimexo = r.bd();
        d.dimdli = r.bd();
        d.dimexe = r.bd();
        r.bd();  // DIMRND
        d.dimdle = r.bd();
        d.dimtp = r.bd();
        d.dimtm = r.bd();
        d.dimtol = r.b() ? 1 : 0;
        for (int i = 0; i < 5; ++i) r.b();  // DIMLIM, DIMTIH, DIMTOH, DIMSE1, DIMSE2
        d.dimtad = r.bs_signed();
        d.dimzin = r.bs_signed();
        d.dimazin = r.bs_signed();
        d.dimtxt = r.bd();
        d.dimcen = r.bd();
        d.dimtsz = r.bd();
        r.bd();  // DIMALTF
        d.dimlfac = r.bd();
        d.dimtvp = dim_whole(r.bd());
        d.dimtfac = r.bd();
        d.dimgap = r.bd();
        r.bd();  // DIMALTRND
        r.b();   // DIMALT
        r.bs();  // DIMALTD
        r.b();   // DIMTOFL
        r.b();   // DIMSAH
        d.dimtix = r.b() ? 1 : 0;
        r.b();  // DIMSOXD
        d.dimclrd = dim_color(r.cmc());
        d.dimclre = dim_color(r.cmc());
        d.dimclrt = dim_color(r.cmc());
        d.dimadec = r.bs_signed();
        d.dimdec = dim_precision(r.bs());
        d.dimtdec = dim_precision(r.bs());
        for (int i = 0; i < 4; ++i) r.bs();  // DIMALTU, DIMALTTD, DIMAUNIT, DIMFRAC
        d.dimlunit = r.bs_signed();
        d.dimdsep = r.bs_signed();
        r.bs();                              // DIMTMOVE
        r.bs();                              // DIMJUST
        r.b();                               // DIMSD1
        r.b();                               // DIMSD2
        for (int i = 0; i < 4; ++i) r.bs();  // DIMTOLJ, DIMTZIN, DIMALTZ, DIMALTTZ
        r.b();                               // DIMUPT
        r.bs();                              // DIMATFIT
        d.dimlwd = r.bs_signed();
        d.dimlwe = r.bs_signed();
    } else {
        d.dimtol = r.b() ? 1 : 0;
        for (int i = 0; i < 8; ++i) r.b();  // DIMLIM … DIMSAH
        d.dimtix = r.b() ? 1 : 0;
        r.b();   // DIMSOXD
        r.rc();  // DIMALTD
        d.dimzin = r.rc();
        r.b();                               // DIMSD1
        r.b();                               // DIMSD2
        for (int i = 0; i < 3; ++i) r.rc();  // DIMTOLJ, DIMJUST, DIMFIT
        r.b();                               // DIMUPT
        for (int i = 0; i < 3; ++i) r.rc();  // DIMTZIN, DIMALTZ, DIMALTTZ
        d.dimtad = r.rc();
        r.bs();  // DIMUNIT
        r.bs();  // DIMAUNIT
        d.dimdec = dim_precision(r.bs());
        d.dimtdec = dim_precision(r.bs());
        r.bs();  // DIMALTU
        r.bs();  // DIMALTTD
        d.dimscale = r.bd();
        d.dimasz = r.bd();
        d.dimexo = r.bd();
        d.dimdli = r.bd();
        d.dimexe = r.bd();
        r.bd();  // DIMRND
        d.dimdle = r.bd();
        d.dimtp = r.bd();
        d.dimtm = r.bd();
        d.dimtxt = r.bd();
        d.dimcen = r.bd();
        d.dimtsz = r.bd();
        r.bd();  // DIMALTF
        d.dimlfac = r.bd();
        d.dimtvp = dim_whole(r.bd());
        d.dimtfac = r.bd();
        d.dimgap = r.bd();
        d.dimpost = c.text(r.tv());
        r.tv();  // DIMAPOST
        // An empty text means no block is named and becomes an unset value. Each call also moves
        // the stream on, which is why the third one below is made although its result is dropped.
        auto block_name = [&]() -> std::optional<std::string> {
            std::string name = c.text(r.tv());
            if (name.empty()) return std::nullopt;
            return name;
        };
        d.dimblk = block_name();
        d.dimblk1 = block_name();
        block_name();  // DIMBLK2
        d.dimclrd = dim_color(r.cmc());
        d.dimclre = dim_color(r.cmc());
        d.dimclrt = dim_color(r.cmc());
    }
    // The handles follow in a fixed order: external reference, text style, then for R2000 the
    // leader, common and first arrow blocks. Older files gave their arrow blocks as texts above
    // and have no such handles to read.
    c.hr.href(c.o.handle);  // external reference block
    data.text_style = c.hr.href(c.o.handle);
    if (c.r2000) {
        data.leader_block = c.hr.href(c.o.handle);
        data.block = c.hr.href(c.o.handle);
        data.block1 = c.hr.href(c.o.handle);
    }
    c.o.dim_style = std::move(data);
    c.o.role = Role::DimStyle;
}

void read_block_header(Ctx& c) {
    BitReader& r = c.r;
    c.o.name = read_entry_name(c);
    r.b();  // anonymous
    r.b();  // has attributes
    c.o.block.xref = r.b();
    r.b();  // overlaid
    // R2000 has one more bit before the base point; missing it would spoil the base point and the
    // path.
    if (c.r2000) r.b();
    c.o.block.base = r.bd3();
    c.o.block.xref_path = c.text(r.tv());
    c.o.role = Role::BlockHeader;
}

void read_entity_kind(Ctx& c, std::uint16_t type, std::string_view class_name) {
    // Shape is the role for kinds that fill o.shape. Readers of parts and references, such as
    // inserts, vertices and dimensions, replace it with their own role, and the default at the end
    // replaces it for unknown kinds.
    c.o.role = Role::Shape;
    switch (type) {
        case 0x01:
            read_text(c);
            return;
        case 0x02:
            read_attrib(c, false);
            return;
        case 0x03:
            read_attrib(c, true);
            return;
        case 0x04:
        case 0x05:
        case 0x06:
            // Block begin, block end and sequence end matter for the structure around them, so
            // none of their own data is read.
            c.o.role = Role::Structural;
            return;
        case 0x07:
            read_insert(c, false);
            return;
        case 0x08:
            read_insert(c, true);
            return;
        case 0x0A:
            read_vertex(c, true);
            return;
        case 0x0B:
            read_vertex(c, false);
            return;
        case 0x0F:
            read_polyline2d(c);
            return;
        case 0x10:
            read_polyline3d(c);
            return;
        case 0x11:
            read_arc(c);
            return;
        case 0x12:
            read_circle(c);
            return;
        case 0x13:
            read_line(c);
            return;
        case 0x14:
        case 0x15:
        case 0x16:
        case 0x17:
        case 0x18:
        case 0x19:
        case 0x1A:
            read_dimension(c, type);
            return;
        case 0x1B:
            read_point(c);
            return;
        case 0x1C:
            read_3dface(c);
            return;
        case 0x1F:
            read_solid(c);
            return;
        case 0x20:
            read_trace(c);
            return;
        case 0x22:
            read_viewport(c);
            return;
        case 0x23:
            read_ellipse(c);
            return;
        case 0x24:
            read_spline(c);
            return;
        case 0x28:
            read_xline(c, true);
            return;
        case 0x29:
            read_xline(c, false);
            return;
        case 0x2C:
            read_mtext(c);
            return;
        case 0x2D:
            read_leader(c);
            return;
        case 0x2E:
            read_tolerance(c);
            return;
        case 0x2F:
            read_mline(c);
            return;
        case 0x4D:
            read_lwpolyline(c);
            return;
        case 0x4E:
            read_hatch(c);
            return;
        default:
            break;
    }
    // These kinds may also appear under a number given by the classes section instead of a fixed
    // one, so they are matched by class name once the fixed numbers have failed. The layout of the
    // data is the same.
    if (class_name == "LWPOLYLINE") {
        read_lwpolyline(c);
        return;
    }
    if (class_name == "HATCH") {
        read_hatch(c);
        return;
    }
    if (class_name == "IMAGE" || class_name == "WIPEOUT") {
        read_image(c, class_name == "WIPEOUT");
        return;
    }
    // An unsupported entity is still returned as a record, and read_object exempts it from the
    // last decoding check, since its own data was not read.
    c.o.role = Role::Unsupported;
}

bool is_entity_type(std::uint16_t type, const FileLayout& layout) {
    // Numbers from 500 up get their meaning from the file's classes section. One that is not
    // listed there counts as no entity. The answer decides which common layout read_object
    // follows, so a wrong one would misread all that comes after.
    if (type >= 500) {
        auto it = layout.classes.find(type);
        return it != layout.classes.end() && it->second.is_entity;
    }
    return (type >= 0x01 && type <= 0x29 && type != 0x09) || type == 0x2C || type == 0x2D ||
           type == 0x2E || type == 0x2F || type == 0x4A || type == 0x4D || type == 0x4E;
}

// The position in the table is the type number, 0x00 to 0x2F. The empty text keeps the place of
// 0x09, and removing it would give every later type the wrong name.
constexpr const char* kFixedNames[] = {
    "UNUSED",     "TEXT",      "ATTRIB",    "ATTDEF",    "BLOCK",     "ENDBLK",    "SEQEND",
    "INSERT",     "MINSERT",   "",          "VERTEX",    "VERTEX",    "VERTEX",    "VERTEX",
    "VERTEX",     "POLYLINE",  "POLYLINE",  "ARC",       "CIRCLE",    "LINE",      "DIMENSION",
    "DIMENSION",  "DIMENSION", "DIMENSION", "DIMENSION", "DIMENSION", "DIMENSION", "POINT",
    "3DFACE",     "POLYLINE",  "POLYLINE",  "SOLID",     "TRACE",     "SHAPE",     "VIEWPORT",
    "ELLIPSE",    "SPLINE",    "REGION",    "3DSOLID",   "BODY",      "RAY",       "XLINE",
    "DICTIONARY", "OLEFRAME",  "MTEXT",     "LEADER",    "TOLERANCE", "MLINE"};

// The fixed object types after MLINE (0x30 to 0x52): the tables, each a control object that
// lists its entries and the entries themselves, and the objects of fixed number.
constexpr const char* kFixedObjectNames[] = {"BLOCK_RECORD table",
                                             "BLOCK_RECORD",
                                             "LAYER table",
                                             "LAYER",
                                             "STYLE table",
                                             "STYLE",
                                             "",
                                             "",
                                             "LTYPE table",
                                             "LTYPE",
                                             "",
                                             "",
                                             "VIEW table",
                                             "VIEW",
                                             "UCS table",
                                             "UCS",
                                             "VPORT table",
                                             "VPORT",
                                             "APPID table",
                                             "APPID",
                                             "DIMSTYLE table",
                                             "DIMSTYLE",
                                             "VP_ENT_HDR table",
                                             "VP_ENT_HDR",
                                             "GROUP",
                                             "MLINESTYLE",
                                             "OLE2FRAME",
                                             "",
                                             "LONG_TRANSACTION",
                                             "LWPOLYLINE",
                                             "HATCH",
                                             "XRECORD",
                                             "ACDBPLACEHOLDER",
                                             "VBA_PROJECT",
                                             "LAYOUT"};

// Looks in the two fixed tables first, then in the classes, and at last makes up a name from the
// number. 0x4D gives index 29 of the second table, LWPOLYLINE. 0x4B meets an empty place there
// and, with no class of that number, becomes "type 75".
std::string type_name(std::uint16_t type, const FileLayout& layout) {
    if (type < std::size(kFixedNames)) return kFixedNames[type];
    if (type >= 0x30 && type - 0x30 < std::ssize(kFixedObjectNames) &&
        *kFixedObjectNames[type - 0x30] != '\0')
        return kFixedObjectNames[type - 0x30];
    auto it = layout.classes.find(type);
    return it != layout.classes.end() ? it->second.dxf_name : fmt::format("type {}", type);
}

}  // namespace

// Checks the record's extent, CRC and handle before trusting its contents, then reads the common
// data, the common handles and the own data of the kind. Two readers run over the same bytes, one
// for values and one for handles, and each step depends on both standing exactly where the last
// one left them. A failure gives an ObjectDrop with its reason.
std::variant<ObjectRecord, ObjectDrop> read_object(std::span<const std::uint8_t> file,
                                                   const FileLayout& layout,
                                                   const ObjectMapEntry& entry) {
    // The type leads the record's data: it names the kind of a damaged record when it can.
    const auto kind_at = [&](std::size_t data_at, std::size_t size) {
        // The size is cut to what the file still holds, because this is also called for records
        // that run past the end. If not even the type can be read, the kind stays empty.
        BitReader t(file.subspan(data_at, std::min(size, file.size() - data_at)), layout.r2000);
        const std::uint16_t type = t.bs();
        return t.ok() ? type_name(type, layout) : std::string{};
    };
    const auto drop = [&](std::string kind, DwgDropReason reason) {
        return ObjectDrop{entry.handle, std::move(kind), reason};
    };
    BitReader head(file.subspan(entry.offset));
    const std::uint32_t size = head.ms();
    if (!head.ok()) return drop({}, DwgDropReason::Cut);
    // The size prefix takes whole bytes, so the bit position divides evenly and gives the first
    // byte of the data.
    const std::size_t data_at = entry.offset + head.bit_pos() / 8;
    if (file.size() - data_at < std::size_t{size} + 2)
        return drop(kind_at(data_at, size), DwgDropReason::Cut);
    const auto data = file.subspan(data_at, size);
    // The CRC lies just behind the data, low byte first: 34 12 is 0x1234. The size does not count
    // these two bytes, hence the + 2 in the check above.
    const std::uint16_t stored =
        static_cast<std::uint16_t>(file[data_at + size] | (file[data_at + size + 1] << 8));
    // The checksum covers the size prefix as well as the data. A record at offset 100 with a
    // 2-byte prefix and size 40 is summed over 42 bytes from 100, and its CRC is at 142 and 143.
    if (!crc_holds(dwg_crc(kObjectSeed, file.subspan(entry.offset, data_at - entry.offset + size)),
                   stored)) {
        return drop(kind_at(data_at, size), DwgDropReason::BadCrc);
    }

    ObjectRecord o;
    o.handle = entry.handle;
    BitReader r(data, layout.r2000);
    o.type = r.bs();
    // The bit length of the value part, and so the start of the handle stream. R2000 stores it
    // right after the type; older files store it further on, at one place for entities and another
    // for other objects.
    std::uint32_t bitsize = layout.r2000 ? r.rl() : 0;
    // The record repeats its own handle. Comparing it with the map's entry catches an offset that
    // leads to an intact record of some other object.
    const HandleRef own = r.h();
    if (r.ok() && own.value != entry.handle)
        return drop(type_name(o.type, layout), DwgDropReason::BadHandle);
    // Extended data is a run of blocks, each with a byte count, an application handle and that
    // many bytes; a count of 0 ends it. The blocks are skipped, and the seek is made only when the
    // stream can hold the whole block.
    for (std::uint16_t eed = r.bs(); eed != 0 && r.ok(); eed = r.bs()) {
        r.h();
        if (r.can_hold(eed, 8)) r.seek_bit(r.bit_pos() + std::size_t{eed} * 8);
    }
    const bool entity = is_entity_type(o.type, layout);
    EntityCommon& e = o.common;
    std::uint32_t reactors = 0;
    bool bylayer_lt = false, nolinks = true;
    std::uint8_t plotstyle_flags = 0;
    if (entity) {
        // A preview picture may stand before the common data. It is jumped over by its byte count,
        // as its contents are not needed.
        if (r.b()) {
            const std::uint32_t picture = r.rl();
            if (r.can_hold(picture, 8)) r.seek_bit(r.bit_pos() + std::size_t{picture} * 8);
        }
        if (!layout.r2000) bitsize = r.rl();
        e.mode = r.bb();
        reactors = r.bl();
        if (!layout.r2000) bylayer_lt = r.b();
        // A cleared bit means that handles to the previous and next entity are in the handle
        // stream. The bit must be known before any handle after the common ones can be placed.
        nolinks = r.b();
        e.color = r.cmc();
        e.ltype_scale = r.bd();
        if (layout.r2000) {
            e.ltype_flags = r.bb();
            plotstyle_flags = r.bb();
        }
        e.invisible = r.bs() & 1;
        if (layout.r2000) e.lineweight = r.rc();
    } else {
        if (!layout.r2000) bitsize = r.rl();
        reactors = r.bl();
    }

    // The handles start bitsize bits into the same data. This reader can be set up only now, since
    // older files give bitsize in the part just read. From here on the two readers advance
    // independently.
    BitReader hr(data, layout.r2000);
    hr.seek_bit(bitsize);
    // An entity has an owner handle in the stream only when its mode is 0; other objects have one
    // in every case. Reading it for another mode would take the next handle for the owner.
    if (entity && e.mode == 0) e.owner = hr.href(o.handle);
    if (!entity) e.owner = hr.href(o.handle);
    // A handle takes at least 8 bits, which bounds a believable reactor count. The reactors are
    // not kept but have to be passed to reach the handles behind them.
    if (hr.can_hold(reactors, 8)) {
        for (std::uint32_t i = 0; i < reactors; ++i) hr.h();
    }
    hr.h();  // extension dictionary
    if (entity) {
        if (!layout.r2000) {
            // Older files put the layer before the linetype and the links, while R2000 puts the
            // links first. The branches cannot share one order.
            e.layer = hr.href(o.handle);
            // Some R14 writers leave out the optional references at the end of a short handle
            // stream; the layer is what the drawing needs of them.
            BitReader rest = hr;
            if (!bylayer_lt) {
                // Gives older records the code R2000 uses for a linetype named by handle, so later
                // code can treat both alike.
                e.ltype_flags = 3;
                e.ltype = rest.href(o.handle);
            }
            if (!nolinks) {
                rest.href(o.handle);
                e.next = rest.href(o.handle);
            }
            if (rest.ok()) {
                // The optional references are taken together or not at all. If one fails, hr stays
                // just behind the layer and still good, and the flags and link are reset so that
                // no half-read reference is used.
                hr = rest;
            } else {
                e.ltype_flags = 0;
                e.next = 0;
            }
        } else if (!nolinks) {
            hr.href(o.handle);
            e.next = hr.href(o.handle);
        }
        if (layout.r2000) {
            e.layer = hr.href(o.handle);
            if (e.ltype_flags == 3) e.ltype = hr.href(o.handle);
            if (plotstyle_flags == 3) hr.h();
        }
    }
    const auto undecodable = [&] {
        return drop(type_name(o.type, layout), r.over_counted() || hr.over_counted()
                                                   ? DwgDropReason::Overcount
                                                   : DwgDropReason::Undecodable);
    };
    if (!r.ok() || !hr.ok()) {
        // A table record or object whose count overruns it is named like a damaged entity.
        if (entity || r.over_counted() || hr.over_counted()) return undecodable();
        // A non-entity whose common data does not decode, with no count at fault, is returned as
        // ignored and not reported as a loss.
        o.role = Role::Ignored;
        return o;
    }

    std::string_view class_name;
    if (auto it = layout.classes.find(o.type); it != layout.classes.end())
        class_name = it->second.dxf_name;
    // The context refers to r, hr and o and does not copy them, so the decoders move these same
    // readers and fill this same record. That is what lets the check after the dispatch see a
    // failure inside a decoder.
    Ctx c{r, hr, o, layout.r2000, layout.codepage, layout.version == DwgVersion::AC1012};
    if (entity) {
        read_entity_kind(c, o.type, class_name);
    } else {
        switch (o.type) {
            case 0x31:
                read_block_header(c);
                break;
            case 0x33:
                read_layer(c);
                break;
            case 0x35:
                read_style(c);
                break;
            case 0x39:
                read_linetype(c);
                break;
            case 0x45:
                read_dim_style(c);
                break;
            case 0x49:
                read_mline_style(c);
                break;
            default:
                if (class_name == "IMAGEDEF") read_image_def(c);
                // Layout objects are decoded for R2000 files only; in an older file such an object
                // passes without its own data being read.
                if (class_name == "LAYOUT" && c.r2000) read_layout(c);
                break;
        }
    }
    // The record is intact (its CRC holds), so data that does not decode is a fault of the file
    // that would leave the drawing incomplete.
    if ((!r.ok() || !hr.ok()) && o.role != Role::Ignored && o.role != Role::Unsupported)
        return undecodable();
    // Set last, for entities that got through every check. Other objects leave kind_name as it
    // was.
    if (entity) o.kind_name = type_name(o.type, layout);
    return o;
}

}  // namespace cad::dwg::detail
