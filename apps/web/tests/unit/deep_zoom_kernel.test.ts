// The real kernel's items at a deep zoom, on both drawers: a hatch with an arc edge and a circle in
// a block reference keep their pieces within half a pixel of the curve where the view shows them.
import { beforeAll, describe, expect, it } from 'vitest';
import { decodeDisplayItems, type DisplayEntity } from '../../src/bridge/display_list';
import type { CadBridge } from '../../src/bridge/kernel_bridge';
import type { GpuLayerClasses, KernelModule } from '../../src/bridge/kernel_types';
import { drawEntities, type PaintFrame } from '../../src/render/paint';
import type { Pt } from '../../src/render/tessellate';
import { WebGlEntityBackend } from '../../src/render/webgl_backend';
import { loadNodeKernel, newEngine } from '../support/node_kernel';

let kernel: KernelModule;
beforeAll(async () => {
  kernel = await loadNodeKernel();
});

const p = (code: number, value: string | number) => `${code}\n${value}\n`;

// A block of one circle of radius 10 round (0, 0), placed at (100, 0); a hatch over (0, 0)–(10, 10)
// whose right side is a half circle round (10, 5) of radius 5.
const DRAWING = [
  p(0, 'SECTION'), p(2, 'BLOCKS'),
  p(0, 'BLOCK') + p(8, '0') + p(2, 'RING') + p(70, 0) + p(10, 0) + p(20, 0),
  p(0, 'CIRCLE') + p(8, '0') + p(10, 0) + p(20, 0) + p(40, 10),
  p(0, 'ENDBLK'), p(0, 'ENDSEC'),
  p(0, 'SECTION'), p(2, 'ENTITIES'),
  p(0, 'INSERT') + p(8, '0') + p(2, 'RING') + p(10, 100) + p(20, 0),
  p(0, 'HATCH') + p(8, '0') + p(10, 0) + p(20, 0) + p(30, 0) + p(2, 'SOLID') + p(70, 1) + p(71, 0) + p(91, 1) +
    p(92, 1) + p(93, 4) + p(72, 1) + p(10, 0) + p(20, 0) + p(11, 10) + p(21, 0) +
    p(72, 2) + p(10, 10) + p(20, 5) + p(40, 5) + p(50, -90) + p(51, 90) + p(73, 1) +
    p(72, 1) + p(10, 10) + p(20, 10) + p(11, 0) + p(21, 10) + p(72, 1) + p(10, 0) + p(20, 10) + p(11, 0) + p(21, 0) +
    p(97, 0) + p(75, 0) + p(76, 1) + p(98, 0),
  p(0, 'ENDSEC'), p(0, 'EOF'),
].join('');

function items(): DisplayEntity[] {
  const e = newEngine(kernel);
  e.load_dxf(DRAWING);
  const list = decodeDisplayItems(e.display_list_binary_fast())!;
  const out = [...list].map((item) => list.full(item));
  e.free();
  return out;
}

/** The largest gap, in pixels, between the circle (cx, cy, r) and the middles of the chords near it that reach into the view. */
function chordErrorPx(chords: [Pt, Pt][], scale: number, cx: number, cy: number, r: number, inView: (q: Pt) => boolean): number {
  let worst = 0, seen = 0;
  for (const [a, b] of chords) {
    const on = (q: Pt) => Math.abs(Math.hypot(q.x - cx, q.y - cy) - r) * scale < 1e-3;
    if (!on(a) || !on(b) || (!inView(a) && !inView(b))) continue;
    seen++;
    worst = Math.max(worst, Math.abs(r - Math.hypot((a.x + b.x) / 2 - cx, (a.y + b.y) / 2 - cy)) * scale);
  }
  return seen > 0 ? worst : Infinity;
}

// 800 × 600 pixels with (x, y) in the middle, at `scale` pixels a unit.
const view = (scale: number, x: number, y: number) => ({ scale, offsetX: 400 - scale * x, offsetY: 300 + scale * y });
const within = (scale: number, x: number, y: number) => (q: Pt) => Math.abs(q.x - x) * scale <= 400 && Math.abs(q.y - y) * scale <= 300;

function recordingLayers(calls: unknown[][]): GpuLayerClasses {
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

async function gpuChords(list: DisplayEntity[], v: { scale: number; offsetX: number; offsetY: number }): Promise<{ strokes: [Pt, Pt][]; fills: [Pt, Pt][] }> {
  const calls: unknown[][] = [];
  const bridge = { initialize: async () => undefined, gpuLayerClasses: () => recordingLayers(calls), getSysvarNumber: () => null } as unknown as CadBridge;
  const canvas = { width: 800, height: 600, addEventListener: () => undefined } as unknown as HTMLCanvasElement;
  const backend = (await WebGlEntityBackend.create(canvas, bridge))!;
  backend.renderFrame(list, v, 1, {
    selectedIds: new Set(), inViewport: () => true, showLw: false, layerLwMm: new Map(), lwDefaultMm: 0.25, globalLtScale: 1,
  });
  const strokes: [Pt, Pt][] = [], fills: [Pt, Pt][] = [];
  // Strokes of a block content are in block units until an instance places them.
  let content: [Pt, Pt][] | null = null, built: [Pt, Pt][] = [];
  for (const c of calls) {
    const n = c.slice(1) as number[];
    if (c[0] === 'stroke.begin_content') content = [];
    if (c[0] === 'stroke.end_content') [built, content] = [content ?? [], null];
    if (c[0] === 'stroke.add_instance') {
      const [a, b, cc, d, e, f] = n.slice(1) as [number, number, number, number, number, number];
      const place = (q: Pt): Pt => ({ x: a * q.x + cc * q.y + e, y: b * q.x + d * q.y + f });
      for (const [q0, q1] of built) strokes.push([place(q0), place(q1)]);
    }
    if (c[0] === 'stroke.add_segment') (content ?? strokes).push([{ x: n[0]!, y: n[1]! }, { x: n[2]!, y: n[3]! }]);
    // Each side of each triangle: those along the boundary are its chords.
    if (c[0] === 'fill.add_triangle') {
      const t = [{ x: n[0]!, y: n[1]! }, { x: n[2]!, y: n[3]! }, { x: n[4]!, y: n[5]! }];
      fills.push([t[0]!, t[1]!], [t[1]!, t[2]!], [t[2]!, t[0]!]);
    }
  }
  return { strokes, fills };
}

function canvasChords(list: DisplayEntity[], v: { scale: number; offsetX: number; offsetY: number }): { fills: [Pt, Pt][]; arcs: number } {
  const fills: [Pt, Pt][] = [];
  let path: Pt[] = [];
  let arcs = 0;
  const toDrawing = (x: number, y: number): Pt => ({ x: (x - v.offsetX) / v.scale, y: (v.offsetY - y) / v.scale });
  const ctx = {
    beginPath: () => { path = []; },
    moveTo: (x: number, y: number) => path.push(toDrawing(x, y)),
    lineTo: (x: number, y: number) => path.push(toDrawing(x, y)),
    arc: () => { arcs++; }, closePath: () => {}, rect: () => {}, clip: () => {}, stroke: () => {},
    fill: () => { for (let i = 0; i + 1 < path.length; i++) fills.push([path[i]!, path[i + 1]!]); },
    save: () => {}, restore: () => {}, translate: () => {}, rotate: () => {}, scale: () => {},
    setLineDash: () => {}, getLineDash: () => [], fillRect: () => {}, measureText: () => ({ width: 0 }), fillText: () => {},
  } as unknown as CanvasRenderingContext2D;
  const frame: PaintFrame = {
    ctx, scale: v.scale, offX: v.offsetX, offY: v.offsetY, dpr: 1, width: 800, height: 600, selected: new Set(),
    ltScale: 1, joinMiter: false, showLw: false, layerLwMm: new Map(), lwDefaultMm: 0.25, hatchCache: new Map(),
  };
  drawEntities(frame, list);
  return { fills, arcs };
}

/** The chords between the points of the edges that lie on the circle, in turn round it. */
function alongCircle(edges: [Pt, Pt][], scale: number, cx: number, cy: number, r: number): [Pt, Pt][] {
  const on = edges.flat().filter((q) => Math.abs(Math.hypot(q.x - cx, q.y - cy) - r) * scale < 1e-3);
  const angle = (q: Pt) => Math.atan2(q.y - cy, q.x - cx);
  on.sort((a, b) => angle(a) - angle(b));
  const out: [Pt, Pt][] = [];
  for (let i = 0; i + 1 < on.length; i++) {
    if (angle(on[i + 1]!) - angle(on[i]!) > 1e-15) out.push([on[i]!, on[i + 1]!]);
  }
  return out;
}

describe('the kernel\'s curves at a deep zoom', () => {
  it.each([1e4, 1e6])('a circle in a block reference, on the GPU at %d pixels a unit', async (scale) => {
    const list = items();
    // The top of the placed circle, (100, 10).
    const { strokes } = await gpuChords(list, view(scale, 100, 10));
    expect(chordErrorPx(strokes, scale, 100, 0, 10, within(scale, 100, 10))).toBeLessThan(0.5);
  });

  it.each([1e4, 1e6])('a hatch\'s arc edge at %d pixels a unit, on the GPU and on Canvas 2D', async (scale) => {
    const list = items();
    // The right end of the half circle, (15, 5).
    const v = view(scale, 15, 5), inView = within(scale, 15, 5);
    const { fills } = await gpuChords(list, v);
    expect(chordErrorPx(alongCircle(fills, scale, 10, 5, 5), scale, 10, 5, 5, inView)).toBeLessThan(0.5);
    const canvas = canvasChords(list, v);
    expect(chordErrorPx(alongCircle(canvas.fills, scale, 10, 5, 5), scale, 10, 5, 5, inView)).toBeLessThan(0.5);
    // Canvas 2D draws the block's circle as a true arc.
    expect(canvas.arcs).toBeGreaterThan(0);
  });
});
