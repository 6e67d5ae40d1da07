// Gradient fills of hatches on Canvas 2D: the kind (linear, cylinder, curved, spherical,
// hemispherical, each also inverted), its angle, centred or shifted placement and one or two colours
// become a canvas gradient over the hatch's box in CSS pixels.
import type { Pt } from './tessellate';

export interface GradientFill {
  name: string;
  color1: string;
  color2: string;
  oneColor: boolean;
  tint: number;
  angleDeg: number;
  shift: number;
}

/** Where the colours go: a line from `from` to `to`, or circles around `from` out to `radius`. */
export interface GradientPlan {
  radial: boolean;
  from: Pt;
  to: Pt;
  radius: number;
  /** Offsets in [0, 1] and colours "#rrggbb", in increasing offset. */
  stops: [number, string][];
}

function text(value: unknown, fallback: string): string {
  return typeof value === 'string' && value !== '' ? value : fallback;
}

function number(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

/** The gradient of a hatch's geometry, or null when it has none. */
export function gradientFillOf(value: unknown): GradientFill | null {
  if (!value || typeof value !== 'object') return null;
  const g = value as Record<string, unknown>;
  return {
    name: text(g.name, 'LINEAR').toUpperCase(),
    color1: text(g.color1, '#0000ff'),
    color2: text(g.color2, '#ffff00'),
    oneColor: g.oneColor === true,
    tint: number(g.tint, 0),
    angleDeg: number(g.angleDeg, 0),
    shift: number(g.shift, 0),
  };
}

function rgbOf(hex: string): [number, number, number] {
  const m = /^#?([0-9a-f]{6})$/i.exec(hex.trim());
  const v = m ? parseInt(m[1]!, 16) : 0xffffff;
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

function hexOf(c: readonly number[]): string {
  return `#${c.map((v) => Math.round(Math.min(255, Math.max(0, v))).toString(16).padStart(2, '0')).join('')}`;
}

/** The colour t of the way from a to b. */
export function mixColor(a: string, b: string, t: number): string {
  const ca = rgbOf(a), cb = rgbOf(b);
  return hexOf(ca.map((v, i) => v + (cb[i]! - v) * t));
}

/**
 * The second colour of a one-colour gradient: the colour darkened towards black for a tint below
 * one half and lightened towards white above it.
 */
export function tintedColor(color: string, tint: number): string {
  const t = Math.min(1, Math.max(0, tint));
  return t < 0.5 ? mixColor('#000000', color, t * 2) : mixColor(color, '#ffffff', (t - 0.5) * 2);
}

/** The plan of a gradient over a box of CSS pixels (y down); the drawing's angles run counter-clockwise. */
export function gradientPlan(fill: GradientFill, box: { minX: number; minY: number; maxX: number; maxY: number }): GradientPlan {
  let kind = fill.name;
  let c1 = fill.color1;
  let c2 = fill.oneColor ? tintedColor(fill.color1, fill.tint) : fill.color2;
  if (kind.startsWith('INV')) {
    kind = kind.slice(3);
    [c1, c2] = [c2, c1];
  }
  const w = box.maxX - box.minX, h = box.maxY - box.minY;
  const a = (fill.angleDeg * Math.PI) / 180;
  const d = { x: Math.cos(a), y: -Math.sin(a) };
  // Linear kinds run from one side of the box to the other; round ones reach its corners.
  const across = Math.max((Math.abs(d.x) * w + Math.abs(d.y) * h) / 2, 1e-6);
  const half = Math.max(Math.hypot(w, h) / 2, 1e-6);
  // A shifted gradient has its centre moved up and to the left, as the fill dialog shows it.
  const s = fill.shift > 0 ? Math.min(fill.shift, 1) : 0;
  const centre = { x: (box.minX + box.maxX) / 2 - (s * w) / 4, y: (box.minY + box.maxY) / 2 - (s * h) / 4 };
  const along = (t: number): Pt => ({ x: centre.x + d.x * t, y: centre.y + d.y * t });
  switch (kind) {
    case 'CYLINDER':
      return { radial: false, from: along(-across), to: along(across), radius: 0, stops: [[0, c1], [0.5, c2], [1, c1]] };
    case 'CURVED': {
      // Brightest along one side, falling off ever faster towards the other.
      const stops: [number, string][] = [];
      for (let k = 0; k <= 8; k++) stops.push([k / 8, mixColor(c2, c1, (k / 8) ** 2)]);
      return { radial: false, from: along(-across), to: along(across), radius: 0, stops };
    }
    case 'SPHERICAL':
      return { radial: true, from: centre, to: centre, radius: half, stops: [[0, c2], [1, c1]] };
    case 'HEMISPHERICAL': {
      // The light source sits on the box's lower edge, turned with the angle.
      const down = { x: -d.y, y: d.x };
      const from = { x: centre.x + (down.x * h) / 2, y: centre.y + (down.y * h) / 2 };
      return { radial: true, from, to: from, radius: 2 * half, stops: [[0, c2], [1, c1]] };
    }
    default:
      return { radial: false, from: along(-across), to: along(across), radius: 0, stops: [[0, c1], [1, c2]] };
  }
}

/** A canvas gradient for a plan. */
export function canvasGradient(ctx: CanvasRenderingContext2D, plan: GradientPlan): CanvasGradient {
  const gradient = plan.radial
    ? ctx.createRadialGradient(plan.from.x, plan.from.y, 0, plan.from.x, plan.from.y, plan.radius)
    : ctx.createLinearGradient(plan.from.x, plan.from.y, plan.to.x, plan.to.y);
  for (const [offset, color] of plan.stops) gradient.addColorStop(offset, color);
  return gradient;
}
