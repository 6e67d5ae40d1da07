"""Independent counts of DXF files for the reader's fixture test, made with ezdxf.

For each file given on the command line, prints one JSON object per line: the file name, the
entities of model space and of every paper layout counted by the kernel's entity kind (in all and
per layout name), the DXF names of the entities the kernel does not model, and the layer names.
Run with Debian's interpreter (/usr/bin/python3), which sees python3-ezdxf.
"""
import collections
import json
import sys
import warnings

warnings.filterwarnings("ignore")
import ezdxf  # noqa: E402

KINDS = {
    "LINE": "Line", "CIRCLE": "Circle", "ARC": "Arc", "LWPOLYLINE": "Polyline", "POINT": "Point",
    "TEXT": "Text", "MTEXT": "Text", "INSERT": "Block", "ELLIPSE": "Ellipse", "SPLINE": "Spline",
    "XLINE": "XLine", "RAY": "Ray", "HATCH": "Hatch", "DIMENSION": "Dimension",
    "ARC_DIMENSION": "Dimension", "LARGE_RADIAL_DIMENSION": "Dimension", "MLINE": "Mline",
    "REGION": "Region", "WIPEOUT": "Wipeout", "TOLERANCE": "Tolerance", "VIEWPORT": "Viewport",
    "ATTDEF": "AttDef", "SOLID": "Solid", "3DFACE": "Solid", "MULTILEADER": "MLeader",
    "ACAD_TABLE": "Table", "PDFUNDERLAY": "Underlay", "DWFUNDERLAY": "Underlay",
    "DGNUNDERLAY": "Underlay",
}


def kind(entity):
    name = entity.dxftype()
    if name == "POLYLINE":
        if entity.is_poly_face_mesh:
            return "PolyFace"
        if entity.is_polygon_mesh:
            return "PolyMesh"
        return "Polyline"
    return KINDS.get(name)


def main(paths):
    for path in paths:
        doc = ezdxf.readfile(path)
        kinds = collections.Counter()
        unmodelled = collections.Counter()
        layouts = {}
        for layout in doc.layouts:
            mine = layouts.setdefault(layout.name, collections.Counter())
            for entity in layout:
                k = kind(entity)
                if k:
                    kinds[k] += 1
                    mine[k] += 1
                else:
                    unmodelled[entity.dxftype()] += 1
        print(json.dumps({
            "file": path,
            "kinds": kinds,
            "unmodelled": unmodelled,
            "layouts": {name: counts for name, counts in layouts.items() if counts},
            "layers": sorted(layer.dxf.name for layer in doc.layers),
        }))


if __name__ == "__main__":
    main(sys.argv[1:])
