// The GPU backend: turns display items into segments, joins, triangles and glyph quads for the
// kernel's stroke, fill and text layers, hands back what they cannot draw (the hybrid list) for
// Canvas 2D, and re-presents the built geometry at a new view without rebuilding it.
import type { CadBridge } from '../bridge/kernel_bridge';
import type { DisplayEntity } from '../bridge/display_list';
import type {
  GpuLayerClasses, WebGlEntityLayerHandle, WebGlFillLayerHandle, WebGlTextLayerHandle,
} from '../bridge/kernel_types';
import {
  SELECTION_COLOR, entityLtScale, lineWidthCss, linetypeDash, normalizeColor, patternDash, type LineweightContext,
} from './colors';
import { GlyphAtlas, emitPlainGlyphs, layoutPlainGlyphs, type FrameTransform } from './glyph_atlas';
import { hatchCacheKey, hatchSegmentSet, type Segment } from './hatch';
import { geometrySource, hatchInputOf, isSelected, polylinePoints } from './paint';
import { num } from './paint_frame';
import {
  circlePieces, arcPieces, ellipseArcPoints, fitSplinePoints, nurbsPoints, type Pt,
} from './tessellate';
import { cssFontFamily, layoutText, textItemFields, twoPointFrame, type TextMeasures } from './text_layout';
import { TriangleCache } from './triangulate';

type Geo = Record<string, unknown>;
type Rgb = [number, number, number];

export interface GpuView {
  scale: number;
  offsetX: number;
  offsetY: number;
}

export interface GpuFrameOptions extends LineweightContext {
  selectedIds: ReadonlySet<string>;
  inViewport: (item: DisplayEntity) => boolean;
  globalLtScale: number;
}

export interface GpuFrameInfo {
  drawCalls: number;
  vertices: number;
  buckets: number;
  hybridCount: number;
  textGlyphs: number;
  textDrawCalls: number;
  fillTriangles: number;
  fillDrawCalls: number;
}

/** Kinds the stroke layer draws. */
const STROKE_KINDS = new Set(['Line', 'Circle', 'Arc', 'Polyline', 'Ellipse', 'Spline', 'XLine', 'Ray', 'Point', 'Viewport']);
export const BACKGROUND_RGB: Rgb = [18 / 255, 18 / 255, 28 / 255];
export const SELECTION_RGB: Rgb = [0, 229 / 255, 1];

const SOLID: [number, number] = [0, 0];

function finite(value: unknown): boolean {
  return typeof value === 'number' ? Number.isFinite(value) : typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value));
}

function points(value: unknown): Pt[] {
  if (!Array.isArray(value)) return [];
  const out: Pt[] = [];
  for (const p of value) {
    if (p && typeof p === 'object' && finite((p as Geo).x) && finite((p as Geo).y)) out.push({ x: num((p as Geo).x), y: num((p as Geo).y) });
  }
  return out;
}

function urlSwitch(name: string): string | null {
  try {
    return new URLSearchParams(location.search).get(name);
  } catch {
    return null;
  }
}

export class WebGlEntityBackend {
  layer: WebGlEntityLayerHandle | null = null;
  textLayer: WebGlTextLayerHandle | null = null;
  fillLayer: WebGlFillLayerHandle | null = null;
  atlas: GlyphAtlas | null = null;
  textGpuEnabled = true;
  fillGpuEnabled = true;
  frameHasBarrier = false;
  gpuFillIds = new Set<string>();
  joinMiter = false;
  onFontReady: (() => void) | null = null;
  contextLost = false;
  lastFrame: GpuFrameInfo = {
    drawCalls: 0, vertices: 0, buckets: 0, hybridCount: 0, textGlyphs: 0, textDrawCalls: 0, fillTriangles: 0, fillDrawCalls: 0,
  };
  private readonly hatchSegCache = new Map<string, Segment[] | null>();
  private readonly fillTriCache = new TriangleCache();
  private readonly colorCache = new Map<string, Rgb>();
  /** Item colours as the page shows them, by the kernel's colour text. */
  private readonly shownColor = new Map<unknown, string>();
  private dpr = 1;
  private view: GpuView = { scale: 1, offsetX: 0, offsetY: 0 };

  private constructor(readonly canvas: HTMLCanvasElement, readonly bridge: CadBridge) {}

  /** A backend on the canvas, or null when the kernel's layers or WebGL2 are not to be had. */
  static async create(canvas: HTMLCanvasElement, bridge: CadBridge): Promise<WebGlEntityBackend | null> {
    try {
      await bridge.initialize();
      const classes = bridge.gpuLayerClasses();
      if (!classes) return null;
      const backend = new WebGlEntityBackend(canvas, bridge);
      backend.setup(classes);
      return backend;
    } catch {
      return null;
    }
  }

  private setup(classes: GpuLayerClasses): void {
    const layer = new classes.WebGlEntityLayer(this.canvas);
    this.layer = layer;
    const context = layer.context();
    this.textGpuEnabled = urlSwitch('textBackend') !== 'canvas';
    if (this.textGpuEnabled) {
      try {
        this.textLayer = new classes.WebGlTextLayer(context, this.canvas.width, this.canvas.height);
        this.atlas = new GlyphAtlas();
        void document.fonts?.load('64px "Liberation Sans"').then(() => {
          if (this.atlas?.invalidateMetrics()) this.onFontReady?.();
        }, () => undefined);
      } catch {
        this.textLayer = null;
        this.atlas = null;
      }
    }
    this.fillGpuEnabled = urlSwitch('fillBackend') !== 'canvas';
    if (this.fillGpuEnabled) {
      try {
        const fill = new classes.WebGlFillLayer(context, this.canvas.width, this.canvas.height);
        fill.attach_barrier(() => this.layer?.bump_epoch());
        this.fillLayer = fill;
      } catch {
        this.fillLayer = null;
      }
    }
    this.canvas.addEventListener('webglcontextlost', (e) => {
      e.preventDefault();
      this.contextLost = true;
    });
  }

  get available(): boolean {
    if (!this.layer || this.contextLost) return false;
    try {
      return !this.layer.is_context_lost();
    } catch {
      return false;
    }
  }

  frameInfo(): GpuFrameInfo {
    return this.lastFrame;
  }

  resize(width: number, height: number): void {
    this.layer?.resize(width, height);
    this.fillLayer?.resize(width, height);
    this.textLayer?.resize(width, height);
  }

  dispose(): void {
    for (const step of [() => this.textLayer?.free_resources(), () => this.textLayer?.delete(),
      () => this.fillLayer?.free_resources(), () => this.fillLayer?.delete(), () => this.layer?.delete()]) {
      try {
        step();
      } catch {
        // A layer already gone has nothing left to free.
      }
    }
    this.layer = this.textLayer = this.fillLayer = null;
    this.atlas = null;
  }

  private rgb(color: string): Rgb {
    let c = this.colorCache.get(color);
    if (!c) {
      const hex = /^#([0-9a-f]{6})$/i.exec(color)?.[1] ?? 'ffffff';
      c = [parseInt(hex.slice(0, 2), 16) / 255, parseInt(hex.slice(2, 4), 16) / 255, parseInt(hex.slice(4, 6), 16) / 255];
      this.colorCache.set(color, c);
    }
    return c;
  }

  /** Builds the frame; returns the items left to Canvas 2D, or null when the GPU path is gone. */
  renderFrame(list: readonly DisplayEntity[], view: GpuView, dpr: number, options: GpuFrameOptions): DisplayEntity[] | null {
    const layer = this.layer;
    if (!layer || !this.available) return null;
    this.dpr = dpr;
    this.view = view;
    layer.begin_frame(view.scale, view.offsetX, view.offsetY, ...BACKGROUND_RGB);
    this.fillLayer?.begin_frame(view.scale, view.offsetX, view.offsetY);
    this.textLayer?.begin_frame(view.scale, view.offsetX, view.offsetY);
    this.frameHasBarrier = false;
    this.gpuFillIds = new Set();
    this.joinMiter = this.bridge.getSysvarNumber('JOINSTYLE') === 1;
    const hybrid: DisplayEntity[] = [];
    const textUsable = !!(this.textLayer && this.atlas && this.textGpuEnabled);
    const fillUsable = !!(this.fillLayer && this.fillGpuEnabled);
    for (const item of list) {
      if (!item || item.visible === false) continue;
      if (item.clip_boundary || (item.geometry as Geo | undefined)?.clip_boundary) {
        hybrid.push(item);
        continue;
      }
      const selected = isSelected(options.selectedIds, String(item.id));
      let color = SELECTION_COLOR;
      if (!selected) {
        const shown = this.shownColor.get(item.color);
        color = shown ?? normalizeColor(item.color);
        if (shown === undefined) this.shownColor.set(item.color, color);
      }
      if (item.type === 'Text' && textUsable) {
        if (options.inViewport(item) && !this.emitText(item, this.rgb(color))) hybrid.push(item);
        continue;
      }
      if (!STROKE_KINDS.has(item.type)) {
        if (fillUsable && (item.type === 'Hatch' || item.type === 'Solid' || item.type === 'Wipeout')) {
          if (!options.inViewport(item)) continue;
          if (item.type === 'Wipeout') this.emitWipeout(item, color, selected, options);
          else this.emitFill(item, color, selected, options);
          this.gpuFillIds.add(String(item.id));
          continue;
        }
        hybrid.push(item);
        continue;
      }
      if (!options.inViewport(item)) continue;
      const g = geometrySource(item);
      // Wide polyline segments and linetypes of more than one dash stay with Canvas 2D.
      if (item.type === 'Polyline' && Array.isArray(g.widths)) {
        hybrid.push(item);
        continue;
      }
      const dash = this.itemDash(item, options);
      if (dash === null) {
        hybrid.push(item);
        continue;
      }
      const width = lineWidthCss(item, selected, options) * dpr;
      this.emitEntity(item, g, this.rgb(color), dash[0], dash[1], width);
    }
    this.finish();
    this.lastFrame.hybridCount = hybrid.length;
    return hybrid;
  }

  /** Dash and gap in drawing units, [0, 0] for solid, null for a pattern the stroke layer cannot draw. */
  private itemDash(item: DisplayEntity, options: GpuFrameOptions): [number, number] | null {
    const ltScale = options.globalLtScale * entityLtScale(item);
    const cssPerUnit = this.view.scale / this.dpr;
    let css: number[];
    if (item.type !== 'Viewport' && !Array.isArray(item.ltPattern) && item.linetype !== 'dashed' && item.linetype !== 'dotted') return SOLID;
    if (item.type === 'Viewport') css = [4, 3];
    else if (Array.isArray(item.ltPattern)) css = patternDash(item.ltPattern, cssPerUnit * ltScale);
    else css = linetypeDash(item.linetype, 1, ltScale);
    if (css.length === 0) return SOLID;
    if (css.length !== 2) return null;
    const toUnits = this.dpr / Math.max(this.view.scale, 1e-12);
    return [css[0]! * toUnits, css[1]! * toUnits];
  }

  private finish(): void {
    const layer = this.layer!;
    if (this.frameHasBarrier && this.fillLayer) {
      this.drawBarrierOrdered();
    } else {
      this.fillLayer?.end_frame();
      layer.end_frame();
    }
    this.uploadAtlas();
    this.textLayer?.end_frame();
    this.refreshStats();
  }

  private refreshStats(): void {
    const layer = this.layer!;
    Object.assign(this.lastFrame, {
      drawCalls: layer.draw_call_count(),
      vertices: layer.vertex_count(),
      buckets: layer.bucket_count(),
      textGlyphs: this.textLayer?.glyph_count() ?? 0,
      textDrawCalls: this.textLayer?.draw_call_count() ?? 0,
      fillTriangles: this.fillLayer?.triangle_count() ?? 0,
      fillDrawCalls: this.fillLayer?.draw_call_count() ?? 0,
    });
  }

  private uploadAtlas(): void {
    if (this.textLayer && this.atlas?.dirty) {
      this.textLayer.upload_atlas(this.atlas.data, this.atlas.width, this.atlas.height);
      this.atlas.dirty = false;
    }
  }

  /** Strokes and fills epoch by epoch, so that a wipeout covers what came before it and no more. */
  private drawBarrierOrdered(): void {
    const layer = this.layer!, fill = this.fillLayer!;
    layer.clear_framebuffer();
    layer.reset_stats();
    fill.reset_stats();
    const last = Math.max(layer.max_epoch(), fill.max_epoch());
    for (let e = 0; e <= last; e++) {
      layer.present_epoch(e);
      fill.present_epoch(e);
    }
    layer.finish_deferred();
    fill.finish_deferred();
  }

  /** Draws the built geometry again at a new view; false when there is nothing to draw it with. */
  presentView(view: GpuView): boolean {
    const layer = this.layer;
    if (!layer || !this.available || !layer.has_geometry() && !this.fillLayer?.has_geometry() && !this.textLayer?.has_geometry()) {
      return false;
    }
    this.view = view;
    layer.set_view(view.scale, view.offsetX, view.offsetY);
    this.fillLayer?.set_view(view.scale, view.offsetX, view.offsetY);
    if (this.frameHasBarrier && this.fillLayer) {
      this.drawBarrierOrdered();
    } else {
      // Fills under strokes, as the build drew them.
      layer.clear_framebuffer();
      layer.reset_stats();
      this.fillLayer?.present();
      layer.present_epoch(0);
      for (let e = 1; e <= layer.max_epoch(); e++) layer.present_epoch(e);
    }
    if (this.textLayer?.has_geometry()) {
      this.textLayer.set_view(view.scale, view.offsetX, view.offsetY);
      this.textLayer.present();
    }
    this.refreshStats();
    return true;
  }

  private segment(a: Pt, b: Pt, c: Rgb, dashOn: number, dashOff: number, width: number, phase: number): number {
    this.layer!.add_segment(a.x, a.y, b.x, b.y, c[0], c[1], c[2], dashOn, dashOff, width, phase);
    return phase + Math.hypot(b.x - a.x, b.y - a.y);
  }

  /** A chain of segments with the dash running on and joins at the interior (and closing) vertices. */
  private chain(pts: readonly Pt[], c: Rgb, dashOn: number, dashOff: number, width: number, joins = true): void {
    const layer = this.layer!;
    const n = pts.length;
    if (n < 2) return;
    const closed = n > 3 && pts[0]!.x === pts[n - 1]!.x && pts[0]!.y === pts[n - 1]!.y;
    let phase = 0;
    for (let i = 0; i + 1 < n; i++) {
      const a = pts[i]!, b = pts[i + 1]!;
      if (joins && width > 1.5 && i > 0) {
        const p = pts[i - 1]!;
        layer.add_join(a.x, a.y, a.x - p.x, a.y - p.y, b.x - a.x, b.y - a.y, c[0], c[1], c[2], dashOn, dashOff, width, phase, this.joinMiter);
      }
      phase = this.segment(a, b, c, dashOn, dashOff, width, phase);
    }
    if (joins && closed && width > 1.5) {
      const p = pts[n - 2]!, a = pts[0]!, b = pts[1]!;
      layer.add_join(a.x, a.y, a.x - p.x, a.y - p.y, b.x - a.x, b.y - a.y, c[0], c[1], c[2], dashOn, dashOff, width, phase, this.joinMiter);
    }
  }

  private emitEntity(item: DisplayEntity, g: Geo, c: Rgb, dashOn: number, dashOff: number, width: number): void {
    const cssPerUnit = this.view.scale / this.dpr;
    switch (item.type) {
      case 'Line':
        this.segment({ x: num(g.x1), y: num(g.y1) }, { x: num(g.x2), y: num(g.y2) }, c, dashOn, dashOff, width, 0);
        return;
      case 'Circle':
      case 'Arc': {
        const cx = num(g.cx), cy = num(g.cy), r = num(g.r);
        const start = item.type === 'Circle' ? 0 : num(g.startAngle);
        let end = item.type === 'Circle' ? 2 * Math.PI : num(g.endAngle);
        if (end < start) end += 2 * Math.PI;
        const n = item.type === 'Circle' ? circlePieces(r, cssPerUnit) : arcPieces(r, num(g.startAngle), num(g.endAngle), cssPerUnit);
        const pts: Pt[] = [];
        for (let k = 0; k <= n; k++) {
          const a = start + ((end - start) * k) / n;
          pts.push({ x: cx + r * Math.cos(a), y: cy + r * Math.sin(a) });
        }
        this.chain(pts, c, dashOn, dashOff, width, false);
        return;
      }
      case 'Polyline': {
        const verts = Array.isArray(g.vertices)
          ? (g.vertices as Geo[]).filter((v) => v && finite(v.x) && finite(v.y)).map((v) => ({ x: num(v.x), y: num(v.y), bulge: num(v.bulge) }))
          : [];
        this.chain(polylinePoints(verts, g.closed === true || g.closed === 1), c, dashOn, dashOff, width);
        return;
      }
      case 'Ellipse':
        this.chain(ellipseArcPoints(num(g.cx), num(g.cy), num(g.mx), num(g.my), num(g.ratio, 1), num(g.startParam, 0),
          num(g.endParam, 2 * Math.PI)), c, dashOn, dashOff, width);
        return;
      case 'Spline': {
        const control = points(g.controlPoints);
        const numbers = (v: unknown) => (Array.isArray(v) ? v.map((x) => num(x, NaN)) : []);
        if (control.length >= 2) this.chain(nurbsPoints(control, num(g.degree, 3), numbers(g.knots), numbers(g.weights)), c, dashOn, dashOff, width);
        else if (points(g.fitPoints).length >= 2) this.chain(fitSplinePoints(points(g.fitPoints)), c, dashOn, dashOff, width);
        return;
      }
      case 'XLine':
      case 'Ray': {
        const o = { x: num(g.ox), y: num(g.oy) };
        let dx = num(g.dx, 1), dy = num(g.dy, 0);
        const len = Math.hypot(dx, dy);
        if (len < 1e-12) { dx = 1; dy = 0; } else { dx /= len; dy /= len; }
        const reach = (4 * Math.hypot(this.canvas.width / 2, this.canvas.height / 2)) / Math.max(this.view.scale, 1e-9);
        const from = item.type === 'XLine' ? { x: o.x - reach * dx, y: o.y - reach * dy } : o;
        this.segment(from, { x: o.x + reach * dx, y: o.y + reach * dy }, c, dashOn, dashOff, width, 0);
        return;
      }
      case 'Point': {
        const x = num(g.x), y = num(g.y), arm = (3 * this.dpr) / Math.max(this.view.scale, 1e-9);
        this.segment({ x: x - arm, y }, { x: x + arm, y }, c, dashOn, dashOff, width, 0);
        this.segment({ x, y: y - arm }, { x, y: y + arm }, c, dashOn, dashOff, width, 0);
        return;
      }
      case 'Viewport': {
        const cx = num(g.cx), cy = num(g.cy), hw = num(g.width) / 2, hh = num(g.height) / 2;
        if (!(hw > 0 && hh > 0)) return;
        this.chain([{ x: cx - hw, y: cy - hh }, { x: cx + hw, y: cy - hh }, { x: cx + hw, y: cy + hh }, { x: cx - hw, y: cy + hh },
          { x: cx - hw, y: cy - hh }], c, dashOn, dashOff, width, false);
        return;
      }
    }
  }

  private triangles(tris: readonly number[], c: Rgb): void {
    const fill = this.fillLayer!;
    for (let i = 0; i + 5 < tris.length; i += 6) {
      fill.add_triangle(tris[i]!, tris[i + 1]!, tris[i + 2]!, tris[i + 3]!, tris[i + 4]!, tris[i + 5]!, c[0], c[1], c[2], 1);
    }
  }

  private emitFill(item: DisplayEntity, color: string, selected: boolean, options: GpuFrameOptions): void {
    const g = geometrySource(item);
    const c = this.rgb(color);
    const width = lineWidthCss(item, selected, options) * this.dpr;
    if (item.type === 'Solid') {
      const verts = points(g.vertices);
      if (verts.length < 3) return;
      this.triangles(this.fillTriCache.get(String(item.id), [verts]), c);
      this.chain([...verts, verts[0]!], c, 0, 0, width, false);
      return;
    }
    const loops = Array.isArray(g.boundaries) ? g.boundaries.map(points).filter((l) => l.length >= 2) : [];
    if (!loops.length) return;
    const input = hatchInputOf(item, g, loops);
    const cssPerUnit = this.view.scale / this.dpr;
    const key = hatchCacheKey(input, cssPerUnit);
    let segments = this.hatchSegCache.get(key);
    if (segments === undefined) {
      segments = hatchSegmentSet(input, cssPerUnit);
      this.hatchSegCache.set(key, segments);
    }
    if (segments === null) {
      this.triangles(this.fillTriCache.get(String(item.id), loops), c);
      return;
    }
    for (const s of segments) this.segment(s.a, s.b, c, 0, 0, width, 0);
  }

  private emitWipeout(item: DisplayEntity, color: string, selected: boolean, options: GpuFrameOptions): void {
    const g = geometrySource(item);
    const boundary = points(g.boundary);
    if (boundary.length < 3) return;
    this.triangles(this.fillTriCache.get(`wipeout:${item.id}`, [boundary]), BACKGROUND_RGB);
    this.fillLayer!.bump_epoch();
    this.frameHasBarrier = true;
    if (g.drawFrame === true) {
      const own = selected ? normalizeColor(item.color) : color;
      this.chain([...boundary, boundary[0]!], this.rgb(own), 0, 0, lineWidthCss(item, false, options) * this.dpr, false);
    }
  }

  /** Text through the glyph atlas; false when its formatting needs the Canvas 2D painter. */
  private emitText(item: DisplayEntity, c: Rgb): boolean {
    const atlas = this.atlas!, text = this.textLayer!;
    const g = { ...item, ...(item.geometry ?? {}) } as Geo;
    const fields = textItemFields(g);
    if (fields.text === '') return true;
    const family = cssFontFamily(String(g.styleName ?? g.style_name ?? ''), String(g.fontFile ?? g.font_file ?? ''));
    const advance = (t: string) => layoutPlainGlyphs(t, family, atlas).advanceEm;
    const measures: TextMeasures = {
      plain: advance,
      run: (run) => advance(run.text) * run.style.heightFactor * run.style.widthFactor,
    };
    const layout = layoutText(fields, measures);
    if (layout.rich) return false;
    const pos = (g.position ?? {}) as Geo;
    const x = num(g.x, num(pos.x)), y = num(g.y, num(pos.y));
    const wf0 = Math.abs(num(g.widthFactor, 1));
    const wf = wf0 > 1e-6 ? wf0 : 1;
    const mirrorX = g.mirrorX === true || num(g.widthFactor, 1) < 0 ? -1 : 1;
    const mirrorY = g.mirrorY === true ? -1 : 1;
    const fx = num(g.firstX, NaN), fy = num(g.firstY, NaN);
    const first = Number.isFinite(fx) && Number.isFinite(fy) ? { x: fx, y: fy } : null;
    const span = layout.lines.length === 1
      ? twoPointFrame(fields.alignmentH, first, { x, y }, fields.height, wf, layout.lines[0]!.width)
      : null;
    const frame = span
      ? { x: span.x, y: span.y, rotation: span.rotation, sx: mirrorX * span.scaleX, sy: mirrorY * span.scaleY }
      : { x, y, rotation: num(g.rotation), sx: mirrorX * wf, sy: mirrorY };
    if (span) layout.lines[0]!.x = layout.lines[0]!.y = 0;
    const cos = Math.cos(frame.rotation), sin = Math.sin(frame.rotation);
    const transform: FrameTransform = (u, v) => {
      const a = u * frame.sx, b = v * frame.sy;
      return { x: frame.x + a * cos - b * sin, y: frame.y + a * sin + b * cos };
    };
    // Glyphs are built by the layout above: the atlas goes up before the quads that sample it.
    this.uploadAtlas();
    for (const line of layout.lines) {
      const { glyphs } = layoutPlainGlyphs(line.text, family, atlas);
      emitPlainGlyphs(glyphs, fields.height, line.x, line.y, transform, atlas, (q, u0, v0, u1, v1, scale) => {
        text.add_glyph_quad(q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], u0, v0, u1, v1, c[0], c[1], c[2], 1, scale);
      });
    }
    return true;
  }
}

