"""Round-trip check of the DXF writer against ezdxf, run once per suite.

usage: ezdxf_round_trip.py generate DIR      one small file per entity kind, written by ezdxf
       ezdxf_round_trip.py check MANIFEST    MANIFEST: JSON list of {"original", "saved"}

check prints one JSON line per pair: {"file", "problems"}. The saved file must load in strict
mode with an audit free of errors, and hold what ezdxf finds in the original: the entities of
model and paper space counted per kind, the layer names, the entity handles, and for every
entity found under the same handle its layout and key coordinates, every header variable with
its value; objects of the kinds kept as read come back under their handles. Run with /usr/bin/python3.
"""
import collections
import json
import math
import os
import re
import sys
import warnings

warnings.filterwarnings("ignore")
import ezdxf  # noqa: E402
import ezdxf.render.mleader  # noqa: E402

# Kinds the kernel writes under another DXF name than it read (both are the same geometry).
SAME_KIND = {"ARC_DIMENSION": "DIMENSION", "LARGE_RADIAL_DIMENSION": "DIMENSION"}
# Objects the kernel does not model but keeps as read.
KEPT_OBJECTS = {"IMAGEDEF", "IMAGEDEF_REACTOR", "RASTERVARIABLES", "WIPEOUTVARIABLES"}
# Header variables a save writes anew (the version, the code page, the handle seed), and the
# identifiers ezdxf itself makes anew on every read.
HEADER_WRITTEN_ANEW = {"$ACADVER", "$ACADMAINTVER", "$DWGCODEPAGE", "$HANDSEED",
                       "$FINGERPRINTGUID", "$VERSIONGUID"}


def names_handle(code):
    """Whether a group code holds a handle, which a save numbers anew."""
    return code in (5, 105) or 320 <= code <= 369 or 390 <= code <= 399 or 480 <= code <= 481
KEY_ATTRIBUTES = ("start", "end", "center", "radius", "insert", "location", "defpoint",
                  "defpoint2", "defpoint3", "defpoint4", "major_axis", "ratio", "start_angle",
                  "end_angle", "vtx0", "vtx1", "vtx2", "vtx3", "name", "dimtype")


def kind(entity):
    name = entity.dxftype()
    if name == "POLYLINE":
        if entity.is_poly_face_mesh:
            return "PFACE"
        if entity.is_polygon_mesh:
            return "MESH_POLYLINE"
        return "POLYLINE3D" if entity.is_3d_polyline else "POLYLINE2D"
    return SAME_KIND.get(name, name)


def layout_entities(doc):
    for layout in doc.layouts:
        yield from layout


def near(a, b):
    if isinstance(a, (list, tuple)) or hasattr(a, "x"):
        a, b = list(a), list(b) if (isinstance(b, (list, tuple)) or hasattr(b, "x")) else None
        return b is not None and len(a) == len(b) and all(near(x, y) for x, y in zip(a, b))
    if isinstance(a, float) or isinstance(b, float):
        return math.isclose(float(a), float(b), rel_tol=1e-9, abs_tol=1e-9)
    return a == b


def groups_of(doc):
    return {name: (group.dxf.description, group.dxf.unnamed, group.dxf.selectable,
                   [e.dxf.handle for e in group])
            for name, group in doc.groups}


def ucs_of(doc):
    return {u.dxf.name: (tuple(u.dxf.origin), tuple(u.dxf.xaxis), tuple(u.dxf.yaxis))
            for u in doc.ucs}


def hatch_paths(hatch):
    """Per boundary path: its flags and its edge kinds ("polyline" for a polyline path)."""
    out = []
    for path in hatch.paths:
        kinds = ["polyline"] if path.type.name == "POLYLINE" else \
            [type(edge).__name__ for edge in path.edges]
        out.append((path.path_type_flags, kinds))
    return out


def compare_tables(original, saved):
    problems = []
    theirs, ours = groups_of(original), groups_of(saved)
    for name in sorted(set(theirs) | set(ours)):
        if theirs.get(name) != ours.get(name):
            problems.append(f"group {name!r}: {ours.get(name)!r}, original {theirs.get(name)!r}")
    for name, var in original.header.hdrvars.items():
        if name in HEADER_WRITTEN_ANEW or names_handle(var.code):
            continue
        want, got = original.header[name], saved.header.get(name)
        if got is None or not near(want, got):
            problems.append(f"header {name}: {got!r}, original {want!r}")
    theirs, ours = ucs_of(original), ucs_of(saved)
    for name in sorted(set(theirs) | set(ours)):
        if not near(theirs.get(name), ours.get(name)):
            problems.append(f"ucs {name!r}: {ours.get(name)!r}, original {theirs.get(name)!r}")
    return problems


def unescaped(text):
    """The text with its \\U+XXXX escapes as the characters they stand for."""
    return re.sub(r"\\U\+([0-9A-Fa-f]{4})", lambda m: chr(int(m.group(1), 16)), text)


def mline_facts(m):
    return {"style": m.dxf.style_name, "closed": m.is_closed,
            "justification": m.dxf.justification, "scale": m.dxf.scale_factor,
            "vertices": [tuple(v.location) for v in m.vertices]}


def mleader_facts(m):
    """Content and leader lines of a multileader; lines are compared without the leaders that
    group them, each with its landing point."""
    doc, context = m.doc, m.context
    block, attributes = None, []
    if context.block is not None:
        record = doc.entitydb.get(context.block.block_record_handle)
        block = record.dxf.name if record else None
        for a in m.block_attribs:
            attdef = doc.entitydb.get(a.handle)
            attributes.append((attdef.dxf.tag if attdef else None, a.text))
    lines = sorted(([tuple(round(c, 9) for c in v) for v in line.vertices],
                    tuple(round(c, 9) for c in leader.last_leader_point))
                   for leader in context.leaders for line in leader.lines)
    return {"text": unescaped(context.mtext.default_content) if context.mtext else None,
            "block": block, "attributes": sorted(attributes), "lines": lines}


def compare_entity(e, mine):
    problems = []
    handle = e.dxf.handle
    for name, facts in (("MLINE", mline_facts), ("MULTILEADER", mleader_facts)):
        if e.dxftype() != name:
            continue
        want, got = facts(e), facts(mine)
        for key in want:
            if not near(want[key], got[key]) and want[key] != got[key]:
                problems.append(f"{name} #{handle}: {key} {got[key]!r}, original {want[key]!r}")
    if e.dxftype() == "MTEXT":
        if unescaped(mine.text) != unescaped(e.text):
            problems.append(f"MTEXT #{handle}: text {mine.text!r}, original {e.text!r}")
        want, got = e.dxf.get("flow_direction", 1), mine.dxf.get("flow_direction", 1)
        if want != got:
            problems.append(f"MTEXT #{handle}: flow direction {got}, original {want}")
    if e.dxftype() == "HATCH" and hatch_paths(mine) != hatch_paths(e):
        problems.append(f"HATCH #{handle}: paths {hatch_paths(mine)}, original {hatch_paths(e)}")
    return problems


def compare(original, saved):
    problems = []
    auditor = saved.audit()
    problems += [f"audit error: {e.message}" for e in auditor.errors]
    theirs = collections.Counter(kind(e) for e in layout_entities(original))
    ours = collections.Counter(kind(e) for e in layout_entities(saved))
    for k in sorted(set(theirs) | set(ours)):
        if theirs[k] != ours[k]:
            problems.append(f"count {k}: {ours[k]}, original {theirs[k]}")
    their_layers = {layer.dxf.name for layer in original.layers}
    our_layers = {layer.dxf.name for layer in saved.layers}
    for name in sorted(their_layers - our_layers):
        problems.append(f"layer lost: {name!r}")
    problems += compare_tables(original, saved)
    # Entities of a file without handles (R12 with $HANDLING 0) get ezdxf's own numbers.
    if "$HANDSEED" not in original.header:
        return problems
    for o in original.objects:
        if o.dxftype() not in KEPT_OBJECTS:
            continue
        mine = saved.entitydb.get(o.dxf.handle)
        if mine is None or mine.dxftype() != o.dxftype():
            problems.append(f"object {o.dxf.handle} ({o.dxftype()}): "
                            f"{'nothing' if mine is None else mine.dxftype()} in the saved file")
    for e in layout_entities(original):
        handle = e.dxf.handle
        mine = saved.entitydb.get(handle)
        if mine is not None and not mine.is_alive:
            problems.append(f"handle {handle} ({e.dxftype()}): removed by the audit")
            continue
        if mine is None or kind(mine) != kind(e):
            got = "nothing" if mine is None else mine.dxftype()
            problems.append(f"handle {handle} ({e.dxftype()}): {got} in the saved file")
            continue
        if mine.dxf.layer != e.dxf.layer:
            problems.append(f"{e.dxftype()} #{handle}: layer {mine.dxf.layer!r}, "
                            f"original {e.dxf.layer!r}")
        their_layout, my_layout = e.get_layout(), mine.get_layout()
        if (their_layout and their_layout.name) != (my_layout and my_layout.name):
            problems.append(f"{e.dxftype()} #{handle}: in layout "
                            f"{my_layout and my_layout.name!r}, original "
                            f"{their_layout and their_layout.name!r}")
        problems += compare_entity(e, mine)
        if e.dxftype() == "3DFACE" and mine.dxf.invisible != e.dxf.invisible:
            problems.append(f"3DFACE #{handle}: invisible edges {mine.dxf.invisible}, "
                            f"original {e.dxf.invisible}")
        # Entities in a flipped or tilted object coordinate system come back in world
        # coordinates: the same geometry under other numbers.
        if e.dxf.is_supported("extrusion") and not near(e.dxf.get("extrusion", (0, 0, 1)),
                                                        (0, 0, 1)):
            continue
        for name in KEY_ATTRIBUTES:
            if not e.dxf.is_supported(name) or not e.dxf.hasattr(name):
                continue
            want, got = e.dxf.get(name), mine.dxf.get(name)
            if got is None:
                got = mine.dxf.get_default(name)
            if not near(want, got):
                problems.append(f"{e.dxftype()} #{handle}: {name} {got!r}, original {want!r}")
    return problems


def check(manifest_path):
    with open(manifest_path, encoding="utf-8") as f:
        pairs = json.load(f)
    for pair in pairs:
        try:
            original = ezdxf.readfile(pair["original"])
        except Exception as e:  # noqa: BLE001 - the original is only a reference
            print(json.dumps({"file": pair["original"], "problems": [f"original: {e}"]}))
            continue
        try:
            saved = ezdxf.readfile(pair["saved"])
            problems = compare(original, saved)
        except Exception as e:  # noqa: BLE001 - any refusal is the finding
            problems = [f"strict read failed: {type(e).__name__}: {e}"]
        print(json.dumps({"file": pair["original"], "problems": problems}), flush=True)


def generate(folder):
    """One drawing per entity kind, each on a layer of its own kind's name."""
    os.makedirs(folder, exist_ok=True)

    def new(name):
        doc = ezdxf.new("R2018", setup=True)
        doc.layers.add(name)
        return doc, doc.modelspace(), {"layer": name}

    def save(doc, name):
        doc.saveas(os.path.join(folder, f"kind_{name}.dxf"))

    makers = {
        "LINE": lambda m, a: m.add_line((1, 2), (3.5, -4), dxfattribs=a),
        "CIRCLE": lambda m, a: m.add_circle((5, 5), 2.25, dxfattribs=a),
        "ARC": lambda m, a: m.add_arc((1, 1), 3, 30, 250, dxfattribs=a),
        "POINT": lambda m, a: m.add_point((7, 8, 0), dxfattribs=a),
        "ELLIPSE": lambda m, a: m.add_ellipse((0, 0), (4, 1), 0.5, 0.2, 5.0, dxfattribs=a),
        "LWPOLYLINE": lambda m, a: m.add_lwpolyline([(0, 0, 0, 0, 0.5), (4, 0), (4, 3)],
                                                    close=True, dxfattribs=a),
        "POLYLINE": lambda m, a: m.add_polyline3d([(0, 0, 0), (1, 2, 3), (4, 5, 1)],
                                                  dxfattribs=a),
        "SPLINE": lambda m, a: m.add_spline([(0, 0), (2, 3), (5, 1), (8, 4)], dxfattribs=a),
        "XLINE": lambda m, a: m.add_xline((1, 1), (1, 0), dxfattribs=a),
        "RAY": lambda m, a: m.add_ray((1, 1), (0, 1), dxfattribs=a),
        "TEXT": lambda m, a: m.add_text("墙体 text", dxfattribs={**a, "insert": (2, 3),
                                                              "height": 2.5}),
        # Over 250 characters: the text is split into chunks, with blanks at their boundaries.
        "MTEXT": lambda m, a: m.add_mtext(" ".join(f"word{i}" for i in range(80)),
                                          dxfattribs={**a, "insert": (0, 10)}),
        "SOLID": lambda m, a: m.add_solid([(0, 0), (2, 0), (0, 2), (2, 2)], dxfattribs=a),
        "TRACE": lambda m, a: m.add_trace([(0, 0), (2, 0), (0, 1), (2, 1)], dxfattribs=a),
        "3DFACE": lambda m, a: (
            m.add_3dface([(0, 0, 0), (2, 0, 1), (2, 2, 1), (0, 2, 0)], dxfattribs=a),
            # Edges 1 and 3 hidden; a triangle with its closing edge hidden.
            m.add_3dface([(5, 0), (7, 0), (7, 2), (5, 2)], dxfattribs={**a, "invisible": 5}),
            m.add_3dface([(9, 0), (11, 0), (10, 2)], dxfattribs={**a, "invisible": 8})),
        "HATCH": lambda m, a: m.add_hatch(color=3, dxfattribs=a).paths.add_polyline_path(
            [(0, 0), (5, 0), (5, 5), (0, 5)]),
        # A turned and scaled pattern, and a gradient fill.
        "HATCH_PATTERN": lambda m, a: (
            h := m.add_hatch(dxfattribs=a), h.set_pattern_fill("ANSI31", scale=2, angle=30),
            h.paths.add_polyline_path([(0, 0), (5, 0), (5, 5)]),
            g := m.add_hatch(dxfattribs=a), g.set_gradient((255, 0, 0), (0, 0, 255), rotation=30),
            g.paths.add_polyline_path([(10, 0), (15, 0), (15, 5)])),
        "WIPEOUT": lambda m, a: m.add_wipeout([(0, 0), (4, 0), (4, 3), (0, 3)], dxfattribs=a),
        "MLINE": lambda m, a: m.add_mline([(0, 0), (5, 0), (5, 5)], dxfattribs=a),
        "TOLERANCE": lambda m, a: m.new_entity("TOLERANCE", {**a, "insert": (1, 1),
                                                             "content": "{\\Fgdt;p}%%v0.5"}),
        "LEADER": lambda m, a: m.add_leader([(0, 0), (3, 3), (6, 3)], dxfattribs=a),
        "HELIX": lambda m, a: m.add_helix(radius=1, pitch=1, turns=2, dxfattribs=a),
    }
    for name, make in makers.items():
        doc, msp, attribs = new(f"L_{name}")
        make(msp, attribs)
        save(doc, name)

    doc, msp, a = new("L_INSERT")
    block = doc.blocks.new("B1", base_point=(1, 1))
    block.add_circle((0, 0), 1)
    block.add_attdef("TAG", (0, -1), dxfattribs={"height": 0.5})
    msp.add_blockref("B1", (5, 5), dxfattribs={**a, "rotation": 30}).add_auto_attribs(
        {"TAG": "value"})
    save(doc, "INSERT")

    doc, msp, a = new("L_DIMENSION")
    msp.add_linear_dim(base=(0, 3), p1=(0, 0), p2=(5, 0), dxfattribs=a).render()
    msp.add_radius_dim(center=(10, 0), radius=3, angle=45, dxfattribs=a).render()
    msp.add_diameter_dim(center=(20, 0), radius=3, angle=30, dxfattribs=a).render()
    msp.add_angular_dim_2l(base=(5, 5), line1=((0, 0), (10, 0)), line2=((0, 0), (10, 10)),
                           dxfattribs=a).render()
    save(doc, "DIMENSION")

    doc, msp, a = new("L_IMAGE")
    image_def = doc.add_image_def("fixture_image.png", size_in_pixel=(64, 32))
    msp.add_image(image_def, insert=(1, 1), size_in_units=(6.4, 3.2), dxfattribs=a)
    save(doc, "IMAGE")

    # Paper layouts after the first keep their entities in blocks of their own.
    doc, msp, a = new("L_LAYOUTS")
    msp.add_line((0, 0), (1, 1), dxfattribs=a)
    doc.layouts.get("Layout1").add_circle((10, 10), 5, dxfattribs=a)
    second = doc.layouts.new("Second")
    second.add_line((0, 0), (100, 50), dxfattribs=a)
    second.add_text("sheet 2", dxfattribs={**a, "insert": (5, 5), "height": 3})
    doc.layouts.new("Third").add_circle((20, 20), 8, dxfattribs=a)
    save(doc, "LAYOUTS")

    doc, msp, a = new("L_MESH")
    msp.add_polyface().append_face([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    msp.add_polymesh((3, 3)).set_mesh_vertex((1, 1), (1, 1, 1))
    save(doc, "PFACE")

    kept_drawings(folder)


def kept_drawings(folder):
    """Drawings of what a save must keep beyond entities: groups, current properties, UCSs,
    paragraph texts, hatch boundary edges and islands, 2D polylines."""
    def save(doc, name):
        doc.saveas(os.path.join(folder, f"keep_{name}.dxf"))

    doc = ezdxf.new("R2018", setup=True)
    msp = doc.modelspace()
    doors = [msp.add_line((0, k), (1, k)) for k in range(3)]
    doc.groups.new("DOORS", description="门 all doors").extend(doors)
    doc.groups.new("FIXED", description="", selectable=False).extend(
        [msp.add_circle((5, 5), 1), doors[0]])
    doc.groups.new().extend([msp.add_point((9, 9))])  # unnamed: *A1
    save(doc, "GROUPS")

    doc = ezdxf.new("R2018", setup=True)
    doc.layers.add("Walls")
    doc.modelspace().add_line((0, 0), (1, 1))
    for name, value in (("$CLAYER", "Walls"), ("$CELTYPE", "DASHED"), ("$CECOLOR", 3),
                        ("$CELWEIGHT", 35), ("$CELTSCALE", 0.5), ("$TEXTSTYLE", "OpenSans"),
                        ("$TEXTSIZE", 3.5), ("$DIMSTYLE", "EZDXF"), ("$CMLSTYLE", "Standard"),
                        ("$CMLSCALE", 2.0), ("$CMLJUST", 1)):
        doc.header[name] = value
    save(doc, "HEADER")

    doc = ezdxf.new("R2018", setup=True)
    doc.modelspace().add_line((0, 0), (1, 1))
    doc.ucs.new("Front", dxfattribs={"origin": (10, 20, 0), "xaxis": (0, 1, 0),
                                     "yaxis": (-1, 0, 0)})
    doc.ucs.new("Raised", dxfattribs={"origin": (0, 0, 5), "xaxis": (1, 0, 0),
                                      "yaxis": (0, 0, 1)})
    save(doc, "UCS")

    doc = ezdxf.new("R2018", setup=True)
    msp = doc.modelspace()
    msp.add_mtext("{\\H0.8x;A = 27.00 m²}", dxfattribs={"insert": (0, 0), "char_height": 2,
                                                        "attachment_point": 5})
    msp.add_mtext("竖排 text", dxfattribs={"insert": (10, 0), "char_height": 2,
                                         "flow_direction": 3})
    msp.add_mtext("first\\Psecond", dxfattribs={"insert": (20, 0), "width": 30})
    save(doc, "MTEXT")

    doc = ezdxf.new("R2018", setup=True)
    msp = doc.modelspace()
    hatch = msp.add_hatch(color=2)
    edges = hatch.paths.add_edge_path(flags=1)
    edges.add_line((0, 0), (10, 0))
    edges.add_arc((10, 5), radius=5, start_angle=270, end_angle=90)
    edges.add_line((10, 10), (0, 10))
    edges.add_ellipse((0, 5), major_axis=(0, 5), ratio=0.4, start_angle=90, end_angle=270)
    spline = hatch.paths.add_edge_path(flags=16)
    spline.add_spline(fit_points=[(3, 3), (5, 6), (7, 3)], control_points=[
        (3, 3), (4, 7), (6, 7), (7, 3)], knot_values=[0, 0, 0, 0, 1, 1, 1, 1])
    spline.add_line((7, 3), (3, 3))
    islands = msp.add_hatch(color=3, dxfattribs={"hatch_style": 0})
    islands.paths.add_polyline_path([(20, 0), (30, 0), (30, 10), (20, 10)], flags=1)
    islands.paths.add_polyline_path([(22, 2), (28, 2), (28, 8), (22, 8)], flags=16)
    islands.paths.add_polyline_path([(24, 4), (26, 4), (26, 6), (24, 6)], flags=0)
    outer = msp.add_hatch(color=4, dxfattribs={"hatch_style": 1})
    outer.paths.add_polyline_path([(40, 0), (50, 0), (50, 10), (40, 10)], flags=1)
    outer.paths.add_polyline_path([(42, 2), (48, 2), (48, 8), (42, 8)], flags=16)
    outer.paths.add_polyline_path([(44, 4), (46, 4), (46, 6), (44, 6)], flags=0)
    save(doc, "HATCH")

    doc = ezdxf.new("R2018", setup=True)
    msp = doc.modelspace()
    msp.add_polyline2d([(0, 0, 0, 0, 0.5), (4, 0, 0, 0, 0), (4, 3, 0, 0, 0)],
                       format="xyseb", close=True)
    msp.add_polyline2d([(10, 0, 0.5, 1.0, 0), (14, 0, 1.0, 0.5, 0), (14, 3, 0, 0, 0)],
                       format="xyseb")
    msp.add_lwpolyline([(20, 0), (24, 0), (24, 3)])
    save(doc, "POLYLINE2D")

    doc = ezdxf.new("R2018", setup=True)
    msp = doc.modelspace()
    triple = doc.mline_styles.new("TRIPLE")
    triple.elements.append(0.5, 1)
    triple.elements.append(0.0, 2)
    triple.elements.append(-0.75, 3)
    msp.add_mline([(0, 0), (10, 0), (10, 6)])
    msp.add_mline([(20, 0), (30, 0), (30, 8), (20, 8)], close=True,
                  dxfattribs={"style_name": "TRIPLE", "scale_factor": 2, "justification": 1})
    msp.add_mline([(40, 0), (44, 3), (50, 1)], dxfattribs={"style_name": "TRIPLE",
                                                           "justification": 2})
    save(doc, "MLINE")

    doc = ezdxf.new("R2018", setup=True)
    msp = doc.modelspace()
    note = msp.add_multileader_mtext("Standard")
    note.set_content("两条引线 note", char_height=2.5)
    note.add_leader_line(ezdxf.render.mleader.ConnectionSide.left, [(-10, -5)])
    note.add_leader_line(ezdxf.render.mleader.ConnectionSide.left, [(-12, 4), (-8, 6)])
    note.build(insert=ezdxf.math.Vec2(0, 0))
    part = doc.blocks.new("PART")
    part.add_circle((0, 0), 2)
    part.add_attdef("NO", (0, 0), dxfattribs={"height": 1})
    tagged = msp.add_multileader_block("Standard")
    tagged.set_content("PART", scale=1.5)
    tagged.set_attribute("NO", "A-12")
    tagged.add_leader_line(ezdxf.render.mleader.ConnectionSide.right, [(40, -5)])
    tagged.build(insert=ezdxf.math.Vec2(30, 0))
    save(doc, "MLEADER")


if __name__ == "__main__":
    if sys.argv[1] == "generate":
        generate(sys.argv[2])
    else:
        check(sys.argv[2])
