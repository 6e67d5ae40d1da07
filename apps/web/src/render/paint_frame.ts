// What painting needs of a frame and the conversions of drawing units to CSS pixels in it, shared
// by the item painters (paint.ts) and the text painter (text.ts).
import type { LineweightContext } from './colors';
import type { Pt } from './tessellate';

/** What painting needs of the frame: surface, view snapshot and the frame's settings. */
export interface PaintFrame extends LineweightContext {
  ctx: CanvasRenderingContext2D;
  scale: number;
  offX: number;
  offY: number;
  dpr: number;
  /** CSS size of the surface. */
  width: number;
  height: number;
  selected: ReadonlySet<string>;
  ltScale: number;
  joinMiter: boolean;
  /**
   * Consecutive strokes of the same style share one path, stroked once: a drawing of many lines
   * costs a few stroke calls instead of one per line.
   */
  batchOpen?: boolean;
  batchKey?: string;
  /** Painting a plot: frames and markers that only help on screen are drawn as the sheet shows them. */
  plot?: boolean;
  /** Hatch segment sets by item, pattern and zoom bucket; emptied by the renderer on a new drawing version. */
  hatchCache?: Map<string, unknown>;
}

export function num(value: unknown, fallback = 0): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : fallback;
}

export function toCss(f: PaintFrame, x: number, y: number): Pt {
  return { x: (x * f.scale + f.offX) / f.dpr, y: (f.offY - y * f.scale) / f.dpr };
}

export function lenCss(f: PaintFrame, length: number): number {
  return (length * f.scale) / f.dpr;
}

/** Text height in CSS pixels, never below half a pixel (2.5 units when the height is unusable). */
export function textPx(f: PaintFrame, height: unknown): number {
  const h = num(height, NaN);
  return Math.max(0.5, lenCss(f, Number.isFinite(h) && h > 0 ? h : 2.5));
}
