"""Checks the clips of block references in a DXF file of our writer with Debian's ezdxf.

usage: ezdxf_reference_clip.py FILE.dxf EXPECTED.json

EXPECTED maps each INSERT's handle to its clip ({"points": [[x, y], ...], "enabled": bool}) or
to null for a reference without one. A clipped INSERT must own an extension dictionary whose
ACAD_FILTER dictionary holds a SPATIAL_FILTER under SPATIAL, with that boundary (count 70, points
10/20) and display flag 71; an unclipped one must have no filter. Run with /usr/bin/python3.
"""
import json
import math
import sys
import warnings

warnings.filterwarnings("ignore")
import ezdxf  # noqa: E402


def near(a, b):
    return math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-12)


def filter_of(insert):
    if not insert.has_extension_dict:
        return None
    xdict = insert.get_extension_dict()
    filters = xdict.dictionary.get("ACAD_FILTER")
    if filters is None:
        return None
    return filters.get("SPATIAL")


def main():
    doc = ezdxf.readfile(sys.argv[1])
    expected = json.load(open(sys.argv[2], encoding="utf-8"))
    failures = []
    for handle, clip in expected.items():
        insert = doc.entitydb.get(handle)
        if insert is None or insert.dxftype() != "INSERT":
            failures.append(f"{handle}: no INSERT")
            continue
        found = filter_of(insert)
        if clip is None:
            if found is not None:
                failures.append(f"{handle}: a filter on an unclipped reference")
            continue
        if found is None or found.dxftype() != "SPATIAL_FILTER":
            failures.append(f"{handle}: no SPATIAL_FILTER under ACAD_FILTER/SPATIAL")
            continue
        if found.dxf.owner != filter_of_owner(insert):
            failures.append(f"{handle}: the filter's owner is not its dictionary")
        tags = found.xtags.get_subclass("AcDbSpatialFilter")
        count = [t.value for t in tags if t.code == 70]
        points = [tuple(t.value)[:2] for t in tags if t.code == 10]
        display = [t.value for t in tags if t.code == 71]
        if count != [len(clip["points"])] or len(points) != len(clip["points"]):
            failures.append(f"{handle}: count {count}, {len(points)} points")
        elif not all(near(p[0], q[0]) and near(p[1], q[1]) for p, q in zip(points, clip["points"])):
            failures.append(f"{handle}: boundary {points} != {clip['points']}")
        if display != [1 if clip["enabled"] else 0]:
            failures.append(f"{handle}: display flag {display}")
    for line in failures:
        print(line, file=sys.stderr)
    return 1 if failures else 0


def filter_of_owner(insert):
    return insert.get_extension_dict().dictionary.get("ACAD_FILTER").dxf.handle


if __name__ == "__main__":
    sys.exit(main())
