import { describe, expect, it } from 'vitest';
import {
  hatchCacheKey, hatchSegmentSet, parsePatternDefs, patternHatchLines, pointInLoop,
  type HatchInput, type PatternDef,
} from '../../src/render/hatch';
import { cleanLoop, loopArea2, triangulateLoops, TriangleCache } from '../../src/render/triangulate';
import { arcPieces, circlePieces, type Pt } from '../../src/render/tessellate';

const square = (x0: number, y0: number, x1: number, y1: number): Pt[] =>
  [{ x: x0, y: y0 }, { x: x1, y: y0 }, { x: x1, y: y1 }, { x: x0, y: y1 }];
const circle = (cx: number, cy: number, r: number, n = 72): Pt[] =>
  Array.from({ length: n }, (_, k) => ({ x: cx + r * Math.cos((2 * Math.PI * k) / n), y: cy + r * Math.sin((2 * Math.PI * k) / n) }));
const def = (extra: Partial<PatternDef>): PatternDef =>
  ({ angleDeg: 0, baseX: 0, baseY: 0, offsetX: 0, offsetY: 1, dashes: [], ...extra });

function triangleArea(tris: number[]): number {
  let s = 0;
  for (let k = 0; k < tris.length; k += 6) {
    const [x1, y1, x2, y2, x3, y3] = tris.slice(k, k + 6) as [number, number, number, number, number, number];
    s += Math.abs((x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1)) / 2;
  }
  return s;
}

function centresInside(tris: number[], loops: Pt[][]): boolean {
  for (let k = 0; k < tris.length; k += 6) {
    const c = { x: (tris[k]! + tris[k + 2]! + tris[k + 4]!) / 3, y: (tris[k + 1]! + tris[k + 3]! + tris[k + 5]!) / 3 };
    let inside = false;
    for (const l of loops) if (pointInLoop(c, l)) inside = !inside;
    if (!inside) return false;
  }
  return true;
}

describe('hatch pattern lines', () => {
  it.each([
    ['SOLID', null],
    ['', null],
    ['ANSI31', []],
  ])('pattern %j without definitions: a solid fill or no lines of the page\'s own', (name, want) => {
    const input: HatchInput = { id: '1', pattern: name, patternScale: 1, patternAngleDeg: 0, defs: [], loops: [square(0, 0, 10, 10)] };
    expect(hatchSegmentSet(input, 1)).toEqual(want);
  });

  it('thins a dense definition to every fourth line and still covers the square', () => {
    const segs = patternHatchLines([square(0, 0, 100, 100)], [def({ offsetY: 1 })], 4);
    const ys = [...new Set(segs.map((s) => s.a.y))].sort((a, b) => a - b);
    expect(ys.length).toBe(25);
    expect(ys[1]! - ys[0]!).toBeCloseTo(4);
    expect(ys[0]!).toBeLessThan(4);
    expect(ys[ys.length - 1]!).toBeGreaterThanOrEqual(96);
    for (const s of segs) expect(Math.abs(s.b.x - s.a.x)).toBeCloseTo(100);
  });

  it('draws nothing for an offset along the lines', () => {
    expect(patternHatchLines([square(0, 0, 10, 10)], [def({ offsetX: 1, offsetY: 0 })])).toEqual([]);
  });

  it('leaves islands empty, as the even-odd fill does', () => {
    const loops = [square(0, 0, 10, 10), square(4, 4, 6, 6)];
    const segs = patternHatchLines(loops, [def({ baseY: 0.5 })]);
    const atFive = segs.filter((s) => Math.abs(s.a.y - 5.5) < 1e-9);
    expect(atFive.map((s) => [s.a.x, s.b.x])).toEqual([[0, 4], [6, 10]]);
    for (const s of segs) expect(pointInLoop({ x: (s.a.x + s.b.x) / 2, y: (s.a.y + s.b.y) / 2 }, loops[1]!)).toBe(false);
  });

  it('breaks lines into dashes with a third left open', () => {
    const segs = patternHatchLines([square(0, 0, 30, 3)], [def({ baseY: 0.5, dashes: [2, -1] })]);
    const total = segs.reduce((s, g) => s + Math.hypot(g.b.x - g.a.x, g.b.y - g.a.y), 0);
    expect(total).toBeCloseTo((2 / 3) * 30 * 3, 6);
    for (const s of segs) expect(Math.hypot(s.b.x - s.a.x, s.b.y - s.a.y)).toBeLessThanOrEqual(2 + 1e-9);
  });

  it('stays bounded for a pattern far finer than a pixel', () => {
    const input: HatchInput = {
      id: '1', pattern: 'ANSI31', patternScale: 1, patternAngleDeg: 0, loops: [square(0, 0, 1e6, 1e6)],
      defs: [def({ angleDeg: 45, offsetX: -1e-7, offsetY: 1e-7, dashes: [1e-8, -1e-8] })],
    };
    const segs = hatchSegmentSet(input, 1e-3)!;
    expect(segs.length).toBeGreaterThan(0);
    expect(segs.length).toBeLessThanOrEqual(20000 + 2000);
  });

  it('keys the cache by pattern and zoom bucket', () => {
    const input: HatchInput = { id: '7', pattern: 'ANSI31', patternScale: 2, patternAngleDeg: 0, defs: [], loops: [] };
    expect(hatchCacheKey(input, 1)).toBe('7|ANSI31|2|0|0|0');
    expect(hatchCacheKey(input, 2)).toBe('7|ANSI31|2|0|0|4');
    expect(hatchSegmentSet({ ...input, pattern: 'SOLID' }, 1)).toBeNull();
    expect(parsePatternDefs([{ angleDeg: '45', dashes: [1, 'x'] }])).toEqual([def({ angleDeg: 45, offsetY: 0, dashes: [1, 0] })]);
  });
});

describe('triangulation of filled loops', () => {
  it.each([
    ['a square', [square(0, 0, 10, 10)], 100],
    ['a clockwise square', [square(0, 0, 10, 10).reverse()], 100],
    ['a square with a square hole', [square(0, 0, 10, 10), square(4, 4, 6, 6)], 96],
    ['a square with two holes', [square(0, 0, 10, 10), square(1, 1, 3, 3), square(6, 6, 9, 9)], 87],
    ['a hole with an island in it', [square(0, 0, 10, 10), square(2, 2, 8, 8), square(4, 4, 6, 6)], 68],
    ['a disc with a hole off centre', [circle(0, 0, 10), circle(3, 0, 2)], NaN],
    ['an L shape', [[{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 2 }, { x: 2, y: 2 }, { x: 2, y: 10 }, { x: 0, y: 10 }]], 36],
  ])('%s: the triangles cover the boundary minus its holes', (_name, loops, expected) => {
    const tris = triangulateLoops(loops);
    const want = Number.isNaN(expected)
      ? loops.reduce((s, l, i) => s + (i === 0 ? 1 : -1) * Math.abs(loopArea2(l)) / 2, 0)
      : expected;
    expect(triangleArea(tris)).toBeCloseTo(want, 6);
    expect(centresInside(tris, loops)).toBe(true);
  });

  it.each([
    ['self-touching (two squares sharing a corner)', [[{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 1, y: 1 }, { x: 2, y: 1 }, { x: 2, y: 2 }, { x: 1, y: 2 }, { x: 1, y: 1 }, { x: 0, y: 1 }]]],
    ['a bow tie crossing itself', [[{ x: 0, y: 0 }, { x: 2, y: 2 }, { x: 2, y: 0 }, { x: 0, y: 2 }]]],
    ['all points on one line', [[{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 2, y: 0 }, { x: 3, y: 0 }]]],
    ['repeated and closing points', [[{ x: 0, y: 0 }, { x: 0, y: 0 }, { x: 4, y: 0 }, { x: 4, y: 4 }, { x: 0, y: 4 }, { x: 0, y: 0 }]]],
    ['a hole touching the outer edge', [square(0, 0, 10, 10), square(0, 4, 2, 6)]],
    ['points that are not numbers', [[{ x: 0, y: 0 }, { x: NaN, y: 1 }, { x: 4, y: 0 }, { x: 4, y: 4 }]]],
    ['two loops on top of each other', [square(0, 0, 5, 5), square(0, 0, 5, 5)]],
    ['a comb with many spikes', [[...Array.from({ length: 40 }, (_, k) => [{ x: k, y: 0 }, { x: k + 0.5, y: 10 }]).flat(), { x: 40, y: 0 }, { x: 40, y: -1 }, { x: 0, y: -1 }]]],
  ])('%s: ends without a triangle outside', (_name, loops) => {
    const tris = triangulateLoops(loops as Pt[][]);
    expect(tris.every((v) => Number.isFinite(v))).toBe(true);
    expect(centresInside(tris, (loops as Pt[][]).map(cleanLoop))).toBe(true);
  });

  it('reuses cached triangles while the loops are unchanged', () => {
    const cache = new TriangleCache();
    const first = cache.get('a', [square(0, 0, 1, 1)]);
    expect(cache.get('a', [square(0, 0, 1, 1)])).toBe(first);
    expect(cache.get('a', [square(0, 0, 2, 2)])).not.toBe(first);
  });
});

describe('curve pieces by view scale', () => {
  it.each([
    [10, 1, 16], [1000, 1, 500], [100, 2, 100], [5, 0.001, 16], [1e6, 1, 8192],
    // 32 CSS pixels of radius: 16 pieces would stray 0.6 pixels from the circle.
    [32, 1, 26],
  ])('a circle of radius %d at %d CSS px per unit gets %d pieces', (r, scale, pieces) => {
    expect(circlePieces(r, scale)).toBe(pieces);
  });

  it('gives a quarter arc its share, never fewer than 8', () => {
    expect(arcPieces(200, 0, Math.PI / 2, 1)).toBe(25);
    expect(arcPieces(1, 0, 0.1, 1)).toBe(8);
    expect(arcPieces(200, 3 * Math.PI / 2, 0, 1)).toBe(25);
  });
});
