// A hatch's loops cut for the view: where the kernel gives a loop's edges (straight runs, circular
// and elliptic arcs), its arcs are cut into pieces whose chord error stays within the curve
// tolerance at the view's scale, instead of the fixed steps of the loop's points. An arc far
// larger than the view is cut finely only where it may cross the given box.
import { arcAngles, MAX_CIRCLE_PIECES, pieceAngle, type Box, type Pt } from './tessellate';

type Geo = Record<string, unknown>;

function pointList(value: unknown): Pt[] {
  if (!Array.isArray(value)) return [];
  const out: Pt[] = [];
  for (const p of value) {
    if (!p || typeof p !== 'object') continue;
    const x = (p as Geo).x, y = (p as Geo).y;
    if (typeof x === 'number' && typeof y === 'number' && Number.isFinite(x) && Number.isFinite(y)) out.push({ x, y });
  }
  return out;
}

function finiteNumbers(value: unknown): number[] | null {
  if (!Array.isArray(value) || !value.every((v) => typeof v === 'number' && Number.isFinite(v))) return null;
  return value as number[];
}

/**
 * The points of the arc c + m·cos(a) + n·sin(a), n the major axis m turned a quarter and scaled
 * by the ratio, from `start` through `sweep`, both ends included. `viewBound` tells that the
 * pieces depend on `box`.
 */
export function arcEdgePoints(
  arc: readonly number[], cssPerUnit: number, box: Box | null,
): { points: Pt[]; viewBound: boolean } {
  const [cx, cy, mx, my, ratio, start, sweep] = arc as [number, number, number, number, number, number, number];
  const nx = -my * ratio, ny = mx * ratio;
  const at = (a: number): Pt => ({ x: cx + mx * Math.cos(a) + nx * Math.sin(a), y: cy + my * Math.cos(a) + ny * Math.sin(a) });
  // The ellipse is the circle of its longer half-axis squeezed along the other axis, which moves
  // no point of an arc farther from its chord: a step in the parameter that keeps that circle
  // within the tolerance keeps the ellipse within it too. A reference's stretch gives a ratio of
  // at most 1, but a file may give more.
  const radiusCss = Math.hypot(mx, my) * Math.max(1, Math.abs(ratio)) * cssPerUnit;
  const lo = Math.min(start, start + sweep), hi = Math.max(start, start + sweep);
  const fine = pieceAngle(radiusCss);
  const cap = Math.max(1, Math.ceil((MAX_CIRCLE_PIECES * (hi - lo)) / (2 * Math.PI)));
  const whole = Number.isFinite(fine) && fine > 0 ? Math.ceil((hi - lo) / fine - 1e-9) : Infinity;
  const det = mx * ny - nx * my;
  let angles: number[] = [];
  let viewBound = false;
  if (whole > Math.max(cap, 512) && box && Math.abs(det) > 0 && Number.isFinite(radiusCss)) {
    // The box in the arc's own frame, where the arc lies on the unit circle.
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (const [px, py] of [[box.x0, box.y0], [box.x1, box.y0], [box.x0, box.y1], [box.x1, box.y1]] as const) {
      const dx = px - cx, dy = py - cy;
      const u = (dx * ny - nx * dy) / det, v = (mx * dy - dx * my) / det;
      x0 = Math.min(x0, u); x1 = Math.max(x1, u); y0 = Math.min(y0, v); y1 = Math.max(y1, v);
    }
    const cut = arcAngles(0, 0, 1, lo, hi, radiusCss, { x0, y0, x1, y1 }, 2);
    angles = cut.angles;
    viewBound = cut.inView;
  } else {
    const n = Math.max(2, Math.min(whole, Math.max(cap, 512)));
    for (let k = 0; k <= n; k++) angles.push(lo + ((hi - lo) * k) / n);
  }
  if (sweep < 0) angles.reverse();
  return { points: angles.map(at), viewBound };
}

/**
 * The hatch's loops for a view of `cssPerUnit` CSS pixels per unit: each loop the kernel gives
 * edges for is cut from them, the others are their points. `box` (drawing units) bounds where arcs
 * too large to cut whole are cut finely; `viewBound` tells that the loops depend on it.
 */
export function hatchLoopsAt(g: Geo, cssPerUnit: number, box: Box | null): { loops: Pt[][]; viewBound: boolean } {
  const boundaries = Array.isArray(g.boundaries) ? g.boundaries.map(pointList) : [];
  const edges = Array.isArray(g.boundaryEdges) ? g.boundaryEdges : [];
  let viewBound = false;
  const loops = boundaries.map((points, i) => {
    const loopEdges = edges[i];
    if (!Array.isArray(loopEdges) || loopEdges.length === 0 || !(cssPerUnit > 0)) return points;
    const out: Pt[] = [];
    const push = (p: Pt) => {
      const last = out[out.length - 1];
      if (!last || Math.abs(last.x - p.x) > 1e-12 || Math.abs(last.y - p.y) > 1e-12) out.push(p);
    };
    for (const edge of loopEdges as Geo[]) {
      const arc = finiteNumbers(edge?.a);
      if (arc && arc.length === 7) {
        const cut = arcEdgePoints(arc, cssPerUnit, box);
        viewBound ||= cut.viewBound;
        cut.points.forEach(push);
        continue;
      }
      const flat = finiteNumbers(edge?.p);
      if (!flat) return points;
      for (let k = 0; k + 1 < flat.length; k += 2) push({ x: flat[k]!, y: flat[k + 1]! });
    }
    // The loop closes on its own: its last point repeats none.
    const first = out[0], last = out[out.length - 1];
    if (out.length > 1 && first && last && Math.abs(first.x - last.x) <= 1e-12 && Math.abs(first.y - last.y) <= 1e-12) out.pop();
    return out.length >= 2 ? out : points;
  });
  return { loops: loops.filter((l) => l.length >= 2), viewBound };
}

/**
 * The inner points of the bulge arc from a to b when it is too large on screen to cut whole within
 * the tolerance: cut finely where it may cross `box` and coarsely elsewhere. Null for an arc that
 * is cut whole.
 */
export function bulgeArcInView(a: Pt, b: Pt, bulge: number, cssPerUnit: number, box: Box): Pt[] | null {
  if (!bulgeArcTooLarge(a, b, bulge, cssPerUnit)) return null;
  const dx = b.x - a.x, dy = b.y - a.y;
  const chord = Math.hypot(dx, dy);
  const sweep = 4 * Math.atan(bulge);
  const radius = Math.abs(chord / (2 * Math.sin(sweep / 2)));
  const offset = (chord * (1 - bulge * bulge)) / (4 * bulge);
  const cx = (a.x + b.x) / 2 - (dy / chord) * offset, cy = (a.y + b.y) / 2 + (dx / chord) * offset;
  const start = Math.atan2(a.y - cy, a.x - cx);
  const { points } = arcEdgePoints([cx, cy, radius, 0, 1, start, sweep], cssPerUnit, box);
  return points.slice(1, -1);
}

/** Whether the bulge arc from a to b takes more pieces at `cssPerUnit` than an arc cut whole may. */
export function bulgeArcTooLarge(a: Pt, b: Pt, bulge: number, cssPerUnit: number): boolean {
  const chord = Math.hypot(b.x - a.x, b.y - a.y);
  if (!(Math.abs(bulge) >= 1e-10) || !(chord > 1e-12)) return false;
  const sweep = Math.abs(4 * Math.atan(bulge));
  const radius = Math.abs(chord / (2 * Math.sin(sweep / 2)));
  const fine = pieceAngle(radius * cssPerUnit);
  return sweep / fine > Math.max(512, (MAX_CIRCLE_PIECES * sweep) / (2 * Math.PI));
}
