// The pieces the painter draws other programs' shapes with: linetype dash patterns, B-spline and
// fit-point curves, wide polyline segments and underlined or overlined text runs.
import { describe, expect, it } from 'vitest';
import { patternDash } from '../../src/render/colors';
import {
  circleNormal, circleOutlinePoints, fitSplinePoints, mitredOffset, splineEndTangents, nurbsPoints, wideSegmentOutlines, type Pt,
} from '../../src/render/tessellate';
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

  describe('a closed spline on an unclamped knot vector', () => {
    // One period of a periodic cubic: four control points, the knots 0 to 7.
    const square = [{ x: 200, y: 0 }, { x: 240, y: 0 }, { x: 240, y: 40 }, { x: 200, y: 40 }];
    const knots = [0, 1, 2, 3, 4, 5, 6, 7];

    it('runs round its whole period and closes, through the points ezdxf works out for it', () => {
      const pts = nurbsPoints(square, 3, knots, [], 2, true);
      expect(pts).toHaveLength(9);
      expect(near(pts[0]!, pts[pts.length - 1]!)).toBe(true);
      // ezdxf's closed uniform B-spline of the same points at t = 3, 3.5, 4, 5, 6, 6.5.
      const expected = [[233.3333333, 6.6666667], [238.3333333, 20], [233.3333333, 33.3333333], [206.6666667, 33.3333333],
        [206.6666667, 6.6666667], [220, 1.6666667]];
      for (const [x, y] of expected) expect(pts.some((p) => near(p, { x: x!, y: y! }, 1e-6))).toBe(true);
    });

    it.each([
      ['not closed', square, knots, false],
      ['clamped', square, [0, 0, 0, 0, 1, 1, 1, 1], true],
    ] as const)('draws one open span when %s', (_, control, u, closed) => {
      const pts = nurbsPoints(control, 3, u, [], 4, closed);
      expect(pts).toHaveLength(5);
      expect(near(pts[0]!, pts[4]!)).toBe(false);
    });

    it('draws control points that already repeat the first ones as they stand', () => {
      const wrapped = [...square, ...square.slice(0, 3)];
      const u = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10];
      expect(nurbsPoints(wrapped, 3, u, [], 4, true)).toEqual(nurbsPoints(wrapped, 3, u, [], 4, false));
    });
  });

  it('passes a fit-point spline through every fit point', () => {
    const fit = [{ x: 0, y: 0 }, { x: 3, y: 4 }, { x: 7, y: -2 }, { x: 12, y: 3 }, { x: 15, y: 0 }];
    const pts = fitSplinePoints(fit, 64);
    for (const f of fit) expect(Math.min(...pts.map((p) => Math.hypot(p.x - f.x, p.y - f.y)))).toBeLessThan(0.05);
  });

  describe('end tangents of a fit-point spline', () => {
    const fit = [{ x: 0, y: 0 }, { x: 20, y: 30 }, { x: 40, y: 10 }, { x: 60, y: 40 }, { x: 80, y: 0 }];
    const distTo = (pts: Pt[], q: Pt) => Math.min(...pts.map((p) => Math.hypot(p.x - q.x, p.y - q.y)));
    const dir = (a: Pt, b: Pt) => Math.atan2(b.y - a.y, b.x - a.x);

    // Points of the same curve worked out independently (ezdxf's interpolation with end derivatives).
    it('leaves and reaches its ends along them and follows the independent curve', () => {
      const pts = fitSplinePoints(fit, 64, { start: { x: 1, y: 1 }, end: { x: 1, y: -1 } });
      for (const f of fit) expect(distTo(pts, f)).toBeLessThan(0.05);
      expect(dir(pts[0]!, pts[1]!)).toBeCloseTo(Math.PI / 4, 1);
      expect(dir(pts[pts.length - 2]!, pts[pts.length - 1]!)).toBeCloseTo(-Math.PI / 4, 1);
      for (const q of [{ x: 5.68, y: 8.59 }, { x: 12.7, y: 23.73 }, { x: 50.04, y: 20.92 }, { x: 64.21, y: 36.89 }, { x: 74.76, y: 7.94 }]) {
        expect(distTo(pts, q)).toBeLessThan(0.1);
      }
    });

    it.each([
      ['start only', { start: { x: 1, y: 1 } }, 0],
      ['end only', { end: { x: 1, y: -1 } }, 1],
    ] as const)('takes the tangent it is given at one end (%s)', (_, tangents, atEnd) => {
      const pts = fitSplinePoints(fit, 64, tangents);
      for (const f of fit) expect(distTo(pts, f)).toBeLessThan(0.05);
      const a = atEnd ? dir(pts[pts.length - 2]!, pts[pts.length - 1]!) : dir(pts[0]!, pts[1]!);
      expect(a).toBeCloseTo(atEnd ? -Math.PI / 4 : Math.PI / 4, 1);
    });

    it('draws as without tangents when they are zero or missing', () => {
      const plain = fitSplinePoints(fit, 16);
      expect(fitSplinePoints(fit, 16, { start: { x: 0, y: 0 }, end: null })).toEqual(plain);
      expect(fitSplinePoints(fit, 16, splineEndTangents({ startTangent: 'x' }))).toEqual(plain);
      expect(fitSplinePoints(fit, 16, splineEndTangents({ startTangent: [1, 1], endTangent: [1, -1] }))).not.toEqual(plain);
    });

    it('bends a two-point spline along its tangents', () => {
      const pts = fitSplinePoints([{ x: 0, y: 0 }, { x: 10, y: 0 }], 32, { start: { x: 0, y: 1 }, end: { x: 0, y: -1 } });
      expect(Math.max(...pts.map((p) => p.y))).toBeGreaterThan(1);
      expect(near(pts[0]!, { x: 0, y: 0 })).toBe(true);
      expect(near(pts[pts.length - 1]!, { x: 10, y: 0 })).toBe(true);
    });
  });
});

describe('circles seen from above', () => {
  const box = (pts: Pt[]) => ({
    minX: Math.min(...pts.map((p) => p.x)), maxX: Math.max(...pts.map((p) => p.x)),
    minY: Math.min(...pts.map((p) => p.y)), maxY: Math.max(...pts.map((p) => p.y)),
  });

  it.each([
    // normal, half width, half height of the outline of a circle of radius 10 about (0, 300)
    ['in the drawing plane', undefined, 10, 10],
    ['standing upright along y: edge-on, a segment along x', [0, 1, 0], 10, 0],
    ['standing upright along x: a segment along y', [1, 0, 0], 0, 10],
    ['tilted 60 degrees about x: an ellipse half as tall', [0, Math.sin(Math.PI / 3), 0.5], 10, 5],
  ] as const)('%s', (_, normal, hx, hy) => {
    const g = normal ? { normal: [...normal] } : {};
    const pts = circleOutlinePoints(0, 300, 10, circleNormal(g), 64);
    const b = box(pts);
    expect(b.maxX).toBeCloseTo(hx, 9);
    expect(b.minX).toBeCloseTo(-hx, 9);
    expect(b.maxY - 300).toBeCloseTo(hy, 9);
    expect(b.minY - 300).toBeCloseTo(-hy, 9);
    expect(near(pts[0]!, pts[pts.length - 1]!)).toBe(true);
  });

  it('treats a normal along +Z, or none that is usable, as the drawing plane', () => {
    expect(circleNormal({ normal: [0, 0, 1] })).toBeNull();
    expect(circleNormal({ normal: [0, 'x', 1] })).toBeNull();
    expect(circleNormal({})).toBeNull();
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
