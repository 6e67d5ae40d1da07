"""Reads DXF files with Debian's ezdxf: each must load and audit without errors.

usage: ezdxf_check.py FILE [LAYER...]  -- the named layers must exist in the file.
"""
import sys

import ezdxf

path, layers = sys.argv[1], sys.argv[2:]
doc = ezdxf.readfile(path)
auditor = doc.audit()
problems = [f"audit error: {e.message}" for e in auditor.errors]
names = {layer.dxf.name for layer in doc.layers}
problems += [f"missing layer {name!r}" for name in layers if name not in names]
print(f"{path}: {len(doc.modelspace())} model-space entities, layouts {doc.layouts.names()},"
      f" {len(auditor.fixes)} fixes")
for fix in auditor.fixes:
    print("  fix:", fix.message)
for p in problems:
    print("  " + p)
sys.exit(1 if problems else 0)
