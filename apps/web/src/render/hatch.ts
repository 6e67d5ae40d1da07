// Hatch pattern lines in drawing units: the lines of the pattern definitions the kernel gives with
// each hatch (its own pattern table is the only one), across the loops' box, each cut exactly to
// the even-odd inside of all loops (so islands stay empty), thinned to a minimum spacing on screen
// and bounded in count.
import type { Pt } from './tessellate';

export interface PatternDef {
  angleDeg: number;
  baseX: number;
  baseY: number;
  offsetX: number;
  offsetY: number;
  dashes: number[];
}

export interface Segment {
  a: Pt;
  b: Pt;
}

/** At most this many segments are produced for one hatch; past it the set is cut short. */
export const MAX_HATCH_SEGMENTS = 20000;
/** At most this many dash periods are walked along one line. */
const MAX_PERIODS_PER_LINE = 20000;

/** Even-odd inside test of one loop. */
export function pointInLoop(p: Pt, loop: readonly Pt[]): boolean {
  let inside = false;
  for (let i = 0, j = loop.length - 1; i < loop.length; j = i++) {
    const a = loop[i]!, b = loop[j]!;
    if ((a.y > p.y) !== (b.y > p.y) && p.x < a.x + ((b.x - a.x) * (p.y - a.y)) / (b.y - a.y + 1e-12)) inside = !inside;
  }
  return inside;
}

interface Box {
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
}

function boxOf(loops: readonly (readonly Pt[])[]): Box | null {
  let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
  for (const loop of loops) {
    for (const p of loop) {
      minX = Math.min(minX, p.x); maxX = Math.max(maxX, p.x);
      minY = Math.min(minY, p.y); maxY = Math.max(maxY, p.y);
    }
  }
  return Number.isFinite(minX) && Number.isFinite(maxY) ? { minX, minY, maxX, maxY } : null;
}

/**
 * The parameters where the line origin + t·dir crosses the loops, sorted: consecutive pairs are the
 * inside pieces by the even-odd rule. An edge counts when exactly one end lies strictly left of the
 * line, so a line through a vertex is counted once and the count stays even.
 */
export function lineCrossings(loops: readonly (readonly Pt[])[], origin: Pt, dir: Pt): number[] {
  const nx = -dir.y, ny = dir.x;
  const ts: number[] = [];
  for (const loop of loops) {
    const n = loop.length;
    if (n < 3) continue;
    for (let i = 0, j = n - 1; i < n; j = i++) {
      const a = loop[j]!, b = loop[i]!;
      const da = nx * (a.x - origin.x) + ny * (a.y - origin.y);
      const db = nx * (b.x - origin.x) + ny * (b.y - origin.y);
      if ((da > 0) === (db > 0)) continue;
      const s = da / (da - db);
      const x = a.x + (b.x - a.x) * s, y = a.y + (b.y - a.y) * s;
      ts.push(dir.x * (x - origin.x) + dir.y * (y - origin.y));
    }
  }
  return ts.sort((p, q) => p - q);
}

/** Appends the inside parts of the piece [t0, t1] of the line origin + t·dir. */
export function clipLine(loops: readonly (readonly Pt[])[], origin: Pt, dir: Pt, t0: number, t1: number, out: Segment[]): void {
  if (!(t1 - t0 > 1e-12)) return;
  const ts = lineCrossings(loops, origin, dir);
  const at = (t: number): Pt => ({ x: origin.x + dir.x * t, y: origin.y + dir.y * t });
  for (let k = 0; k + 1 < ts.length; k += 2) {
    const a = Math.max(ts[k]!, t0), b = Math.min(ts[k + 1]!, t1);
    if (b > a) out.push({ a: at(a), b: at(b) });
  }
}

/**
 * Pattern definitions as a file stores them (already scaled and turned), each line through
 * base + k·offset at its angle, cut to the loops and broken into dashes. When the lines would lie
 * closer than minSpacing only every s-th is drawn, and dash periods shorter than it are lengthened.
 */
export function patternHatchLines(loops: readonly (readonly Pt[])[], defs: readonly PatternDef[], minSpacing = 0): Segment[] {
  const box = boxOf(loops);
  const out: Segment[] = [];
  if (!box) return out;
  const c = { x: (box.minX + box.maxX) / 2, y: (box.minY + box.maxY) / 2 };
  const w = box.maxX - box.minX, h = box.maxY - box.minY;
  const diag = Math.hypot(w, h);
  for (const def of defs) {
    const a = (def.angleDeg * Math.PI) / 180;
    const d = { x: Math.cos(a), y: Math.sin(a) };
    const g = d.x * def.offsetY - d.y * def.offsetX;
    if (!(Math.abs(g) >= 1e-12)) continue;
    let stride = 1, f = Math.abs(g);
    if (minSpacing > 0 && f < minSpacing) {
      stride = Math.ceil(minSpacing / f);
      f *= stride;
    }
    const k0 = (d.x * (c.y - def.baseY) - d.y * (c.x - def.baseX)) / g;
    const half = (Math.abs(d.y) * w + Math.abs(d.x) * h) / 2;
    const m = Math.ceil(half / f) + 1;
    const kFirst = Math.floor((k0 - m * stride) / stride) * stride;
    const kLast = Math.ceil((k0 + m * stride) / stride) * stride;
    const dashes = def.dashes.filter((v) => Number.isFinite(v));
    let period = dashes.reduce((s, v) => s + Math.abs(v), 0);
    let repeat = 1;
    if (period > 1e-12 && minSpacing > 0 && period < minSpacing) {
      repeat = Math.ceil(minSpacing / period);
      period *= repeat;
    }
    for (let k = kFirst; k <= kLast; k += stride) {
      const p = { x: def.baseX + k * def.offsetX, y: def.baseY + k * def.offsetY };
      const tc = (c.x - p.x) * d.x + (c.y - p.y) * d.y;
      if (period <= 1e-12) {
        clipLine(loops, p, d, tc - diag, tc + diag, out);
      } else {
        // Inside pieces first, then the dashes that fall within them; the dash phase starts at
        // the line's own origin.
        const inside: Segment[] = [];
        clipLine(loops, p, d, tc - diag, tc + diag, inside);
        for (const piece of inside) {
          const t0 = (piece.a.x - p.x) * d.x + (piece.a.y - p.y) * d.y;
          const t1 = (piece.b.x - p.x) * d.x + (piece.b.y - p.y) * d.y;
          let start = Math.floor(t0 / period) * period;
          for (let walked = 0; start < t1 && walked < MAX_PERIODS_PER_LINE; walked++) {
            for (const e of dashes) {
              const len = Math.abs(e) * repeat;
              if (e > 0) {
                const s0 = Math.max(start, t0), s1 = Math.min(start + len, t1);
                if (s1 > s0) out.push({ a: { x: p.x + d.x * s0, y: p.y + d.y * s0 }, b: { x: p.x + d.x * s1, y: p.y + d.y * s1 } });
              } else if (e === 0 && start >= t0 && start <= t1) {
                const s1 = Math.min(start + Math.max(0.02 * f, 1e-6), t1);
                out.push({ a: { x: p.x + d.x * start, y: p.y + d.y * start }, b: { x: p.x + d.x * s1, y: p.y + d.y * s1 } });
              }
              start += len;
              if (start >= t1) break;
            }
          }
        }
      }
      if (out.length > MAX_HATCH_SEGMENTS) return out;
    }
  }
  return out;
}

function numberOr(value: unknown, fallback: number): number {
  const n = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(n) ? n : fallback;
}

/** Pattern definitions read from a display item's `patternDefs`; absent numbers count as 0. */
export function parsePatternDefs(value: unknown): PatternDef[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter((v): v is Record<string, unknown> => !!v && typeof v === 'object')
    .map((v) => ({
      angleDeg: numberOr(v.angleDeg, 0),
      baseX: numberOr(v.baseX, 0),
      baseY: numberOr(v.baseY, 0),
      offsetX: numberOr(v.offsetX, 0),
      offsetY: numberOr(v.offsetY, 0),
      dashes: Array.isArray(v.dashes) ? v.dashes.map((x) => numberOr(x, 0)) : [],
    }));
}

export interface HatchInput {
  id: string;
  pattern: string;
  patternScale: number;
  patternAngleDeg: number;
  defs: PatternDef[];
  loops: Pt[][];
}

/**
 * The segment set a renderer draws for a hatch at a view scale (device pixels per unit over the
 * device pixel ratio, i.e. CSS pixels per unit): null for a solid fill. Lines never lie closer
 * than 4 CSS pixels on screen.
 */
export function hatchSegmentSet(h: HatchInput, cssPerUnit: number): Segment[] | null {
  const minSpacing = 4 / Math.max(cssPerUnit, 1e-9);
  if (h.defs.length) return patternHatchLines(h.loops, h.defs, minSpacing);
  // The kernel sends the lines of every pattern but a solid fill.
  const name = h.pattern.toUpperCase();
  return name === '' || name === 'SOLID' ? null : [];
}

/** The cache key of a hatch's segment set: changes with the pattern and with the zoom by 2^(1/4). */
export function hatchCacheKey(h: HatchInput, cssPerUnit: number): string {
  const bucket = Math.round(4 * Math.log2(Math.max(cssPerUnit, 1e-6)));
  return [h.id, h.pattern, h.patternScale, h.patternAngleDeg, h.defs.length, bucket].join('|');
}
