"""Round-trip check of the DXF writer against ezdxf, run once per suite.

usage: ezdxf_round_trip.py generate DIR      one small file per entity kind, written by ezdxf
       ezdxf_round_trip.py check MANIFEST    MANIFEST: JSON list of {"original", "saved"}

check prints one JSON line per pair: {"file", "problems"}. The saved file must load in strict
mode with an audit free of errors, and hold what ezdxf finds in the original: the entities of
model and paper space counted per kind, the layer names, the entity handles, and for every
entity found under the same handle its layout and key coordinates; objects of the kinds kept
as read come back under their handles. Run with /usr/bin/python3.
"""
import collections
import json
import math
import os
import sys
import warnings

warnings.filterwarnings("ignore")
import ezdxf  # noqa: E402

# Kinds the kernel writes under another DXF name than it read (both are the same geometry).
SAME_KIND = {"LWPOLYLINE": "POLYLINE2D", "ARC_DIMENSION": "DIMENSION",
             "LARGE_RADIAL_DIMENSION": "DIMENSION", "MTEXT": "TEXT"}
# Objects the kernel does not model but keeps as read.
KEPT_OBJECTS = {"IMAGEDEF", "IMAGEDEF_REACTOR", "RASTERVARIABLES", "WIPEOUTVARIABLES"}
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


if __name__ == "__main__":
    if sys.argv[1] == "generate":
        generate(sys.argv[2])
    else:
        check(sys.argv[2])
