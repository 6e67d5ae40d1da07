// The pieces the painter draws other programs' shapes with: linetype dash patterns, B-spline and
// fit-point curves, wide polyline segments and underlined or overlined text runs.
import { describe, expect, it } from 'vitest';
import { patternDash } from '../../src/render/colors';
import { fitSplinePoints, mitredOffset, nurbsPoints, wideSegmentOutlines, type Pt } from '../../src/render/tessellate';
import { textRuns } from '../../src/render/text';

const near = (a: Pt, b: Pt, eps = 1e-9) => Math.hypot(a.x - b.x, a.y - b.y) < eps;

describe('linetype dash patterns', () => {
  it.each([
    // pattern in units, CSS px per unit, canvas dashes
    [[1.25, -0.25, 0.25, -0.25], 10, [12.5, 2.5, 2.5, 2.5]],
    [[0.5, -0.25, 0, -0.25], 10, [5, 2.5, 0.5, 2.5]],
    [[-0.25, 0.5], 10, [0, 2.5, 5, 0]],
    [[0.5, -0.25, -0.25], 4, [2, 2]],
    [[1, 2], 10, []],
    [[0.5, -0.25], 1, []],
    // A dash-dot two pixels long is still drawn as one.
    [[2.5, -0.5, 0, -0.5], 0.5, [1.25, 0.25, 0.5, 0.25]],
    [[0.5], 10, []],
  ])('%j at %d px per unit dashes %j', (pattern, perUnit, dashes) => {
    expect(patternDash(pattern, perUnit)).toEqual(dashes);
  });
});

describe('splines', () => {
  it('draws a quadratic rational arc on the circle through its control points', () => {
    // A quarter circle: weights 1, sqrt(2)/2, 1.
    const pts = nurbsPoints([{ x: 1, y: 0 }, { x: 1, y: 1 }, { x: 0, y: 1 }], 2, [0, 0, 0, 1, 1, 1], [1, Math.SQRT1_2, 1]);
    expect(near(pts[0]!, { x: 1, y: 0 })).toBe(true);
    expect(near(pts[pts.length - 1]!, { x: 0, y: 1 })).toBe(true);
    for (const p of pts) expect(Math.hypot(p.x, p.y)).toBeCloseTo(1, 9);
  });

  it('keeps a cubic B-spline inside its control polygon, not through its control points', () => {
    const control = [{ x: 0, y: 0 }, { x: 0, y: 10 }, { x: 10, y: 10 }, { x: 10, y: 0 }];
    const pts = nurbsPoints(control, 3, [0, 0, 0, 0, 1, 1, 1, 1], []);
    const mid = pts[Math.floor(pts.length / 2)]!;
    expect(mid.x).toBeCloseTo(5, 9);
    expect(mid.y).toBeCloseTo(7.5, 9);  // (0 + 3*10 + 3*10 + 0) / 8
    expect(pts.some((p) => near(p, control[1]!, 1e-3))).toBe(false);
  });

  it('falls back to clamped uniform knots when the knots do not fit', () => {
    const pts = nurbsPoints([{ x: 0, y: 0 }, { x: 5, y: 5 }, { x: 10, y: 0 }], 2, [0, 1], []);
    expect(near(pts[0]!, { x: 0, y: 0 })).toBe(true);
    expect(near(pts[pts.length - 1]!, { x: 10, y: 0 })).toBe(true);
  });

  it('passes a fit-point spline through every fit point', () => {
    const fit = [{ x: 0, y: 0 }, { x: 3, y: 4 }, { x: 7, y: -2 }, { x: 12, y: 3 }, { x: 15, y: 0 }];
    const pts = fitSplinePoints(fit, 64);
    for (const f of fit) expect(Math.min(...pts.map((p) => Math.hypot(p.x - f.x, p.y - f.y)))).toBeLessThan(0.05);
  });
});

describe('wide polylines', () => {
  it('outlines a tapering straight segment and leaves zero-width segments out', () => {
    const out = wideSegmentOutlines([{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }], [2, 0, 0, 0], false);
    expect(out).toHaveLength(1);
    expect(out[0]!.map((p) => ({ x: p.x + 0, y: p.y + 0 }))).toEqual([{ x: 0, y: 1 }, { x: 10, y: 0 }, { x: 10, y: 0 }, { x: 0, y: -1 }]);
  });

  it('follows a bulge: a donut ring lies between its two radii', () => {
    const ring = wideSegmentOutlines(
      [{ x: -1, y: 0, bulge: 1 }, { x: 1, y: 0, bulge: 1 }], [0.5, 0.5, 0.5, 0.5], true,
    );
    expect(ring).toHaveLength(2);
    for (const p of ring.flat()) expect([0.75, 1.25].some((r) => Math.abs(Math.hypot(p.x, p.y) - r) < 1e-9)).toBe(true);
  });
});

describe('multiline elements', () => {
  it.each([
    // path, distance, offset path: each piece stays its distance from its segment
    [[{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }], 0.5, [{ x: 0, y: 0.5 }, { x: 9.5, y: 0.5 }, { x: 9.5, y: 10 }]],
    [[{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }], -0.5, [{ x: 0, y: -0.5 }, { x: 10.5, y: -0.5 }, { x: 10.5, y: 10 }]],
    [[{ x: 0, y: 0 }, { x: 5, y: 0 }, { x: 10, y: 0 }], 1, [{ x: 0, y: 1 }, { x: 5, y: 1 }, { x: 10, y: 1 }]],
  ])('offsets %j by %d to %j', (path, d, out) => {
    const got = mitredOffset(path, d);
    got.forEach((p, i) => expect(near(p, out[i]!)).toBe(true));
  });

  it('keeps a sharp corner within ten times the distance', () => {
    const got = mitredOffset([{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 0, y: 0.01 }], 1);
    expect(Math.hypot(got[1]!.x - 10, got[1]!.y)).toBeLessThanOrEqual(10 + 1e-9);
  });
});

describe('text runs', () => {
  it('toggles underline and overline and drops the codes', () => {
    expect(textRuns('a%%ub%%u c%%O%%Ud')).toEqual([
      { text: 'a', under: false, over: false },
      { text: 'b', under: true, over: false },
      { text: ' c', under: false, over: false },
      { text: 'd', under: true, over: true },
    ]);
  });
});
