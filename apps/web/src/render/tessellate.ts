// Curves as chains of straight pieces, in drawing units: polyline bulge arcs, elliptical arcs and
// the smooth curve drawn through spline points.

export interface Pt {
  x: number;
  y: number;
}

/** Interior points of the bulge arc from p1 to p2 (the ends excluded). */
export function bulgeArcPoints(p1: Pt, p2: Pt, bulge: number, pieces = 12): Pt[] {
  const dx = p2.x - p1.x;
  const dy = p2.y - p1.y;
  const chord = Math.hypot(dx, dy);
  if (Math.abs(bulge) < 1e-10 || chord < 1e-10) return [];
  const included = 4 * Math.atan(bulge);
  const radius = chord / (2 * Math.sin(Math.abs(included) / 2));
  const dist = ((chord / 2) * (1 - bulge * bulge)) / (2 * bulge);
  // Left normal of the chord direction.
  const nx = -dy / chord;
  const ny = dx / chord;
  const cx = (p1.x + p2.x) / 2 + nx * dist;
  const cy = (p1.y + p2.y) / 2 + ny * dist;
  const start = Math.atan2(p1.y - cy, p1.x - cx);
  let sweep = Math.atan2(p2.y - cy, p2.x - cx) - start;
  if (bulge > 0 && sweep < 0) sweep += 2 * Math.PI;
  if (bulge < 0 && sweep > 0) sweep -= 2 * Math.PI;
  const out: Pt[] = [];
  for (let k = 1; k < pieces; k++) {
    const a = start + (sweep * k) / pieces;
    out.push({ x: cx + radius * Math.cos(a), y: cy + radius * Math.sin(a) });
  }
  return out;
}

/** Points of an elliptical arc, both ends included; equal parameters give the full ellipse. */
export function ellipseArcPoints(
  cx: number, cy: number, mx: number, my: number, ratio: number, startParam: number, endParam: number,
): Pt[] {
  let span = endParam - startParam;
  if (!Number.isFinite(span)) return [];
  while (span <= 1e-9) span += 2 * Math.PI;
  while (span > 2 * Math.PI) span -= 2 * Math.PI;
  const n = Math.max(8, Math.ceil((span / (2 * Math.PI)) * 72));
  const r = Math.min(1, Math.max(1e-6, ratio));
  const out: Pt[] = [];
  for (let k = 0; k <= n; k++) {
    const t = startParam + (span * k) / n;
    const c = Math.cos(t);
    const s = Math.sin(t);
    out.push({ x: cx + mx * c - r * my * s, y: cy + my * c + r * mx * s });
  }
  return out;
}

/** A uniform Catmull-Rom curve through the points. */
export function catmullRomPoints(points: readonly Pt[], closed = false, stepsPerSpan = 16): Pt[] {
  const n = points.length;
  if (n < 3) return points.slice();
  const at = (k: number): Pt => (closed ? points[((k % n) + n) % n]! : points[Math.min(n - 1, Math.max(0, k))]!);
  const spans = closed ? n : n - 1;
  const out: Pt[] = [];
  for (let i = 0; i < spans; i++) {
    const p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    for (let j = 0; j < stepsPerSpan; j++) {
      const t = j / stepsPerSpan;
      const t2 = t * t;
      const t3 = t2 * t;
      const f = (a: number, b: number, c: number, d: number) =>
        0.5 * (2 * b + (c - a) * t + (2 * a - 5 * b + 4 * c - d) * t2 + (3 * b - a - 3 * c + d) * t3);
      out.push({ x: f(p0.x, p1.x, p2.x, p3.x), y: f(p0.y, p1.y, p2.y, p3.y) });
    }
  }
  if (!closed) out.push({ ...points[n - 1]! });
  return out;
}
