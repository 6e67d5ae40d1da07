"""Draws a DXF file with ezdxf's matplotlib backend over a given window at a given pixel size, in the
page's colours and line widths, and compares it with the page's picture of the same window.

Reads a JSON list of jobs on standard input and writes one JSON result per job on standard output:
{"file", "global", "tiles", "bad", "worst"}. Run with Debian's interpreter (/usr/bin/python3).

A job with "plot" true draws the reference as a plot is drawn: every entity black on white paper;
"binary" true counts every inked pixel alike (a plot against the screen's colours).
A job with "pages" (a list of {"file", "png", "bg"}) compares each of those pictures with the one
reference and answers one result per page; "render" false takes "ref_png" as it is (a picture made
elsewhere, on the background "ref_bg") instead of drawing it.
"""
import json
import os
import sys
from concurrent.futures import ProcessPoolExecutor

BACKGROUND = (18, 18, 28)
PAPER = (255, 255, 255)
# Below this distance from the background a pixel is the ground's own noise (smoothing, the grid).
BINARY_FLOOR = 8
DPI = 96  # one point of line width is then 96/72 pixels, as the page's 3.78 px per mm
TILE = 24
BLUR = 1.5


def render(job):
    import ezdxf
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from ezdxf.addons.drawing import Frontend, RenderContext
    from ezdxf.addons.drawing.config import Configuration
    from ezdxf.addons.drawing.matplotlib import MatplotlibBackend

    class PlotFrontend(Frontend):
        """Every entity black, as the page plots."""

        def override_properties(self, entity, properties):
            properties.color = "#000000"

    plot = job.get("plot", False)
    ground = "#ffffff" if plot else "#12121c"
    doc = ezdxf.readfile(job["dxf"])
    w, h = job["width"], job["height"]
    x0, y0, x1, y1 = job["window"]
    fig = plt.figure(figsize=(w / DPI, h / DPI), dpi=DPI)
    ax = fig.add_axes([0, 0, 1, 1])
    ctx = RenderContext(doc)
    ctx.current_layout_properties.set_colors(ground)
    # The page draws a line 3.78 px wide per mm of lineweight (ezdxf takes millimetres for
    # points), at least half a pixel, and infinite lines across the whole window.
    config = Configuration.defaults().with_changes(
        min_lineweight=0.5 * 72 / DPI,
        lineweight_scaling=72 / 25.4,
        # Long enough to cross the window, short enough that a dashed one is not cut into
        # millions of dashes.
        infinite_line_length=4 * max(x1 - x0, y1 - y0),
    )
    # On paper a wipeout is white on white: only what it covers shows, which ezdxf does not
    # cover (it paints the wipeout in a colour of its own).
    (PlotFrontend if plot else Frontend)(ctx, MatplotlibBackend(ax, adjust_figure=False), config=config).draw_layout(
        doc.modelspace(), finalize=True, filter_func=(lambda e: e.dxftype() != "WIPEOUT") if plot else None
    )
    ax.set_aspect("auto")
    ax.set_xlim(x0, x1)
    ax.set_ylim(y0, y1)
    ax.set_position([0, 0, 1, 1])
    ax.set_facecolor(ground)
    fig.patch.set_facecolor(ground)
    fig.savefig(job["ref_png"], dpi=DPI, facecolor=ground)
    plt.close(fig)


def ink(path, size, background=BACKGROUND, binary=False):
    """Each pixel's distance from the background, 0..255, blurred a little. `binary`: every pixel
    that differs at all is full ink, so a dim colour on the screen weighs as much as black on paper."""
    import numpy as np
    from PIL import Image, ImageFilter

    img = Image.open(path).convert("RGB")
    if img.size != size:
        img = img.resize(size, Image.BOX)
    a = np.asarray(img, dtype=np.float32)
    d = np.abs(a - np.array(background, dtype=np.float32)).max(axis=2)
    if binary:
        d = np.where(d > BINARY_FLOOR, 255.0, 0.0)
    blurred = Image.fromarray(d.astype(np.uint8), "L").filter(ImageFilter.GaussianBlur(BLUR))
    return np.asarray(blurred, dtype=np.float32)


def compare(job, page_png=None, page_bg=None):
    import numpy as np

    size = (job["width"], job["height"])
    ref_bg = tuple(job.get("ref_bg", PAPER if job.get("plot") else BACKGROUND))
    binary = job.get("binary", False)
    a = ink(page_png or job["page_png"], size, tuple(page_bg or job.get("page_bg", BACKGROUND)), binary)
    b = ink(job["ref_png"], size, ref_bg, binary)
    for x, y, w, h in job.get("ignore", []):
        a[y:y + h, x:x + w] = 0
        b[y:y + h, x:x + w] = 0
    total = float(a.sum() + b.sum())
    result = {
        "file": job.get("file", ""),
        "global": float(np.abs(a - b).sum() / total) if total > 0 else 0.0,
    }
    # A tile differs when the ink of one picture is not found in the other: a missing entity or
    # arrowhead, a box that ends elsewhere, a dash pattern drawn solid.
    floor = TILE * TILE * 6.0
    tiles, bad, worst = 0, 0, []
    for ty in range(0, size[1] - TILE + 1, TILE):
        for tx in range(0, size[0] - TILE + 1, TILE):
            ta, tb = a[ty:ty + TILE, tx:tx + TILE], b[ty:ty + TILE, tx:tx + TILE]
            sa, sb = float(ta.sum()), float(tb.sum())
            if max(sa, sb) < floor:
                continue
            tiles += 1
            rel = float(np.abs(ta - tb).sum()) / (sa + sb)
            if rel > 0.45:
                bad += 1
                worst.append((round(rel, 3), tx, ty))
    worst.sort(reverse=True)
    result.update(tiles=tiles, bad=bad, worst=worst[:8])
    return result


def run(job):
    try:
        if job.get("render", True):
            render(job)
        if "pages" not in job:
            return [compare(job)]
        return [dict(compare(job, p["png"], p.get("bg")), file=p["file"]) for p in job["pages"]]
    except Exception as e:  # reported to the test, which fails on it
        files = [p["file"] for p in job["pages"]] if "pages" in job else [job["file"]]
        return [{"file": f, "error": f"{type(e).__name__}: {e}"} for f in files]


def main():
    jobs = json.load(sys.stdin)
    workers = max(1, min(len(jobs), int(os.environ.get("PICTURE_WORKERS", "3"))))
    with ProcessPoolExecutor(workers) as pool:
        results = [r for rs in pool.map(run, jobs) for r in rs]
    json.dump(results, sys.stdout)


if __name__ == "__main__":
    main()
