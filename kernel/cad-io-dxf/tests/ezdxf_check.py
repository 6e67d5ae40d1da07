"""Checks a DXF file of our writer with Debian's ezdxf against what the kernel wrote into it.

usage: ezdxf_check.py FILE.dxf EXPECTED.json [--no-fixes]

EXPECTED holds the layer names and, per entity of the entity section, its handle, DXF name,
layer, colour (ACI 0-256 and true colour) and attributes. The file must load in strict mode with
an audit free of errors; every expected entity must survive the audit with the same values; and
ezdxf's recover mode must keep every entity; with --no-fixes the audit must not repair anything
either. Run with /usr/bin/python3 (python3-ezdxf).
"""
import json
import math
import sys
import warnings

warnings.filterwarnings("ignore")
import ezdxf  # noqa: E402
from ezdxf import recover  # noqa: E402

TOLERANCE = 1e-9


def text(value):
    """Our escapes decoded; surrogate pairs joined into one character."""
    value = ezdxf.decode_dxf_unicode(value)
    return value.encode("utf-16", "surrogatepass").decode("utf-16")


def near(a, b):
    if isinstance(a, (list, tuple)):
        return isinstance(b, (list, tuple)) and len(a) == len(b) and all(
            near(x, y) for x, y in zip(a, b))
    if isinstance(a, float) or isinstance(b, float):
        return math.isclose(float(a), float(b), rel_tol=TOLERANCE, abs_tol=TOLERANCE)
    return a == b


def seen(entity, name):
    """What ezdxf holds for an expected attribute, in the form the expectations use."""
    if name == "points":
        return [list(p) for p in entity.get_points("xy")]
    if name == "vertices":
        return [list(v.dxf.location) for v in entity.vertices]
    if name == "control_points":
        return [list(p) for p in entity.control_points]
    if name == "attribs":
        return [[text(a.dxf.tag), text(a.dxf.text)] for a in entity.attribs]
    if name == "dimtype":
        return entity.dxf.dimtype & 15
    if name == "picture":
        block = entity.get_geometry_block()
        return block is not None and len(block) > 0
    if name == "on":
        # A viewport is off with status 0 or with the off bit among its flags.
        return entity.dxf.status != 0 and not entity.dxf.flags & 0x20000
    if name == "locked":
        return bool(entity.dxf.flags & 0x4000)
    if name == "frozen_layers":
        return sorted(text(n) for n in entity.frozen_layers)
    if name == "paths":
        return len(entity.paths)
    if name == "sources":
        return sorted({h for path in entity.paths for h in path.source_boundary_objects})
    if name == "reactors":
        return sorted(entity.reactors.get() if entity.reactors else [])
    if name == "text":
        return text(entity.text if entity.dxftype() == "MTEXT" else entity.dxf.text)
    value = entity.dxf.get(name)
    if value is None:
        value = entity.dxf.get_default(name)
    if hasattr(value, "x"):
        return [value.x, value.y, value.z]
    return text(value) if isinstance(value, str) else value


def compare(doc, expected):
    problems = []
    for want in expected["entities"]:
        where = f"{want['type']} #{want['handle']}"
        entity = doc.entitydb.get(want["handle"])
        if entity is None or not entity.is_alive:
            problems.append(f"{where}: not in the drawing ezdxf read")
            continue
        if entity.dxftype() != want["type"]:
            problems.append(f"{where}: read as {entity.dxftype()}")
            continue
        if not entity.dxf.is_supported("layer"):
            continue  # kept without its properties (ACAD_TABLE in this ezdxf)
        if text(entity.dxf.layer) != want["layer"]:
            problems.append(f"{where}: layer {text(entity.dxf.layer)!r}, wrote {want['layer']!r}")
        if want["rgb"] is not None:
            if entity.dxf.get("true_color") != want["rgb"]:
                problems.append(f"{where}: true colour {entity.dxf.get('true_color')}")
        elif entity.dxf.color != want["color"]:
            problems.append(f"{where}: colour {entity.dxf.color}, wrote {want['color']}")
        for name, value in (want["attrs"] or {}).items():
            got = seen(entity, name)
            if not near(value, got):
                problems.append(f"{where}: {name} is {got!r}, wrote {value!r}")
    return problems


def main(path, expected_path, no_fixes=False):
    with open(expected_path, encoding="utf-8") as f:
        expected = json.load(f)
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    problems = [f"audit error: {e.message}" for e in auditor.errors]
    if no_fixes:
        problems += [f"audit fix: {f.message}" for f in auditor.fixes]
    layers = {text(layer.dxf.name) for layer in doc.layers}
    problems += [f"missing layer {name!r}" for name in expected["layers"] if name not in layers]
    problems += compare(doc, expected)

    recovered, recover_auditor = recover.readfile(path)
    for want in expected["entities"]:
        entity = recovered.entitydb.get(want["handle"])
        if entity is None or entity.dxftype() != want["type"]:
            problems.append(f"recover mode lost {want['type']} #{want['handle']}")

    print(f"{path}: {len(expected['entities'])} entities compared, "
          f"{len(auditor.fixes)} audit fixes")
    for fix in auditor.fixes:
        print("  fix:", fix.message)
    for p in problems:
        print("  " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], "--no-fixes" in sys.argv[3:]))
