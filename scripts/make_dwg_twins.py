#!/usr/bin/python3
"""Writes the DXF twins of the R2000 DWG fixtures: for each drawing of tests/fixtures/dwg/r2000 and
r2000-kinds, a DXF R2000 written by ezdxf (Debian's python3-ezdxf) from the values the fixture's
truth file lists, so that the kernel can check that a DWG and its twin load to the same entities.

Run with Debian's interpreter: /usr/bin/python3 scripts/make_dwg_twins.py
Each twin TOPIC.dxf comes with TOPIC.handles: the DWG handle of each model-space entity of the
twin, in the twin's order. Entities whose truth does not give every value (hatches, whose truth
lists no boundary paths, leader and multiline vertices, dimension pictures) have no twin entity;
the hatch paths a DWG keeps are checked against twins written out in the DWG reader's tests.
"""
import json
import math
import pathlib

import ezdxf

ROOT = pathlib.Path(__file__).resolve().parent.parent
FIXTURES = ROOT / "tests" / "fixtures" / "dwg"
OUT = FIXTURES / "twins"


def attribs(e):
    out = {"layer": e.get("layer", "0")}
    color = e.get("color", 256)
    if color != 256:
        out["color"] = color
    linetype = e.get("linetype", "BYLAYER")
    if linetype.upper() != "BYLAYER":
        out["linetype"] = linetype
    return out


def xy(p, z=0.0):
    return (p[0], p[1], p[2] if len(p) > 2 else z)


def add_entity(space, e):
    """Adds the truth entity e; answers False when its kind has no twin."""
    kind = e["kind"]
    a = attribs(e)
    if kind == "LINE":
        space.add_line(xy(e["start"]), xy(e["end"]), dxfattribs=a)
    elif kind == "CIRCLE":
        if e.get("thickness"):
            a["thickness"] = e["thickness"]
        space.add_circle(xy(e["center"]), e["radius"], dxfattribs=a)
    elif kind == "ARC":
        space.add_arc(xy(e["center"]), e["radius"], e["start_angle"], e["end_angle"], dxfattribs=a)
    elif kind == "ELLIPSE":
        space.add_ellipse(xy(e["center"]), xy(e["major_axis"]), e["ratio"], e["start_param"],
                          e["end_param"], dxfattribs=a)
    elif kind == "POINT":
        space.add_point(xy(e["location"]), dxfattribs=a)
    elif kind == "LWPOLYLINE":
        a["const_width"] = e.get("const_width", 0.0)
        a["elevation"] = e.get("elevation", 0.0)
        points = [(p[0], p[1], w[0], w[1], b)
                  for p, w, b in zip(e["points"], e["widths"], e["bulges"])]
        pl = space.add_lwpolyline(points, format="xyseb", close=e["closed"], dxfattribs=a)
        if e.get("const_width"):
            pl.dxf.const_width = e["const_width"]
    elif kind == "POLYLINE":
        a["default_start_width"] = e.get("default_start_width", 0.0)
        a["default_end_width"] = e.get("default_end_width", 0.0)
        pl = space.add_polyline2d([], close=e["closed"], dxfattribs=a)
        for v in e["vertices"]:
            pl.append_vertex(xy(v["location"]), dxfattribs={
                "bulge": v["bulge"], "start_width": v["start_width"],
                "end_width": v["end_width"]})
    elif kind == "TEXT":
        a.update(height=e["height"], rotation=e["rotation"], width=e["width_factor"],
                 oblique=e["oblique"], style=e["style"], halign=e["halign"], valign=e["valign"],
                 insert=xy(e["insert"]))
        if "align_point" in e:
            a["align_point"] = xy(e["align_point"])
        space.add_text(e["text"], dxfattribs=a)
    elif kind == "MTEXT":
        a.update(char_height=e["char_height"], width=e["width"],
                 attachment_point=e["attachment_point"], style=e["style"],
                 insert=xy(e["insert"]), line_spacing_factor=e["line_spacing_factor"])
        if e["rotation"]:
            r = math.radians(e["rotation"])
            a["text_direction"] = (math.cos(r), math.sin(r), 0.0)
        space.add_mtext(e["text"], dxfattribs=a)
    elif kind == "INSERT":
        s = e["scale"]
        a.update(xscale=s[0], yscale=s[1], zscale=s[2], rotation=e["rotation"])
        ref = space.add_blockref(e["name"], xy(e["insert"]), dxfattribs=a)
        for at in e.get("attribs", []):
            ref.add_attrib(at["tag"], at["text"], xy(at["insert"]), dxfattribs={
                "height": at["height"], "rotation": e["rotation"],
                "flags": 1 if at.get("invisible") else 0})
    elif kind == "ATTDEF":
        a.update(height=e["height"], prompt=e.get("prompt", ""),
                 flags=1 if e.get("invisible") else 0)
        space.add_attdef(e["tag"], xy(e["insert"]), e.get("default", ""), dxfattribs=a)
    elif kind in ("XLINE", "RAY"):
        add = space.add_xline if kind == "XLINE" else space.add_ray
        add(xy(e["start"]), xy(e["unit_vector"]), dxfattribs=a)
    else:
        return False
    return True


def add_written(space, e):
    """The kinds drawings list what ezdxf wrote; only complete kinds get a twin entity."""
    kind, w = e["kind"], dict(e["written"])
    a = attribs(w)
    if w.get("paperspace"):
        return False
    if kind == "LINE":
        space.add_line(w["start"], w["end"], dxfattribs=a)
    elif kind == "CIRCLE":
        space.add_circle(w["center"], w["radius"], dxfattribs=a)
    elif kind in ("3DFACE", "SOLID", "TRACE"):
        points = [w[f"vtx{i}"] for i in range(4)]
        add = {"3DFACE": space.add_3dface, "SOLID": space.add_solid,
               "TRACE": space.add_trace}[kind]
        entity = add(points, dxfattribs=a)
        if kind == "SOLID" or kind == "TRACE":
            # ezdxf takes corners in drawing order; the file keeps them as given.
            for i in range(4):
                entity.dxf.set(f"vtx{i}", points[i])
        # The DWG keeps what the converter wrote, which for edge flags is not always what ezdxf
        # wrote: the twin follows the DWG.
        back = e["read_back"]
        invisible = 0 if back.get("has_no_flags", 1) else back.get("invis_flags", 0)
        if kind == "3DFACE" and invisible:
            entity.dxf.invisible = invisible
    elif kind == "TOLERANCE":
        a.update(dimstyle=w["dimstyle"], insert=w["insert"], content=w["content"],
                 extrusion=(0.0, 0.0, 1.0), x_axis_vector=w["x_axis_vector"])
        space.new_entity("TOLERANCE", dxfattribs=a)
    else:
        return False
    return True


def make_twin(truth_path, kinds):
    truth = json.loads(truth_path.read_text())
    doc = ezdxf.new("R2000", setup=["linetypes", "styles"])
    msp = doc.modelspace()
    handles = []
    if not kinds:
        for layer in truth["layers"]:
            if layer["name"] in doc.layers:
                entry = doc.layers.get(layer["name"])
            else:
                entry = doc.layers.add(layer["name"])
            entry.color = layer["color"]
            entry.dxf.linetype = layer["linetype"]
            entry.on = layer["on"]
            entry.freeze() if layer["frozen"] else entry.thaw()
            entry.lock() if layer["locked"] else entry.unlock()
        for e in truth["modelspace"]:
            if e["kind"] == "TEXT" and e["style"] not in doc.styles:
                doc.styles.add(e["style"], font="txt")
        bases = truth.get("block_base_points", {})
        for name, members in truth.get("blocks", {}).items():
            block = doc.blocks.new(name, base_point=xy(bases.get(name, [0, 0, 0])))
            for m in members:
                add_entity(block, m)
        for e in sorted(truth["modelspace"], key=lambda e: int(e["handle"], 16)):
            if add_entity(msp, e):
                handles.append(e["handle"])
    else:
        for e in sorted(truth["entities"], key=lambda e: int(e["handle"], 16)):
            if e["layout"] == "Model" and add_written(msp, e):
                handles.append(e["handle"])
    if not handles:
        return
    stem = truth_path.stem
    doc.saveas(OUT / f"{stem}.dxf")
    (OUT / f"{stem}.handles").write_text("\n".join(handles) + "\n")


def main():
    OUT.mkdir(exist_ok=True)
    for path in sorted((FIXTURES / "r2000").glob("*.json")):
        make_twin(path, kinds=False)
    for path in sorted((FIXTURES / "r2000-kinds").glob("*.json")):
        make_twin(path, kinds=True)


if __name__ == "__main__":
    main()
