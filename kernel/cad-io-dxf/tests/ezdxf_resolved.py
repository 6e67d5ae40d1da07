"""Reads a DXF file strictly with Debian's ezdxf and says whether everything its records name is
defined in it.

usage: ezdxf_resolved.py FILE.dxf

Prints one JSON object: the model-space entities counted by DXF name, the audit's errors and
fixes (each a message), and the references that name nothing (block of an INSERT or of a
DIMENSION's picture, text style, dimension style). Run with /usr/bin/python3 (python3-ezdxf).
"""
import collections
import json
import sys
import warnings

warnings.filterwarnings("ignore")
import ezdxf  # noqa: E402


def main(path):
    doc = ezdxf.readfile(path)
    unresolved = []
    styles = {s.dxf.name.upper() for s in doc.styles}
    dimstyles = {s.dxf.name.upper() for s in doc.dimstyles}

    def check(entity):
        kind = entity.dxftype()
        if kind == "INSERT" and entity.dxf.name not in doc.blocks:
            unresolved.append(f"INSERT block {entity.dxf.name}")
        if kind == "DIMENSION":
            if entity.get_geometry_block() is None:
                unresolved.append(f"DIMENSION block {entity.dxf.get('geometry')}")
            if entity.dxf.get("dimstyle", "Standard").upper() not in dimstyles:
                unresolved.append(f"DIMENSION style {entity.dxf.get('dimstyle')}")
        if kind in ("TEXT", "MTEXT", "ATTRIB", "ATTDEF"):
            if entity.dxf.get("style", "Standard").upper() not in styles:
                unresolved.append(f"{kind} style {entity.dxf.get('style')}")
        if kind == "INSERT":
            for a in entity.attribs:
                check(a)

    for block in doc.blocks:
        for e in block:
            check(e)
    counts = collections.Counter(e.dxftype() for e in doc.modelspace())
    auditor = doc.audit()
    print(json.dumps({
        "types": counts,
        "errors": [str(e.message) for e in auditor.errors],
        "fixes": [str(f.message) for f in auditor.fixes],
        "unresolved": unresolved,
    }))


if __name__ == "__main__":
    main(sys.argv[1])
