// The GPU backend's translation of display items into layer calls (over recording layers), and
// the glyph atlas's packing, growth and distance field (over a stand-in raster).
import { describe, expect, it } from 'vitest';
import type { DisplayChanges } from '../../src/bridge/display_patch';
import { setPackedVertices, type DisplayEntity } from '../../src/bridge/display_list';
import type { CadBridge } from '../../src/bridge/kernel_bridge';
import type { GpuLayerClasses, WebGlTextLayerHandle } from '../../src/bridge/kernel_types';
import { ATLAS_MAX_HEIGHT, GlyphAtlas, distanceField, type GlyphRaster } from '../../src/render/glyph_atlas';
import { WebGlEntityBackend, type GpuFrameOptions } from '../../src/render/webgl_backend';

type Call = [string, ...unknown[]];

/** Layer classes that record every call; the fill layer's barrier is called as the kernel does. */
function recordingLayers(calls: Call[]): GpuLayerClasses {
  const recorder = (name: string, extra: Record<string, unknown> = {}) => new Proxy(extra, {
    get(target, key: string) {
      if (key in target) return target[key];
      return (...args: unknown[]) => {
        calls.push([`${name}.${key}`, ...args]);
        if (key === 'is_context_lost' || key === 'has_geometry') return key === 'has_geometry';
        return 0;
      };
    },
  });
  let barrier: (() => void) | null = null;
  return {
    WebGlEntityLayer: Object.assign(function () { return recorder('stroke', {
      context: () => ({ flush: () => calls.push(['gl.flush']) }),
      end_patch: () => { calls.push(['stroke.end_patch']); return true; },
    }); } as never,
      { unsupported_types: () => '[]' }),
    WebGlFillLayer: function () {
      return recorder('fill', {
        attach_barrier: (cb: () => void) => { barrier = cb; },
        bump_epoch: () => { calls.push(['fill.bump_epoch']); barrier?.(); },
      });
    } as never,
    WebGlTextLayer: function () { return recorder('text'); } as never,
    WebGlRenderer: function () { return recorder('renderer'); } as never,
  };
}

async function backendWith(calls: Call[]): Promise<WebGlEntityBackend> {
  const bridge = {
    initialize: async () => undefined,
    gpuLayerClasses: () => recordingLayers(calls),
    getSysvarNumber: () => null,
  } as unknown as CadBridge;
  const canvas = { width: 800, height: 600, addEventListener: () => undefined } as unknown as HTMLCanvasElement;
  const backend = await WebGlEntityBackend.create(canvas, bridge);
  expect(backend).not.toBeNull();
  return backend!;
}

const options = (extra: Partial<GpuFrameOptions> = {}): GpuFrameOptions => ({
  selectedIds: new Set(), inViewport: () => true, showLw: false, layerLwMm: new Map(), lwDefaultMm: 0.25,
  globalLtScale: 1, ...extra,
});
const item = (type: string, geometry: Record<string, unknown>, extra: Partial<DisplayEntity> = {}): DisplayEntity =>
  ({ id: `${type}1`, type, layer: '0', color: '#FF0000', visible: true, geometry, ...extra });
const view = { scale: 2, offsetX: 0, offsetY: 0 };
const named = (calls: Call[], name: string) => calls.filter((c) => c[0] === name);

describe('the GPU backend', () => {
  it('draws lines on the GPU and leaves a region to Canvas 2D', async () => {
    const calls: Call[] = [];
    const backend = await backendWith(calls);
    const hybrid = backend.renderFrame([
      item('Line', { x1: 0, y1: 0, x2: 10, y2: 0 }),
      item('Region', { outerLoop: [{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 1, y: 1 }] }),
    ], view, 1, options());
    expect(hybrid!.map((i) => i.type)).toEqual(['Region']);
    expect(named(calls, 'stroke.add_segment')).toEqual([['stroke.add_segment', 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0]]);
  });

  it('warming up draws each kind of stroke and a fill once, then leaves an empty frame', async () => {
    const calls: Call[] = [];
    const backend = await backendWith(calls);
    backend.warmUp();
    const segments = named(calls, 'stroke.add_segment');
    // Thin solid (lines), dashed (a dash pass) and wide (triangles): each pipeline a frame uses.
    expect(segments.some((c) => c[8] === 0 && c[10] === 1)).toBe(true);
    expect(segments.some((c) => (c[8] as number) > 0)).toBe(true);
    expect(segments.some((c) => (c[10] as number) > 1.5)).toBe(true);
    expect(named(calls, 'fill.add_triangle').length).toBeGreaterThan(0);
    const lastBegin = calls.map((c) => c[0]).lastIndexOf('stroke.begin_frame');
    expect(calls.slice(lastBegin).filter((c) => /add_/.test(c[0]))).toEqual([]);
    expect(calls.slice(lastBegin).map((c) => c[0])).toContain('stroke.end_frame');
  });

  // A selection too large to widen (a whole drawing) shows by its colour at the line's own width.
  it.each([
    [undefined, 4],
    [false, 0.25 * 3.78 * 2],
  ])('a selected 0.25 mm line at dpr 2, selection widened %s, is %s device pixels wide in the selection colour', async (wideSelection, width) => {
    const calls: Call[] = [];
    const backend = await backendWith(calls);
    backend.renderFrame([item('Line', { x1: 0, y1: 0, x2: 1, y2: 0 })], view, 2,
      options({ selectedIds: new Set(['Line1']), showLw: true, wideSelection }));
    const seg = named(calls, 'stroke.add_segment')[0]!;
    expect(seg.slice(5, 8)).toEqual([0, 229 / 255, 1]);
    expect(seg[10]).toBeCloseTo(width);
  });

  it('dashes cross in drawing units: dashed at LTSCALE 1, scale 2, dpr 1 is 4 on and 2 off', async () => {
    const calls: Call[] = [];
    const backend = await backendWith(calls);
    backend.renderFrame([item('Line', { x1: 0, y1: 0, x2: 10, y2: 0 }, { linetype: 'dashed' })], view, 1, options());
    expect(named(calls, 'stroke.add_segment')[0]!.slice(8, 10)).toEqual([4, 2]);
  });

  it('a pattern of several dashes is one pass a dash, each shifted to its place in the period', async () => {
    const calls: Call[] = [];
    const backend = await backendWith(calls);
    // Dash 6, gap 2, dot, gap 2 at 2 device pixels a unit: the dot is half a CSS pixel.
    backend.renderFrame([item('Line', { x1: 0, y1: 0, x2: 100, y2: 0 }, { ltPattern: [6, -2, 0, -2] })], view, 1, options());
    expect(named(calls, 'stroke.add_segment').map((c) => c.slice(8, 12))).toEqual([[6, 4.25, 1, 0], [0.25, 10, 1, -8]]);
  });

  it('a polyline with segment widths: a tapered band of triangles, its segment of no width a line', async () => {
    const calls: Call[] = [];
    const backend = await backendWith(calls);
    const hybrid = backend.renderFrame([item('Polyline', {
      vertices: [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 20, y: 0 }], closed: false, widths: [2, 4, 0, 0, 0, 0],
    })], view, 1, options());
    expect(hybrid).toEqual([]);
    const tris = named(calls, 'fill.add_triangle');
    expect(tris).toHaveLength(2);
    // Half widths 1 at the start and 2 at the end.
    expect(tris.flatMap((t) => (t.slice(2, 7).filter((_v, i) => i % 2 === 0) as number[]))).toEqual(
      expect.arrayContaining([1, 2, -1, -2]));
    expect(named(calls, 'stroke.add_segment').map((c) => c.slice(1, 5))).toEqual([[10, 0, 20, 0]]);
  });

  it('dimensions, multileaders and tables are drawn whole on the GPU and say which parts it drew', async () => {
    const calls: Call[] = [];
    const backend = await backendWith(calls);
    expect(backend.activeParts()).toEqual({ dimGeom: false, dimText: false, mleaderGeom: false, mleaderText: false, tableGeom: false });
    // Glyphs from a stand-in raster: there is no document to draw them with here.
    backend.textLayer = new (recordingLayers(calls).WebGlTextLayer as unknown as new () => WebGlTextLayerHandle)();
    backend.atlas = new GlyphAtlas(boxRaster(30, 40), () => 0.7);
    const hybrid = backend.renderFrame([
      item('Dimension', { picLines: [0, 0, 10, 0], picArcs: [0, 0, 5, 0, Math.PI / 2], picFills: [0, 0, 1, 0.2, 1, -0.2],
        picTexts: [{ text: '10', x: 5, y: 1, height: 2.5 }] }),
      item('MLeader', { leaders: [{ vertices: [{ x: 0, y: 0 }, { x: 5, y: 5 }] }], text: '', arrowSize: 2.5 }),
      item('TABLE', { rows: 2, cols: 2, x: 0, y: 0, colWidths: [20, 20], cells: [] }),
    ], view, 1, options());
    expect(hybrid).toEqual([]);
    expect(backend.activeParts()).toEqual({ dimGeom: true, dimText: true, mleaderGeom: true, mleaderText: false, tableGeom: true });
    expect(named(calls, 'text.add_glyph_quad')).toHaveLength(2);
    expect(named(calls, 'fill.add_triangle')).toHaveLength(2);
    // Dimension line, its arc in pieces, the leader, and a 2 x 2 grid: 4 sides, 1 row line, 1 column line.
    expect(named(calls, 'stroke.add_segment').length).toBeGreaterThan(1 + 4 + 1 + 6);
  });

  it.each([[false, [[0, 1, 0], [1, 0, 0]], [0, 0, 1]], [true, [[0, 229 / 255, 1], [0, 229 / 255, 1]], [0, 229 / 255, 1]]])(
    'a dimension\'s parts take their own colours, the rest the item\'s (selected %s)', async (selected, lineRgb, textRgb) => {
      const calls: Call[] = [];
      const backend = await backendWith(calls);
      backend.textLayer = new (recordingLayers(calls).WebGlTextLayer as unknown as new () => WebGlTextLayerHandle)();
      backend.atlas = new GlyphAtlas(boxRaster(30, 40), () => 0.7);
      backend.renderFrame([item('Dimension', {
        picLines: [0, 0, 0, 5, 0, 5, 10, 5], picLineColors: ['#00FF00', null], picArcs: [],
        picFills: [0, 5, 1, 5.2, 1, 4.8], picFillColors: ['#000000'],
        picTexts: [{ text: '1', x: 5, y: 6, height: 2.5, color: '#0000FF' }],
      })], view, 1, options(selected ? { selectedIds: new Set(['Dimension1']) } : {}));
      expect(named(calls, 'stroke.add_segment').map((c) => c.slice(5, 8))).toEqual(lineRgb);
      // Black is shown white on the dark drawing area, as for whole items.
      expect(named(calls, 'fill.add_triangle')[0]!.slice(7, 10)).toEqual(selected ? [0, 229 / 255, 1] : [1, 1, 1]);
      expect(named(calls, 'text.add_glyph_quad')[0]!.slice(13, 16)).toEqual(textRgb);
    });

  it.each([
    ['upright', 0, 0, false],
    ['slanted 30 degrees', Math.PI / 6, 0, false],
    ['slanted and turned', Math.PI / 6, Math.PI / 2, false],
    ['slanted back, mirrored', -Math.PI / 9, 0, true],
  ])('a %s text leans its glyph quads by the oblique angle', async (_name, oblique, rotation, mirrored) => {
    const quads = async (slant: number) => {
      const calls: Call[] = [];
      const backend = await backendWith(calls);
      backend.textLayer = new (recordingLayers(calls).WebGlTextLayer as unknown as new () => WebGlTextLayerHandle)();
      backend.atlas = new GlyphAtlas(boxRaster(30, 40), () => 0.7);
      backend.renderFrame([item('Text', { text: 'IL', x: 10, y: 20, height: 5, rotation, widthFactor: mirrored ? -1 : 1, oblique: slant })],
        view, 1, options());
      return named(calls, 'text.add_glyph_quad').map((c) => (c.slice(1, 9) as number[]));
    };
    const upright = await quads(0), leaning = await quads(oblique);
    expect(leaning).toHaveLength(2);
    const t = Math.tan(oblique), c = Math.cos(rotation), s = Math.sin(rotation), sx = mirrored ? -1 : 1;
    for (const [k, quad] of upright.entries()) {
      for (let i = 0; i < 8; i += 2) {
        // The corner's height above the baseline, in the text's own frame.
        const dx = quad[i]! - 10, dy = quad[i + 1]! - 20;
        const v = -s * dx + c * dy;
        // It moves along the baseline (mirrored with the text) by tan(oblique) times that height.
        expect(leaning[k]![i]!).toBeCloseTo(quad[i]! + sx * t * v * c, 9);
        expect(leaning[k]![i + 1]!).toBeCloseTo(quad[i + 1]! + sx * t * v * s, 9);
      }
    }
    if (oblique !== 0) expect(leaning).not.toEqual(upright);
  });

  it.each([[1, 0], [2, 2]])('a polyline %d device pixels wide gets %d joins, its phase running on', async (lwPx, joins) => {
    const calls: Call[] = [];
    const backend = await backendWith(calls);
    const verts = [{ x: 0, y: 0 }, { x: 3, y: 4 }, { x: 6, y: 0 }, { x: 9, y: 4 }];
    backend.renderFrame([item('Polyline', { vertices: verts, closed: false })], view, lwPx, options());
    expect(named(calls, 'stroke.add_join')).toHaveLength(joins);
    expect(named(calls, 'stroke.add_segment').map((c) => c[11])).toEqual([0, 5, 10]);
  });

  it.each([
    ['open, thin', false, 1],
    ['open, wide enough for joins', false, 2],
    ['closed, wide enough for joins', true, 2],
  ] as const)('a long polyline from its packed vertices gives the layer calls its vertex objects give: %s', async (_name, closed, lwPx) => {
    const verts = Array.from({ length: 3000 }, (_, i) => ({ x: i * 0.37, y: Math.sin(i * 0.01) * 120, bulge: 0 }));
    verts[700] = { x: NaN, y: 0, bulge: 0 };
    const draw = async (geometry: Record<string, unknown>) => {
      const calls: Call[] = [];
      const backend = await backendWith(calls);
      backend.renderFrame([item('Polyline', geometry)], view, lwPx, options());
      return calls.filter((c) => c[0] === 'stroke.add_segment' || c[0] === 'stroke.add_join');
    };
    const packed: Record<string, unknown> = { closed };
    setPackedVertices(packed, Float64Array.from(verts.flatMap((v) => [v.x, v.y, v.bulge])));
    const fromObjects = await draw({ vertices: verts, closed });
    expect(fromObjects.length).toBeGreaterThan(2990);
    expect(await draw(packed)).toEqual(fromObjects);
    // Drawn from the array: no vertex objects were made for it.
    expect(Object.getOwnPropertyDescriptor(packed, 'vertices')?.get).toBeDefined();
  });

  it('a wipeout raises a barrier that advances both layers and orders the frame by epochs', async () => {
    const calls: Call[] = [];
    const backend = await backendWith(calls);
    backend.renderFrame([
      item('Line', { x1: 0, y1: 0, x2: 10, y2: 0 }),
      item('Wipeout', { boundary: [{ x: 0, y: 0 }, { x: 5, y: 0 }, { x: 5, y: 5 }, { x: 0, y: 5 }] }),
      item('Line', { x1: 0, y1: 1, x2: 10, y2: 1 }),
    ], view, 1, options());
    const order = calls.map((c) => c[0]);
    const bump = order.indexOf('fill.bump_epoch');
    expect(order.indexOf('fill.add_triangle')).toBeLessThan(bump);
    expect(order[bump + 1]).toBe('stroke.bump_epoch');
    expect(order).toContain('stroke.present_epoch');
    expect(order).not.toContain('stroke.end_frame');
    expect(backend.gpuFillIds.has('Wipeout1')).toBe(true);
  });

  it('with fillBackend=canvas semantics (no fill layer) a hatch goes to Canvas 2D', async () => {
    const calls: Call[] = [];
    const backend = await backendWith(calls);
    backend.fillLayer = null;
    const hatch = item('Hatch', { boundaries: [[{ x: 0, y: 0 }, { x: 1, y: 0 }, { x: 1, y: 1 }]] });
    expect(backend.renderFrame([hatch], view, 1, options())!.map((i) => i.type)).toEqual(['Hatch']);
    expect(backend.gpuFillIds.size).toBe(0);
  });

  // What a build made for its scale must be built again once a zoom rests; thin solid straight
  // strokes look the same at any scale, so a zoom over them alone never rebuilds.
  const solidBox = [{ x: 0, y: 0 }, { x: 4, y: 0 }, { x: 4, y: 4 }];
  it.each([
    ['thin solid lines, straight polylines, ellipses', [
      item('Line', { x1: 0, y1: 0, x2: 10, y2: 0 }),
      item('Polyline', { vertices: [{ x: 0, y: 0 }, { x: 5, y: 0 }], closed: false }),
      item('Ellipse', { cx: 0, cy: 0, mx: 5, my: 0, ratio: 0.5 }),
    ], {}, false, false],
    ['a polyline with an arc (pieces by its size on screen)', [
      item('Polyline', { vertices: [{ x: 0, y: 0, bulge: 1 }, { x: 5, y: 0 }], closed: false }),
    ], {}, true, false],
    ['a line 0.5 mm wide (device-pixel width)', [item('Line', { x1: 0, y1: 0, x2: 10, y2: 0 }, { lineweight: 50 } as never)],
      { showLw: true }, true, false],
    ['a dashed line (dashes in pixels)', [item('Line', { x1: 0, y1: 0, x2: 10, y2: 0 }, { linetype: 'dashed' } as never)], {}, true, false],
    ['a circle (pieces by its size on screen)', [item('Circle', { cx: 0, cy: 0, r: 5 })], {}, true, false],
    ['a point (a mark of a few pixels)', [item('Point', { x: 0, y: 0 })], {}, true, false],
    ['a solid hatch', [item('Hatch', { boundaries: [solidBox] })], {}, true, false],
    ['an infinite line (reaching a stretch beyond the view)', [item('XLine', { ox: 0, oy: 0, dx: 1, dy: 0 })], {}, true, true],
  ] as [string, DisplayEntity[], Partial<GpuFrameOptions>, boolean, boolean][])(
    '%s: scale-dependent %s, view-bounded %s', async (_name, items, extra, scaleDependent, viewBounded) => {
      const backend = await backendWith([]);
      backend.renderFrame(items, view, 1, options(extra));
      expect([backend.scaleDependent, backend.viewBounded]).toEqual([scaleDependent, viewBounded]);
      // The flags belong to one build: an empty one clears them.
      backend.renderFrame([], view, 1, options());
      expect([backend.scaleDependent, backend.viewBounded]).toEqual([false, false]);
    });

  it('a built frame and a frame re-presented at a new view are handed to the GPU after their last draw', async () => {
    const calls: Call[] = [];
    const backend = await backendWith(calls);
    const draws = /^(stroke|fill|text)\.(end_frame|present|present_epoch|clear_framebuffer)$/;
    const lastDrawThenFlush = (from: number) => {
      const names = calls.slice(from).map((c) => c[0]);
      const lastDraw = names.reduce((last, n, i) => (draws.test(n) ? i : last), -1);
      expect(lastDraw).toBeGreaterThanOrEqual(0);
      expect(names.slice(lastDraw + 1)).toContain('gl.flush');
    };
    let from = calls.length;
    backend.renderFrame([item('Line', { x1: 0, y1: 0, x2: 10, y2: 0 })], view, 1, options());
    lastDrawThenFlush(from);
    from = calls.length;
    expect(backend.presentView({ ...view, offsetX: 7, offsetY: 3 })).toBe(true);
    lastDrawThenFlush(from);
  });

  it('after a lost context renderFrame answers null and presentView false', async () => {
    const calls: Call[] = [];
    const backend = await backendWith(calls);
    backend.contextLost = true;
    expect(backend.available).toBe(false);
    expect(backend.renderFrame([], view, 1, options())).toBeNull();
    expect(backend.presentView(view)).toBe(false);
  });
});

/** A raster whose glyphs are solid boxes of a given size, with the measures the atlas asks for. */
function boxRaster(w: number, h: number): GlyphRaster {
  return {
    measure: (ch) => (ch === ' ' ? { advance: 25, left: 0, right: 0, ascent: 0, descent: 0 }
      : { advance: w, left: 0, right: w, ascent: h, descent: 0 }),
    raster: (_ch, _font, cw, ch, penX, penY) => {
      const out = new Uint8Array(cw * ch);
      for (let y = Math.round(penY - h); y < penY; y++) for (let x = Math.round(penX); x < penX + w; x++) out[y * cw + x] = 255;
      return out;
    },
  };
}

describe('patching the built frame after an edit', () => {
  const line = (id: string, x: number, extra: Partial<DisplayEntity> = {}) =>
    item('Line', { x1: x, y1: 0, x2: x + 10, y2: 0 }, { id, ...extra });
  const drawing = (): DisplayEntity[] => [
    line('a', 0), line('b', 20), item('Text', { x: 0, y: 0, text: 'T', height: 2 }, { id: 't' }), line('far', 900),
    line('off', 40, { visible: false }),
  ];
  // The item at x 900 lies outside the view the frame is built at.
  const inView = options({ inViewport: (i) => Number((i.geometry as { x1?: number }).x1 ?? 0) < 500 });

  async function built(texts = false): Promise<{ backend: WebGlEntityBackend; calls: Call[] }> {
    const calls: Call[] = [];
    const backend = await backendWith(calls);
    if (texts) {
      backend.textLayer = new (recordingLayers(calls).WebGlTextLayer as unknown as new () => WebGlTextLayerHandle)();
      backend.atlas = new GlyphAtlas(boxRaster(30, 40), () => 0.7);
    }
    backend.renderFrame(drawing(), view, 1, inView);
    calls.length = 0;
    return { backend, calls };
  }

  it('a moved line is taken out and drawn again under its own number, with nothing built afresh', async () => {
    const { backend, calls } = await built();
    const ok = backend.patchFrame({ removed: [], upserted: [line('b', 25)] }, view, 1, inView);
    expect(ok).toBe(true);
    const names = calls.map((c) => c[0]);
    expect(names).not.toContain('stroke.begin_frame');
    const erased = named(calls, 'stroke.erase_item')[0]![1];
    expect(named(calls, 'stroke.begin_item').map((c) => c[1])).toEqual([erased]);
    expect(named(calls, 'stroke.add_segment').map((c) => c.slice(1, 5))).toEqual([[25, 0, 35, 0]]);
    expect(names.indexOf('stroke.begin_patch')).toBeLessThan(names.indexOf('stroke.erase_item'));
    expect(names.lastIndexOf('stroke.add_segment')).toBeLessThan(names.indexOf('stroke.end_patch'));
  });

  it('erases removed lines, gives new ones numbers of their own and leaves hidden ones undrawn', async () => {
    const { backend, calls } = await built();
    expect(backend.patchFrame({
      removed: ['a'], upserted: [line('n', 60), line('off', 45, { visible: false }), line('b', 20, { visible: false })],
    }, view, 1, inView)).toBe(true);
    expect(named(calls, 'stroke.erase_item')).toHaveLength(2);
    expect(named(calls, 'stroke.add_segment').map((c) => c[1])).toEqual([60]);
    const numbers = named(calls, 'stroke.begin_item').map((c) => c[1] as number);
    expect(numbers).toHaveLength(1);
    expect(named(calls, 'stroke.erase_item').map((c) => c[1])).not.toContain(numbers[0]);
  });

  it('builds the text layer alone again for texts changed, added or removed, the strokes patched as they are', async () => {
    const text = (id: string, x: number) => item('Text', { x, y: 0, text: 'U', height: 2 }, { id });
    const edits: [string, DisplayChanges, DisplayEntity[]][] = [
      ['a text changed', { removed: [], upserted: [text('t', 1)] }, [line('a', 0), line('b', 20), text('t', 1), line('far', 900)]],
      ['a text added and a line moved', { removed: [], upserted: [line('b', 25), text('n', 3)] },
        [line('a', 0), line('b', 25), text('t', 0), line('far', 900), text('n', 3)]],
      ['a text removed', { removed: ['t'], upserted: [] }, [line('a', 0), line('b', 20), line('far', 900)]],
    ];
    for (const [what, changes, list] of edits) {
      const { backend, calls } = await built(true);
      // Without the edited list the texts cannot be built again.
      expect(backend.patchFrame(changes, view, 1, inView), what).toBe(false);
      expect(backend.patchFrame(changes, view, 1, inView, list), what).toBe(true);
      const names = calls.map((c) => c[0]);
      expect(names, what).not.toContain('stroke.begin_frame');
      expect(names, what).not.toContain('fill.begin_frame');
      expect(names.filter((n) => n === 'text.begin_frame'), what).toHaveLength(1);
      expect(names.indexOf('text.begin_frame'), what).toBeGreaterThan(names.indexOf('stroke.end_patch'));
      // Only the moved line is drawn again among the strokes.
      expect(named(calls, 'stroke.add_segment').map((c) => c[1]), what).toEqual(changes.upserted.some((u) => u.id === 'b') ? [25] : []);
      // The patch changed texts anywhere: the whole canvas is drawn again.
      calls.length = 0;
      expect(backend.presentPatch(view), what).toBe(true);
      expect(calls.map((c) => c[0]), what).toContain('text.present');
      expect(calls.map((c) => c[0]), what).not.toContain('stroke.set_clip');
    }
  });

  it.each([
    ['a text changed, with no text layer', { removed: [], upserted: [item('Text', { x: 1, y: 0, text: 'U', height: 2 }, { id: 't' })] }],
    ['a text turned into a line', { removed: [], upserted: [line('t', 5)] }],
    ['a line turned into a text', { removed: [], upserted: [item('Text', { x: 1, y: 0, text: 'U', height: 2 }, { id: 'a' })] }],
    ['an unknown id removed', { removed: ['zz'], upserted: [] }],
    ['a line brought into the view', { removed: [], upserted: [line('far', 100)] }],
    ['a hidden line shown', { removed: [], upserted: [line('off', 40)] }],
    ['a line removed and shown again', { removed: ['a'], upserted: [line('a', 5)] }],
    ['a new line placed among the others', { removed: [], upserted: [line('n', 5)], placed: new Set(['n']) }],
    ['a line moved in the drawing order', { removed: [], upserted: [line('a', 0)], placed: new Set(['a']) }],
    ['a polyline with widths', { removed: [], upserted: [item('Polyline', { vertices: [{ x: 0, y: 0 }, { x: 1, y: 1 }], widths: [1, 1] }, { id: 'p' })] }],
    ['a member of a block reference', { removed: [], upserted: [line('m', 1, { insert_id: 'r' })] }],
    ['too many items', { removed: [], upserted: Array.from({ length: 5000 }, (_v, i) => line(`n${i}`, 1)) }],
  ])('%s is left to a build, the frame untouched', async (_what, changes) => {
    const { backend, calls } = await built();
    expect(backend.patchFrame(changes, view, 1, inView)).toBe(false);
    expect(calls.map((c) => c[0]).filter((n) => /patch|erase|add_|begin_item/.test(n))).toEqual([]);
  });
});

describe('curves cut for the view they are built at', () => {
  // 800 × 600 device pixels; deep zooms put the view's centre on the curve's right end.
  const at = (scale: number, x: number, y: number) => ({ scale, offsetX: 400 - scale * x, offsetY: 300 + scale * y });
  /** The largest gap between a drawn piece's middle and the circle, in pixels, over pieces reaching into the canvas. */
  function chordErrorPx(calls: Call[], v: { scale: number; offsetX: number; offsetY: number }, cx: number, cy: number, r: number): number {
    let worst = 0, seen = 0;
    for (const c of named(calls, 'stroke.add_segment')) {
      const [x1, y1, x2, y2] = c.slice(1, 5) as number[];
      // Pieces may be longer than the canvas is wide: each whose box meets the canvas counts.
      const [ax, bx] = [v.offsetX + v.scale * x1!, v.offsetX + v.scale * x2!].sort((p, q) => p - q);
      const [ay, by] = [v.offsetY - v.scale * y1!, v.offsetY - v.scale * y2!].sort((p, q) => p - q);
      if (bx! < 0 || ax! > 800 || by! < 0 || ay! > 600) continue;
      seen++;
      worst = Math.max(worst, Math.abs(r - Math.hypot((x1! + x2!) / 2 - cx, (y1! + y2!) / 2 - cy)) * v.scale);
    }
    expect(seen).toBeGreaterThan(0);
    return worst;
  }

  it.each([
    ['a circle', 1e2, item('Circle', { cx: 0, cy: 0, r: 10 })],
    ['a circle', 1e5, item('Circle', { cx: 0, cy: 0, r: 10 })],
    ['an arc', 1e5, item('Arc', { cx: 0, cy: 0, r: 10, startAngle: -1, endAngle: 1 })],
    // A quarter turn round (0, 0) with a radius of 10 √2, bulging to +x.
    ['a polyline arc', 1e4, item('Polyline', { vertices: [{ x: 10, y: -10, bulge: 0.41421356 }, { x: 10, y: 10 }], closed: false })],
  ] as [string, number, DisplayEntity][])('%s drawn at %d pixels a unit keeps its chord error under half a pixel', async (_what, scale, curve) => {
    const calls: Call[] = [];
    const backend = await backendWith(calls);
    const r = curve.type === 'Polyline' ? 10 * Math.SQRT2 : 10;
    const v = at(scale, r, 0);
    backend.renderFrame([curve], v, 1, options());
    expect(chordErrorPx(calls, v, 0, 0, r)).toBeLessThan(0.5);
  });

  it('a circle far bigger than the view is cut finely only where the view may show it', async () => {
    const calls: Call[] = [];
    const backend = await backendWith(calls);
    const v = at(1e4, 1000, 0);
    backend.renderFrame([item('Circle', { cx: 0, cy: 0, r: 1000 })], v, 1, options());
    // Whole, it would take over 14,000 pieces at this scale.
    expect(named(calls, 'stroke.add_segment').length).toBeLessThan(2000);
    expect(chordErrorPx(calls, v, 0, 0, 1000)).toBeLessThan(0.5);
    // Its pieces hold for the region around the view only: a view beyond it builds again.
    expect(backend.viewBounded).toBe(true);
  });

});

describe('the glyph atlas', () => {
  it('fills shelves left to right and starts a new shelf below the tallest cell', () => {
    const atlas = new GlyphAtlas(boxRaster(300, 64), () => 0.7);
    const cells = [...'abcd'].map((c) => atlas.getGlyph(c, 'f')!);
    // Each cell is 300 + 20 wide and 64 + 20 high: three fit on a 1024 shelf.
    expect(cells.map((m) => [m.px, m.py])).toEqual([[0, 0], [320, 0], [640, 0], [0, 84]]);
    expect(atlas.dirty).toBe(true);
    expect(atlas.glyphCount).toBe(4);
  });

  it('grows to 2048 and 4096 rows, then refuses glyphs; earlier glyphs keep their pixels, not their v', () => {
    const atlas = new GlyphAtlas(boxRaster(1000, 480), () => 0.7);
    const first = atlas.getGlyph('0', 'f')!;
    const v0 = atlas.uv(first).v0;
    const heights: number[] = [];
    for (let i = 1; i < 9; i++) {
      atlas.getGlyph(String(i), 'f');
      heights.push(atlas.height);
    }
    expect(heights.slice(0, 4)).toEqual([1024, 2048, 2048, 4096]);
    expect(atlas.height).toBe(ATLAS_MAX_HEIGHT);
    expect(atlas.getGlyph('x', 'f')).toBeNull();
    expect(atlas.uv(first).v0).toBeGreaterThan(v0);
  }, 60_000);

  it('a space has margins only, and invalidateMetrics rebuilds glyphs in fresh cells', () => {
    const atlas = new GlyphAtlas(boxRaster(30, 40), () => 0.7);
    expect(atlas.invalidateMetrics()).toBe(false);
    const space = atlas.getGlyph(' ', 'f')!;
    expect([space.cellW, space.cellH]).toEqual([20, 20]);
    expect(space.advanceEm).toBeCloseTo(25 / 64);
    const a = atlas.getGlyph('a', 'f')!;
    expect(atlas.invalidateMetrics()).toBe(true);
    expect(atlas.getGlyph('a', 'f')!.px).toBeGreaterThan(a.px);
  });

  it('stores distances with 128 at the outline, 8 pixels either side', () => {
    const w = 40, alpha = new Uint8Array(w * 1);
    for (let x = 20; x < w; x++) alpha[x] = 255;
    const field = distanceField(alpha, w, 1);
    expect(field[0]).toBe(0);
    expect(field[19]).toBeLessThan(128);
    expect(field[20]).toBeGreaterThan(128);
    expect(field[39]).toBe(255);
    expect(field[12]).toBe(0); // 8 pixels out
  });
});
