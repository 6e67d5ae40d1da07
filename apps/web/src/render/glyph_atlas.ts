// The GPU path's glyph atlas: each glyph rasterised once with the platform's text drawing, turned
// into a signed distance field (64 atlas pixels to a capital height) and shelf-packed into one
// single-channel image that grows from 1024 to 4096 rows; and the quads of laid-out glyphs.
import { withCjkFallback } from './text';
import { fontRatio } from './text';

export const ATLAS_WIDTH = 1024;
export const ATLAS_MAX_HEIGHT = 4096;
/** Atlas pixels per text height (capital height). */
export const EM_PX = 64;
const MARGIN = 10;
const SPREAD = 8;
const INF = 1e20;

export interface GlyphMetrics {
  px: number;
  py: number;
  advanceEm: number;
  leftEm: number;
  rightEm: number;
  topEm: number;
  bottomEm: number;
  cellW: number;
  cellH: number;
  penX: number;
  penY: number;
}

export interface PlainGlyph {
  m: GlyphMetrics;
  /** Pen offset in text heights. */
  penX: number;
}

/** The measuring and rastering surfaces of an atlas; a stand-in may be given in tests. */
export interface GlyphRaster {
  measure(ch: string, font: string): { advance: number; left: number; right: number; ascent: number; descent: number };
  /** Alpha of the character drawn in a w x h cell with its pen at (penX, penY), row by row. */
  raster(ch: string, font: string, w: number, h: number, penX: number, penY: number): Uint8ClampedArray | Uint8Array;
}

function canvasRaster(): GlyphRaster {
  const measureCtx = document.createElement('canvas');
  measureCtx.width = measureCtx.height = 8;
  const m = measureCtx.getContext('2d')!;
  const surface = document.createElement('canvas');
  const r = surface.getContext('2d', { willReadFrequently: true })!;
  return {
    measure(ch, font) {
      m.font = font;
      const t = m.measureText(ch);
      const size = parseFloat(font);
      const num = (v: number | undefined, fallback: number) => (Number.isFinite(v) ? (v as number) : fallback);
      return {
        advance: t.width,
        left: Math.max(0, num(t.actualBoundingBoxLeft, 0)),
        right: num(t.actualBoundingBoxRight, t.width),
        ascent: num(t.actualBoundingBoxAscent, 0.7 * size),
        descent: num(t.actualBoundingBoxDescent, 0.2 * size),
      };
    },
    raster(ch, font, w, h, penX, penY) {
      if (surface.width !== w) surface.width = w;
      if (surface.height !== h) surface.height = h;
      r.clearRect(0, 0, w, h);
      r.font = font;
      r.fillStyle = '#ffffff';
      r.textAlign = 'left';
      r.textBaseline = 'alphabetic';
      r.fillText(ch, penX, penY);
      const rgba = r.getImageData(0, 0, w, h).data;
      const alpha = new Uint8Array(w * h);
      for (let i = 0; i < alpha.length; i++) alpha[i] = rgba[4 * i + 3]!;
      return alpha;
    },
  };
}

/**
 * One-dimensional squared Euclidean distance transform (lower envelope of parabolas) of `f` over
 * `n` samples into `d`; `v` and `z` are scratch buffers of at least n and n + 1.
 */
function edt1d(f: Float64Array, n: number, d: Float64Array, v: Int32Array, z: Float64Array): void {
  let k = 0;
  v[0] = 0;
  z[0] = -INF;
  z[1] = INF;
  for (let q = 1; q < n; q++) {
    let s = (f[q]! + q * q - (f[v[k]!]! + v[k]! * v[k]!)) / (2 * q - 2 * v[k]!);
    while (s <= z[k]!) {
      k--;
      s = (f[q]! + q * q - (f[v[k]!]! + v[k]! * v[k]!)) / (2 * q - 2 * v[k]!);
    }
    k++;
    v[k] = q;
    z[k] = s;
    z[k + 1] = INF;
  }
  k = 0;
  for (let q = 0; q < n; q++) {
    while (z[k + 1]! < q) k++;
    d[q] = (q - v[k]!) * (q - v[k]!) + f[v[k]!]!;
  }
}

/** Squared distance from each cell pixel to the nearest pixel where `seed` is true, in place. */
function edt2d(grid: Float64Array, w: number, h: number): void {
  const n = Math.max(w, h);
  const f = new Float64Array(n), d = new Float64Array(n), z = new Float64Array(n + 1);
  const v = new Int32Array(n);
  for (let x = 0; x < w; x++) {
    for (let y = 0; y < h; y++) f[y] = grid[y * w + x]!;
    edt1d(f, h, d, v, z);
    for (let y = 0; y < h; y++) grid[y * w + x] = d[y]!;
  }
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) f[x] = grid[y * w + x]!;
    edt1d(f, w, d, v, z);
    for (let x = 0; x < w; x++) grid[y * w + x] = d[x]!;
  }
}

/** Distance values (128 at the outline, larger inside) of an alpha mask. */
export function distanceField(alpha: ArrayLike<number>, w: number, h: number): Uint8Array {
  const toInside = new Float64Array(w * h), toOutside = new Float64Array(w * h);
  for (let i = 0; i < w * h; i++) {
    const inside = alpha[i]! > 127;
    toInside[i] = inside ? 0 : INF;
    toOutside[i] = inside ? INF : 0;
  }
  edt2d(toInside, w, h);
  edt2d(toOutside, w, h);
  const out = new Uint8Array(w * h);
  for (let i = 0; i < w * h; i++) {
    const inside = alpha[i]! > 127;
    const value = 0.5 + (inside ? Math.sqrt(toOutside[i]!) : -Math.sqrt(toInside[i]!)) / (2 * SPREAD);
    out[i] = Math.max(0, Math.min(255, Math.round(255 * value)));
  }
  return out;
}

export class GlyphAtlas {
  width = ATLAS_WIDTH;
  height = 1024;
  data = new Uint8Array(ATLAS_WIDTH * 1024);
  readonly metrics = new Map<string, GlyphMetrics>();
  cursorX = 0;
  cursorY = 0;
  shelfH = 0;
  dirty = false;
  private readonly rasterSurface: GlyphRaster | null;
  private readonly ratio: (font: string) => number;

  constructor(raster?: GlyphRaster, ratio?: (font: string) => number) {
    this.rasterSurface = raster ?? null;
    this.ratio = ratio ?? fontRatio;
  }

  private surface(): GlyphRaster {
    return this.rasterSurface ?? (this.lazyRaster ??= canvasRaster());
  }

  private lazyRaster: GlyphRaster | null = null;

  get glyphCount(): number {
    return this.metrics.size;
  }

  getGlyph(ch: string, font: string): GlyphMetrics | null {
    const key = `${font}|${ch}`;
    const hit = this.metrics.get(key);
    if (hit) return hit;
    const built = this.buildGlyph(ch, font);
    if (!built) return null;
    this.metrics.set(key, built);
    this.dirty = true;
    return built;
  }

  ensureGlyphs(chars: string, font: string): number {
    let built = 0;
    for (const ch of chars) {
      if (this.metrics.has(`${font}|${ch}`)) continue;
      if (this.getGlyph(ch, font)) built++;
    }
    return built;
  }

  invalidateMetrics(): boolean {
    if (this.metrics.size === 0) return false;
    this.metrics.clear();
    return true;
  }

  uv(m: GlyphMetrics): { u0: number; u1: number; v0: number; v1: number } {
    return {
      u0: m.px / this.width,
      u1: (m.px + m.cellW) / this.width,
      v0: 1 - (m.py + m.cellH) / this.height,
      v1: 1 - m.py / this.height,
    };
  }

  /** Room for a w x h cell, growing the atlas when needed; null when it is full. */
  private place(w: number, h: number): { x: number; y: number } | null {
    if (this.cursorX + w > this.width) {
      this.cursorX = 0;
      this.cursorY += this.shelfH;
      this.shelfH = 0;
    }
    if (this.cursorY + h > this.height) {
      const next = Math.min(ATLAS_MAX_HEIGHT, 2 * this.height);
      if (this.cursorY + h > next) return null;
      const grown = new Uint8Array(this.width * next);
      grown.set(this.data);
      this.data = grown;
      this.height = next;
    }
    const at = { x: this.cursorX, y: this.cursorY };
    this.cursorX += w;
    this.shelfH = Math.max(this.shelfH, h);
    return at;
  }

  private buildGlyph(ch: string, font: string): GlyphMetrics | null {
    const size = EM_PX / this.ratio(font);
    const css = `${size}px ${withCjkFallback(font)}`;
    const s = this.surface();
    const m = s.measure(ch, css);
    const L = m.left, R = m.right, A = m.ascent, D = m.descent;
    const w = Math.ceil(L + R + 2 * SPREAD + 4), h = Math.ceil(A + D + 2 * SPREAD + 4);
    if (!(w > 0 && h > 0) || w > this.width) return null;
    const at = this.place(w, h);
    if (!at) return null;
    const penX = MARGIN + L, penY = MARGIN + A;
    const field = distanceField(s.raster(ch, css, w, h, penX, penY), w, h);
    for (let y = 0; y < h; y++) this.data.set(field.subarray(y * w, (y + 1) * w), (at.y + y) * this.width + at.x);
    return {
      px: at.x, py: at.y, advanceEm: m.advance / EM_PX, leftEm: -L / EM_PX, rightEm: R / EM_PX,
      topEm: A / EM_PX, bottomEm: -D / EM_PX, cellW: w, cellH: h, penX, penY,
    };
  }
}

/** One glyph per character with the pen at the running sum of advances; missing glyphs take no room. */
export function layoutPlainGlyphs(text: string, font: string, atlas: GlyphAtlas): { glyphs: PlainGlyph[]; advanceEm: number } {
  const glyphs: PlainGlyph[] = [];
  let pen = 0;
  for (const ch of text) {
    const m = atlas.getGlyph(ch, font);
    if (!m) continue;
    glyphs.push({ m, penX: pen });
    pen += m.advanceEm;
  }
  return { glyphs, advanceEm: pen };
}

/** Maps a point of the text frame (drawing units) to drawing coordinates. */
export type FrameTransform = (u: number, v: number) => { x: number; y: number };

/** Receives one quad: its four corners (lower left, lower right, upper right, upper left), uv and scale. */
export type QuadSink = (
  corners: [number, number, number, number, number, number, number, number],
  u0: number, v0: number, u1: number, v1: number, distanceScale: number,
) => void;

/**
 * The quads of laid-out glyphs: pen at ((penX + xOffset)·s, baseline·s) in the text frame, the
 * cell around it, all four corners through the frame transform so rotated text turns.
 */
export function emitPlainGlyphs(
  glyphs: readonly PlainGlyph[], textHeight: number, xOffset: number, baseline: number,
  transform: FrameTransform, atlas: GlyphAtlas, sink: QuadSink,
): void {
  const s = textHeight;
  for (const g of glyphs) {
    const x = (g.penX + xOffset) * s, y = baseline * s;
    const left = x - (g.m.penX / EM_PX) * s, right = x + ((g.m.cellW - g.m.penX) / EM_PX) * s;
    const bottom = y - ((g.m.cellH - g.m.penY) / EM_PX) * s, top = y + (g.m.penY / EM_PX) * s;
    const a = transform(left, bottom), b = transform(right, bottom), c = transform(right, top), d = transform(left, top);
    const uv = atlas.uv(g.m);
    sink([a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y], uv.u0, uv.v0, uv.u1, uv.v1, s / EM_PX);
  }
}
