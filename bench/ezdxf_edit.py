"""Times ezdxf on the editing benchmark's drawing: every model-space entity translated, copied
into model space and deleted. Reads the DXF path given, prints one JSON line of seconds.
Run with Debian's interpreter (/usr/bin/python3), which sees python3-ezdxf."""
import json
import sys
import time

import ezdxf
from ezdxf import recover


def main() -> None:
    # The recovering loader: the generated drawing has no handles of its own.
    doc, _ = recover.readfile(sys.argv[1])
    msp = doc.modelspace()
    out = {"count": len(msp)}

    t0 = time.perf_counter()
    for e in msp:
        e.translate(10, 5, 0)
    out["translate"] = time.perf_counter() - t0

    t0 = time.perf_counter()
    for e in list(msp):
        msp.add_entity(e.copy())
    out["copy"] = time.perf_counter() - t0

    # The bulk delete: one by one, each delete searches the layout's list.
    t0 = time.perf_counter()
    msp.delete_all_entities()
    out["delete"] = time.perf_counter() - t0
    print(json.dumps(out))


if __name__ == "__main__":
    main()
