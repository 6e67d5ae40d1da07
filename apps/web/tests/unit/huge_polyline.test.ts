// A polyline of many thousands of vertices: culled by a box found once, and stroked through the
// points that move the pen a visible step, always from its first vertex to its last; kept packed
// in one array, it is drawn from the array with what shows unchanged.
import { describe, expect, it } from 'vitest';
import { setPackedVertices, type DisplayEntity } from '../../src/bridge/display_list';
import { drawEntityGeometry, entityInViewport, type PaintFrame } from '../../src/render/paint';

function recorder() {
  const path: [string, number, number][] = [];
  const ctx = {
    beginPath: () => path.splice(0),
    moveTo: (x: number, y: number) => path.push(['M', x, y]),
    lineTo: (x: number, y: number) => path.push(['L', x, y]),
    stroke: () => undefined,
    closePath: () => undefined,
    getLineDash: () => [],
  };
  return { ctx, path };
}

function frame(ctx: object, scale: number): PaintFrame {
  return {
    ctx: ctx as CanvasRenderingContext2D, scale, offX: 0, offY: 800, dpr: 1, width: 800, height: 800,
    selected: new Set(), ltScale: 1, joinMiter: false,
  } as unknown as PaintFrame;
}

/** `n` vertices creeping along x by 0.001 units, then one far off. */
function creeping(n: number, dx = 0): DisplayEntity {
  const vertices = Array.from({ length: n }, (_, i) => ({ x: dx + i * 0.001, y: 1, bulge: 0 }));
  vertices.push({ x: dx + 100, y: 50, bulge: 0 });
  return { id: 'p', type: 'Polyline', geometry: { vertices, closed: false } } as unknown as DisplayEntity;
}

describe('huge polylines', () => {
  it('leaves out points under a quarter pixel from the last drawn, never the ends', () => {
    const { ctx, path } = recorder();
    const item = creeping(10_000);
    drawEntityGeometry(frame(ctx, 1), item);
    // 10 units of creep at one pixel per unit: about 40 quarter-pixel steps, then the far point.
    expect(path.length).toBeLessThan(60);
    expect(path[0]).toEqual(['M', 0, 799]);
    expect(path.at(-1)).toEqual(['L', 100, 750]);
    // Zoomed in, every vertex moves the pen: none is left out.
    drawEntityGeometry(frame(ctx, 1000), item);
    expect(path.length).toBe(10_001);
  });

  it('culls by the box of all its vertices', () => {
    const { ctx } = recorder();
    expect(entityInViewport(frame(ctx, 1), creeping(5000), 800, 800)).toBe(true);
    expect(entityInViewport(frame(ctx, 1), creeping(5000, 2000), 800, 800)).toBe(false);
    // Only the far vertex lies in view: the box still reaches it.
    expect(entityInViewport(frame(ctx, 1), creeping(5000, -100), 800, 800)).toBe(true);
  });
});

/** A wave of `n` vertices that leaves the view and comes back, as vertex objects. */
function wave(n: number): { x: number; y: number; bulge: number }[] {
  return Array.from({ length: n }, (_, i) => ({ x: i * 0.37, y: Math.sin(i * 0.01) * 120 + Math.cos(i * 0.17) * 3, bulge: 0 }));
}

function polylineItem(vertices: { x: number; y: number; bulge: number }[], closed: boolean, packed: boolean): DisplayEntity {
  const item = { id: 'p', type: 'Polyline', closed, geometry: {} } as unknown as DisplayEntity;
  if (!packed) return Object.assign(item, { vertices });
  setPackedVertices(item, Float64Array.from(vertices.flatMap((v) => [v.x, v.y, v.bulge])));
  return item;
}

/** The pixels of an 800 x 800 view that the recorded path's segments pass through. */
function pixels(path: [string, number, number][]): Set<number> {
  const out = new Set<number>();
  let x0 = 0, y0 = 0;
  for (const [op, x, y] of path) {
    if (op === 'L') {
      const steps = Math.max(1, Math.ceil(4 * Math.hypot(x - x0, y - y0)));
      for (let s = 0; s <= steps; s++) {
        const px = Math.floor(x0 + ((x - x0) * s) / steps), py = Math.floor(y0 + ((y - y0) * s) / steps);
        if (px >= 0 && px < 800 && py >= 0 && py < 800) out.add(py * 800 + px);
      }
    }
    x0 = x;
    y0 = y;
  }
  return out;
}

/** Pixels of `a` with no pixel of `b` at most one pixel away. */
function unmatched(a: Set<number>, b: Set<number>): number {
  let n = 0;
  for (const p of a) {
    const x = p % 800, y = Math.floor(p / 800);
    let found = false;
    for (let dy = -1; dy <= 1 && !found; dy++) for (let dx = -1; dx <= 1 && !found; dx++) found = b.has((y + dy) * 800 + x + dx);
    if (!found) n++;
  }
  return n;
}

function drawnWith(packed: boolean, vertices: { x: number; y: number; bulge: number }[], closed: boolean, f: (ctx: object) => PaintFrame) {
  const { ctx, path } = recorder();
  const item = polylineItem(vertices, closed, packed);
  drawEntityGeometry(f(ctx), item);
  return { path: [...path], item };
}

describe('a long polyline drawn from its packed vertices', () => {
  /** The 800 x 800 view at `scale` pixels per unit centred on (cx, cy). */
  const view = (scale: number, cx: number, cy: number) => (ctx: object): PaintFrame =>
    ({ ...frame(ctx, scale), offX: 400 - cx * scale, offY: 400 + cy * scale });
  const at = (i: number): [number, number] => [wave(i + 1)[i]!.x, wave(i + 1)[i]!.y];
  it.each([
    ['the whole of it, thinned to the pixels it covers', 0.7, 555, 0, false],
    ['zoomed into its middle, most of it beyond the view', 9, ...at(1500), false],
    ['so close that a few segments cross the view', 400, ...at(1500), false],
    ['leaving the view at the top and coming back', 3, 180, 60, false],
    ['closed, the closing segment crossing the view', 0.7, 555, 0, true],
  ] as const)('shows what the vertex objects show, to within a pixel: %s', (_name, scale, cx, cy, closed) => {
    const vertices = wave(3000);
    const objects = drawnWith(false, vertices, closed, view(scale, cx, cy));
    const packed = drawnWith(true, vertices, closed, view(scale, cx, cy));
    const a = pixels(objects.path), b = pixels(packed.path);
    expect(a.size).toBeGreaterThan(0);
    expect([unmatched(a, b), unmatched(b, a)]).toEqual([0, 0]);
    // Drawn from the array: no vertex objects were made for it.
    expect(Object.getOwnPropertyDescriptor(packed.item, 'vertices')?.get).toBeDefined();
  });

  it('lifts the pen over what lies beyond the view and draws no more than it shows', () => {
    const vertices = wave(3000);
    const { path } = drawnWith(true, vertices, false, view(9, ...at(1500)));
    const outside = path.filter(([, x, y]) => x < -40 || x > 840 || y < -40 || y > 840);
    // Only the ends of segments that cross the view's edge lie beyond it.
    expect(outside.length).toBeLessThanOrEqual(2 * path.filter(([op]) => op === 'M').length);
    expect(path.length).toBeLessThan(vertices.length / 2);
  });

  it('leaves out vertices that are not numbers, as the vertex objects do', () => {
    const vertices = wave(2000);
    vertices[0] = { x: NaN, y: 0, bulge: 0 };
    vertices[1000] = { x: Infinity, y: 0, bulge: 0 };
    const objects = drawnWith(false, vertices, true, view(0.7, 555, 0));
    const packed = drawnWith(true, vertices, true, view(0.7, 555, 0));
    expect(packed.path.every(([, x, y]) => Number.isFinite(x) && Number.isFinite(y))).toBe(true);
    expect([unmatched(pixels(objects.path), pixels(packed.path)), unmatched(pixels(packed.path), pixels(objects.path))]).toEqual([0, 0]);
  });

  it('is culled by the box of its packed vertices', () => {
    const { ctx } = recorder();
    const far = wave(2000).map((v) => ({ ...v, x: v.x + 5000 }));
    expect(entityInViewport(frame(ctx, 1), polylineItem(wave(2000), false, true), 800, 800)).toBe(true);
    expect(entityInViewport(frame(ctx, 1), polylineItem(far, false, true), 800, 800)).toBe(false);
  });
});
