#!/usr/bin/python3
"""Writes tests/fixtures/dxf/r2010_sheet_viewports.dxf with ezdxf (Debian's python3-ezdxf): a gear
in model space and an A3 sheet that shows it through three viewports at 1:1, 4:1 and 1:2, so that
the kernel's paper-space pictures are checked against a drawing it did not write.

Run with Debian's interpreter: /usr/bin/python3 scripts/make_sheet_viewports.py
It also files the drawing in tests/fixtures/dxf/manifest.json as the other fixtures are.

The model: on layer PART a hub circle of radius 20 at the origin, a bore of radius 5 and eight
teeth, lines from radius 20 to 25 every 45 degrees (one along +x); on layer CENTER two centre
lines; on layer DIMS a linear dimension across the teeth at y 35 reading 50.
The sheet 'Sheet' (A3 landscape, paper units mm):
- VP 1:1 at (100, 160), 140 x 140, looking at the origin;
- VP 4:1 at (270, 200), 110 x 110, looking at the tooth tip (22, 0), clipped to a paper-space
  circle of radius 50 around its centre, layer CENTER frozen in it;
- VP 1:2 at (300, 70), 120 x 90, looking at the origin, twisted by 30 degrees.
"""
import json
import math
import pathlib

import ezdxf
from ezdxf.entities.viewport import Viewport
from ezdxf.lldxf.const import acad_release

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT_DIR = ROOT / "tests" / "fixtures" / "dxf"
NAME = "r2010_sheet_viewports.dxf"
DESCRIPTION = (
    "gear (hub circle r20, bore r5, 8 teeth to r25), centre lines on CENTER, linear dimension 50 "
    "on DIMS; A3 layout 'Sheet' with VIEWPORTs at 1:1, 4:1 (clipped to a paper CIRCLE, CENTER "
    "frozen) and 1:2 (twisted 30 degrees)"
)

# Viewport flags: the usual "always on" bit, and non-rectangular clipping.
VSF_ALWAYS = 32768
VSF_NON_RECTANGULAR_CLIPPING = 65536


def model(doc):
    msp = doc.modelspace()
    doc.layers.add("PART", color=7)
    doc.layers.add("CENTER", color=1, linetype="CONTINUOUS")
    doc.layers.add("DIMS", color=3)
    doc.layers.add("VIEWPORTS", color=8)
    msp.add_circle((0, 0), 20, dxfattribs={"layer": "PART"})
    msp.add_circle((0, 0), 5, dxfattribs={"layer": "PART"})
    for k in range(8):
        a = math.radians(45 * k)
        msp.add_line(
            (20 * math.cos(a), 20 * math.sin(a)),
            (25 * math.cos(a), 25 * math.sin(a)),
            dxfattribs={"layer": "PART"},
        )
    msp.add_line((-32, 0), (32, 0), dxfattribs={"layer": "CENTER"})
    msp.add_line((0, -32), (0, 32), dxfattribs={"layer": "CENTER"})
    # Millimetre sizes, whole numbers, closed filled arrowheads.
    doc.dimstyles.new(
        "MM",
        dxfattribs={
            "dimtxt": 2.5,
            "dimasz": 2.5,
            "dimexe": 1.25,
            "dimexo": 0.625,
            "dimgap": 0.625,
            "dimdec": 0,
            "dimtad": 1,
        },
    )
    dim = msp.add_linear_dim(
        base=(0, 35), p1=(-25, 0), p2=(25, 0), dimstyle="MM", dxfattribs={"layer": "DIMS"}
    )
    dim.render()


def viewport(layout, status, center, size, view_center, view_height, **extra):
    vp = layout.add_viewport(
        center=center,
        size=size,
        view_center_point=view_center,
        view_height=view_height,
        dxfattribs={"layer": "VIEWPORTS"},
    )
    vp.dxf.status = status
    vp.dxf.flags = VSF_ALWAYS | extra.pop("flags", 0)
    for key, value in extra.items():
        vp.dxf.set(key, value)
    return vp


def sheet(doc):
    layout = doc.layouts.new("Sheet")
    layout.page_setup(size=(420, 297), margins=(0, 0, 0, 0), units="mm")
    layout.add_lwpolyline(
        [(10, 10), (410, 10), (410, 287), (10, 287)], close=True, dxfattribs={"layer": "0"}
    )
    viewport(layout, 2, (100, 160), (140, 140), (0, 0), 140)
    clip = layout.add_circle((270, 200), 50, dxfattribs={"layer": "VIEWPORTS"})
    detail = viewport(
        layout,
        3,
        (270, 200),
        (110, 110),
        (22, 0),
        27.5,
        flags=VSF_NON_RECTANGULAR_CLIPPING,
        clipping_boundary_handle=clip.dxf.handle,
    )
    detail.frozen_layers = ["CENTER"]
    viewport(layout, 4, (300, 70), (120, 90), (0, 0), 180, view_twist_angle=30)


def manifest_entry(path, doc):
    auditor = doc.audit()

    def by_type(entities):
        counts = {}
        for e in entities:
            counts[e.dxftype()] = counts.get(e.dxftype(), 0) + 1
        return dict(sorted(counts.items()))

    paper = {}
    for layout in doc.layouts:
        if layout.name != "Model":
            paper[layout.name] = by_type(layout)
    blocks = [
        b.name for b in doc.blocks if not b.name.lower().startswith(("*model_space", "*paper_space"))
    ]
    return {
        "writer": f"ezdxf {ezdxf.__version__}",
        "acadver": doc.dxfversion,
        "release": acad_release[doc.dxfversion],
        "dwgcodepage": doc.header.get("$DWGCODEPAGE", ""),
        "description": DESCRIPTION,
        "modelspace_entities": len(doc.modelspace()),
        "modelspace_by_type": by_type(doc.modelspace()),
        "paperspace_by_layout": paper,
        "block_definitions": sorted(blocks),
        "block_entities": sum(len(doc.blocks.get(n)) for n in blocks),
        "layers": sorted(layer.dxf.name for layer in doc.layers),
        "layouts": [layout.name for layout in doc.layouts],
        "audit_errors": [str(e.message) for e in auditor.errors],
        "audit_fixes": [str(f.message) for f in auditor.fixes],
        "size_bytes": path.stat().st_size,
    }


def main():
    doc = ezdxf.new("R2010", setup=True)
    model(doc)
    sheet(doc)
    doc.layouts.delete("Layout1")
    path = OUT_DIR / NAME
    doc.saveas(path)
    check = ezdxf.readfile(path)
    manifest_path = OUT_DIR / "manifest.json"
    manifest = json.loads(manifest_path.read_text(encoding="utf-8"))
    manifest[NAME] = manifest_entry(path, check)
    manifest = dict(sorted(manifest.items()))
    manifest_path.write_text(json.dumps(manifest, indent=1, ensure_ascii=False), encoding="utf-8")
    assert isinstance(check.layouts.get("Sheet").query("VIEWPORT")[0], Viewport)


if __name__ == "__main__":
    main()
