// A hatch whose loops come with their edges is cut for the view on both drawers: at any zoom the
// pieces of its arcs stay within half a pixel of the curve, and its pattern lines end on the curve.
import { describe, expect, it } from 'vitest';
import type { DisplayEntity } from '../../src/bridge/display_list';
import type { CadBridge } from '../../src/bridge/kernel_bridge';
import type { GpuLayerClasses } from '../../src/bridge/kernel_types';
import { arcEdgePoints, hatchLoopsAt } from '../../src/render/hatch_edges';
import { drawEntities, type PaintFrame } from '../../src/render/paint';
import type { Pt } from '../../src/render/tessellate';
import { WebGlEntityBackend, type GpuFrameOptions } from '../../src/render/webgl_backend';

type Call = [string, ...unknown[]];

// A half disc of radius 10 over the x axis: its polygon is a coarse one, its edges the truth.
const R = 10;
const halfDisc = (pattern: 'SOLID' | 'LINES', edges: unknown = [[{ p: [-R, 0, R, 0] }, { a: [0, 0, R, 0, 1, 0, Math.PI] }]]) => ({
  boundaries: [[{ x: -R, y: 0 }, { x: R, y: 0 }, { x: 7, y: 7 }, { x: 0, y: R }, { x: -7, y: 7 }]],
  boundaryEdges: edges,
  pattern,
  patternDefs: pattern === 'SOLID' ? [] : [{ angleDeg: 90, baseX: 0, baseY: 0, offsetX: -0.01, offsetY: 0, dashes: [] }],
  patternScale: 1,
  patternAngleDeg: 0,
});
const hatch = (geometry: Record<string, unknown>): DisplayEntity =>
  ({ id: 'h', type: 'Hatch', layer: '0', color: '#FFFFFF', visible: true, geometry });

/** The largest gap, in pixels at `scale`, between the circle (0, 0, R) and the middles of the chords between consecutive points near it. */
function chordErrorPx(points: readonly Pt[], scale: number, inView: (p: Pt) => boolean = () => true): number {
  let worst = 0, seen = 0;
  for (let i = 0; i + 1 < points.length; i++) {
    const a = points[i]!, b = points[i + 1]!;
    const onCurve = (p: Pt) => Math.abs(Math.hypot(p.x, p.y) - R) * scale < 1;
    if (!onCurve(a) || !onCurve(b) || !(inView(a) || inView(b))) continue;
    seen++;
    worst = Math.max(worst, Math.abs(R - Math.hypot((a.x + b.x) / 2, (a.y + b.y) / 2)) * scale);
  }
  // A loop that misses the curve has no chords along it: that is no pass.
  return seen > 0 ? worst : Infinity;
}

describe('hatch loops cut from their edges', () => {
  it.each([
    ['a circular arc edge', [0, 0, R, 0, 1, 0, Math.PI]],
    ['a clockwise arc edge', [0, 0, R, 0, 1, Math.PI, -Math.PI]],
    ['an elliptic arc edge', [0, 0, 0, R, 0.5, 0, 2 * Math.PI]],
    // A half circle under a reference stretched twice as wide and turned by 30°, and the same
    // mirrored: an elliptic arc whose axes follow the turn, running either way.
    ['a stretched and turned reference\'s arc', [120, 5, 2 * R * Math.cos(Math.PI / 6), 2 * R * Math.sin(Math.PI / 6), 0.5, -Math.PI / 2, Math.PI]],
    ['a stretched and mirrored reference\'s arc', [120, 5, -2 * R * Math.cos(Math.PI / 6), 2 * R * Math.sin(Math.PI / 6), 0.5, Math.PI / 2, -Math.PI]],
    ['a flat elliptic arc', [0, 0, R, R, 0.02, 0.3, 2]],
    ['an elliptic arc whose ratio is over 1', [0, 0, R / 4, 0, 4, 0, Math.PI]],
  ] as [string, number[]][])('%s stays within the tolerance from a pixel a unit to 10^5', (_what, arc) => {
    for (const scale of [1, 1e3, 1e5]) {
      const { points } = arcEdgePoints(arc, scale, null);
      const [cx, cy, mx, my, ratio] = arc as [number, number, number, number, number];
      const nx = -my * ratio, ny = mx * ratio, det = mx * ny - nx * my;
      // Each chord's middle against the curve along the ray from the centre, in the arc's frame.
      let worst = 0;
      for (let i = 0; i + 1 < points.length; i++) {
        const x = (points[i]!.x + points[i + 1]!.x) / 2 - cx, y = (points[i]!.y + points[i + 1]!.y) / 2 - cy;
        const u = (x * ny - nx * y) / det, v = (mx * y - x * my) / det, len = Math.hypot(u, v);
        worst = Math.max(worst, Math.hypot((mx * u + nx * v) / len - x, (my * u + ny * v) / len - y) * scale);
      }
      expect(worst).toBeLessThan(0.5);
      // Its ends are the edge's own, in its direction.
      const end = arc[5]! + arc[6]!;
      expect(points[0]!.x).toBeCloseTo(cx + mx * Math.cos(arc[5]!) + nx * Math.sin(arc[5]!), 9);
      expect(points[points.length - 1]!.y).toBeCloseTo(cy + my * Math.cos(end) + ny * Math.sin(end), 9);
    }
  });

  it('cuts an arc far larger than the view finely only in the box it may show in', () => {
    const box = { x0: -0.01, y0: R - 0.01, x1: 0.01, y1: R + 0.01 };
    const { points, viewBound } = arcEdgePoints([0, 0, R, 0, 1, 0, Math.PI], 1e7, box);
    expect(viewBound).toBe(true);
    // Whole, it would take over 100,000 pieces at this scale.
    expect(points.length).toBeLessThan(5000);
    const inBox = (p: Pt) => p.x >= box.x0 && p.x <= box.x1 && p.y >= box.y0 && p.y <= box.y1;
    expect(chordErrorPx(points, 1e7, inBox)).toBeLessThan(0.5);
  });

  it.each([
    ['no edges', null],
    ['an empty list for the loop', [[]]],
    ['an edge that cannot be read', [[{ p: [0, 'x'] }]]],
  ])('keeps the loop\'s points for %s', (_what, edges) => {
    const g = halfDisc('SOLID', edges);
    expect(hatchLoopsAt(g, 1e4, null).loops).toEqual([g.boundaries[0]]);
  });

  it('runs the edges head to tail into one loop that does not repeat its first point', () => {
    const { loops, viewBound } = hatchLoopsAt(halfDisc('SOLID'), 10, null);
    expect(viewBound).toBe(false);
    expect(loops).toHaveLength(1);
    const loop = loops[0]!;
    expect(loop[0]).toEqual({ x: -R, y: 0 });
    expect(loop[1]).toEqual({ x: R, y: 0 });
    expect(loop[loop.length - 1]!.x).toBeCloseTo(-R + 0.05, 0);
    expect(loop.length).toBeGreaterThan(20);
  });
});

/** A Canvas surface that records its paths' points (CSS pixels) and whether they were filled or stroked. */
function recordingFrame(scale: number) {
  const paths: { points: Pt[]; how: 'fill' | 'stroke' }[] = [];
  let current: Pt[] = [];
  const ctx = {
    beginPath: () => { current = []; },
    moveTo: (x: number, y: number) => current.push({ x, y }),
    lineTo: (x: number, y: number) => current.push({ x, y }),
    arc: () => {}, closePath: () => {}, rect: () => {}, clip: () => {},
    stroke: () => { paths.push({ points: current, how: 'stroke' }); },
    fill: () => { paths.push({ points: current, how: 'fill' }); },
    save: () => {}, restore: () => {}, translate: () => {}, rotate: () => {}, scale: () => {},
    setLineDash: () => {}, getLineDash: () => [], fillRect: () => {}, measureText: () => ({ width: 0 }), fillText: () => {},
  } as unknown as CanvasRenderingContext2D;
  // The view's centre on the top of the arc, (0, R).
  const frame: PaintFrame = {
    ctx, scale, offX: 400, offY: 300 + R * scale, dpr: 1, width: 800, height: 600, selected: new Set(),
    ltScale: 1, joinMiter: false, showLw: false, layerLwMm: new Map(), lwDefaultMm: 0.25, hatchCache: new Map(),
  };
  const toDrawing = (p: Pt): Pt => ({ x: (p.x - frame.offX) / scale, y: (frame.offY - p.y) / scale });
  return { frame, paths, toDrawing };
}

function recordingLayers(calls: Call[]): GpuLayerClasses {
  const recorder = (name: string, extra: Record<string, unknown> = {}) => new Proxy(extra, {
    get(target, key: string) {
      if (key in target) return target[key];
      return (...args: unknown[]) => {
        calls.push([`${name}.${key}`, ...args]);
        return key === 'has_geometry' ? true : 0;
      };
    },
  });
  return {
    WebGlEntityLayer: Object.assign(function () { return recorder('stroke', { context: () => ({ flush: () => undefined }) }); } as never,
      { unsupported_types: () => '[]' }),
    WebGlFillLayer: function () { return recorder('fill', { attach_barrier: () => undefined, bump_epoch: () => undefined }); } as never,
    WebGlTextLayer: function () { return recorder('text'); } as never,
    WebGlRenderer: function () { return recorder('renderer'); } as never,
  };
}

async function gpuFrame(item: DisplayEntity, scale: number): Promise<Call[]> {
  const calls: Call[] = [];
  const bridge = { initialize: async () => undefined, gpuLayerClasses: () => recordingLayers(calls), getSysvarNumber: () => null } as unknown as CadBridge;
  const canvas = { width: 800, height: 600, addEventListener: () => undefined } as unknown as HTMLCanvasElement;
  const backend = (await WebGlEntityBackend.create(canvas, bridge))!;
  const options: GpuFrameOptions = {
    selectedIds: new Set(), inViewport: () => true, showLw: false, layerLwMm: new Map(), lwDefaultMm: 0.25, globalLtScale: 1,
  };
  backend.renderFrame([item], { scale, offsetX: 400, offsetY: 300 + R * scale }, 1, options);
  return calls;
}

describe('a hatch with an arc edge at a deep zoom', () => {
  // 10^4 pixels a unit: the arc's radius is 10^5 pixels, its polygon's chords miss it by thousands.
  const scale = 1e4;
  const inCanvas = (p: Pt) => Math.abs(p.x) * scale <= 400 && Math.abs(p.y - R) * scale <= 300;

  it('Canvas 2D fills it within half a pixel of the arc', () => {
    const rec = recordingFrame(scale);
    drawEntities(rec.frame, [hatch(halfDisc('SOLID'))]);
    const fill = rec.paths.find((p) => p.how === 'fill')!;
    expect(chordErrorPx(fill.points.map(rec.toDrawing), scale, inCanvas)).toBeLessThan(0.5);
  });

  it('Canvas 2D ends its pattern lines on the arc', () => {
    const rec = recordingFrame(scale);
    drawEntities(rec.frame, [hatch(halfDisc('LINES'))]);
    const ends = rec.paths.filter((p) => p.how === 'stroke').flatMap((p) => p.points).map(rec.toDrawing).filter((p) => p.y > 1 && inCanvas(p));
    expect(ends.length).toBeGreaterThan(0);
    for (const p of ends) expect(Math.abs(Math.hypot(p.x, p.y) - R) * scale).toBeLessThan(0.5);
  });

  it('the GPU fills it within half a pixel of the arc', async () => {
    const calls = await gpuFrame(hatch(halfDisc('SOLID')), scale);
    const corners: Pt[] = [];
    for (const c of calls.filter((c) => c[0] === 'fill.add_triangle')) {
      const xy = c.slice(1, 7) as number[];
      for (let k = 0; k < 6; k += 2) corners.push({ x: xy[k]!, y: xy[k + 1]! });
    }
    // The corners on the arc, in turn round it.
    const onArc = corners.filter((p) => Math.abs(Math.hypot(p.x, p.y) - R) * scale < 1e-3 && p.y > 0)
      .sort((p, q) => Math.atan2(p.y, p.x) - Math.atan2(q.y, q.x))
      .filter((p, i, all) => i === 0 || p.x !== all[i - 1]!.x || p.y !== all[i - 1]!.y);
    // Hundreds of pieces round the arc, of which the canvas shows a few.
    expect(onArc.length).toBeGreaterThan(100);
    expect(onArc.filter(inCanvas).length).toBeGreaterThan(0);
    expect(chordErrorPx(onArc, scale, inCanvas)).toBeLessThan(0.5);
  });

  it('the GPU ends its pattern lines on the arc', async () => {
    const calls = await gpuFrame(hatch(halfDisc('LINES')), scale);
    const ends: Pt[] = [];
    for (const c of calls.filter((c) => c[0] === 'stroke.add_segment')) {
      const [x1, y1, x2, y2] = c.slice(1, 5) as number[];
      ends.push({ x: x1!, y: y1! }, { x: x2!, y: y2! });
    }
    const inside = ends.filter((p) => p.y > 1 && inCanvas(p));
    expect(inside.length).toBeGreaterThan(0);
    for (const p of inside) expect(Math.abs(Math.hypot(p.x, p.y) - R) * scale).toBeLessThan(0.5);
  });
});

describe('a polyline arc millions of pixels round', () => {
  // A half circle of radius 1000 round (0, 0) from (1000, 0) to (-1000, 0), seen at 10^4 pixels
  // a unit near its top: 10^7 pixels round, past what cutting it whole within the tolerance takes.
  const big = 1000, scale = 1e4;
  const arc: DisplayEntity = {
    id: 'p', type: 'Polyline', layer: '0', color: '#FFFFFF', visible: true,
    geometry: { closed: false, vertices: [{ x: big, y: 0, bulge: 1 }, { x: -big, y: 0, bulge: 0 }] },
  };
  const errorPx = (points: Pt[], inView: (p: Pt) => boolean) => {
    let worst = 0, seen = 0;
    for (let i = 0; i + 1 < points.length; i++) {
      const a = points[i]!, b = points[i + 1]!;
      if (!inView(a) && !inView(b)) continue;
      seen++;
      worst = Math.max(worst, Math.abs(big - Math.hypot((a.x + b.x) / 2, (a.y + b.y) / 2)) * scale);
    }
    return seen > 0 ? worst : Infinity;
  };
  const inCanvas = (p: Pt) => Math.abs(p.x) * scale <= 400 && Math.abs(p.y - big) * scale <= 300;

  it('is cut finely where Canvas 2D shows it', () => {
    const rec = recordingFrame(scale);
    rec.frame.offY = 300 + big * scale;
    drawEntities(rec.frame, [arc]);
    const points = rec.paths.filter((p) => p.how === 'stroke').flatMap((p) => p.points).map(rec.toDrawing);
    expect(points.length).toBeLessThan(20000);
    expect(errorPx(points, inCanvas)).toBeLessThan(0.5);
  });

  it('is cut finely where the GPU shows it, for that region only', async () => {
    const calls: Call[] = [];
    const bridge = { initialize: async () => undefined, gpuLayerClasses: () => recordingLayers(calls), getSysvarNumber: () => null } as unknown as CadBridge;
    const canvas = { width: 800, height: 600, addEventListener: () => undefined } as unknown as HTMLCanvasElement;
    const backend = (await WebGlEntityBackend.create(canvas, bridge))!;
    backend.renderFrame([arc], { scale, offsetX: 400, offsetY: 300 + big * scale }, 1, {
      selectedIds: new Set(), inViewport: () => true, showLw: false, layerLwMm: new Map(), lwDefaultMm: 0.25, globalLtScale: 1,
    });
    const points: Pt[] = [];
    for (const c of calls.filter((c) => c[0] === 'stroke.add_segment')) {
      const [x1, y1, x2, y2] = c.slice(1, 5) as number[];
      points.push({ x: x1!, y: y1! }, { x: x2!, y: y2! });
    }
    const chords: Pt[] = [];
    for (let i = 0; i + 1 < points.length; i += 2) chords.push(points[i]!, points[i + 1]!);
    let worst = 0, seen = 0;
    for (let i = 0; i + 1 < chords.length; i += 2) {
      const a = chords[i]!, b = chords[i + 1]!;
      if (!inCanvas(a) && !inCanvas(b)) continue;
      seen++;
      worst = Math.max(worst, Math.abs(big - Math.hypot((a.x + b.x) / 2, (a.y + b.y) / 2)) * scale);
    }
    expect(seen).toBeGreaterThan(0);
    expect(worst).toBeLessThan(0.5);
    expect(backend.viewBounded).toBe(true);
  });
});
