"""Reads a DXF file with ezdxf, audits it and prints the pattern lines ezdxf draws for every
HATCH of the model space as JSON: one list of [x1, y1, x2, y2] per hatch, in file order."""
import json
import sys

import ezdxf
from ezdxf.render import hatching


def main(path):
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    if auditor.has_errors:
        for error in auditor.errors:
            print(error.message, file=sys.stderr)
        return 2
    out = []
    for hatch in doc.modelspace().query("HATCH"):
        lines = []
        for start, end in hatching.hatch_entity(hatch):
            lines.append([start.x, start.y, end.x, end.y])
        out.append({"pattern": hatch.dxf.pattern_name, "paths": len(hatch.paths),
                    "lines": lines})
    print(json.dumps(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
