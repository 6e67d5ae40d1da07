// Curves as chains of straight pieces, in drawing units: polyline bulge arcs and wide segments,
// elliptical arcs, B-spline and NURBS curves and the cubic spline through fit points.

export interface Pt {
  x: number;
  y: number;
}

/** The centre of the bulge arc from p1 to p2 and its turn (1 left, -1 right), or null when straight. */
function bulgeCentre(p1: Pt, p2: Pt, bulge: number): (Pt & { turn: number }) | null {
  const dx = p2.x - p1.x, dy = p2.y - p1.y;
  const chord = Math.hypot(dx, dy);
  if (Math.abs(bulge) < 1e-10 || chord < 1e-10) return null;
  const dist = ((chord / 2) * (1 - bulge * bulge)) / (2 * bulge);
  return {
    x: (p1.x + p2.x) / 2 - (dy / chord) * dist,
    y: (p1.y + p2.y) / 2 + (dx / chord) * dist,
    turn: bulge > 0 ? 1 : -1,
  };
}

/** Interior points of the bulge arc from p1 to p2 (the ends excluded). */
export function bulgeArcPoints(p1: Pt, p2: Pt, bulge: number, pieces = 12): Pt[] {
  const centre = bulgeCentre(p1, p2, bulge);
  if (!centre) return [];
  const chord = Math.hypot(p2.x - p1.x, p2.y - p1.y);
  const radius = chord / (2 * Math.sin(Math.abs(4 * Math.atan(bulge)) / 2));
  const cx = centre.x, cy = centre.y;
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

/**
 * The normal of a tilted circle's plane from its item's `normal` key, or null for a circle in the
 * drawing plane (no key, or a normal along +Z).
 */
export function circleNormal(g: Record<string, unknown>): [number, number, number] | null {
  const v = g.normal;
  if (!Array.isArray(v) || v.length < 3 || !v.every((x) => typeof x === 'number' && Number.isFinite(x))) return null;
  const [x, y, z] = v as number[];
  return x === 0 && y === 0 && z! > 0 ? null : [x!, y!, z!];
}

/**
 * A circle as seen from above, both ends included: in the drawing plane a circle; standing in a
 * plane of its own (normal n) an ellipse whose major axis, of the radius's length, lies along the
 * line where the two planes meet and whose minor axis is shortened by |n.z| (a segment when the
 * circle stands edge-on).
 */
export function circleOutlinePoints(
  cx: number, cy: number, r: number, normal: readonly number[] | null, pieces: number,
): Pt[] {
  let mx = r, my = 0, ratio = 1;
  if (normal) {
    const len = Math.hypot(normal[0]!, normal[1]!, normal[2]!);
    const h = Math.hypot(normal[0]!, normal[1]!);
    if (len > 0 && h > 1e-12 * len) {
      mx = (r * normal[1]!) / h;
      my = (-r * normal[0]!) / h;
      ratio = Math.abs(normal[2]!) / len;
    }
  }
  const out: Pt[] = [];
  for (let k = 0; k <= pieces; k++) {
    const a = (2 * Math.PI * k) / pieces;
    const c = Math.cos(a), s = Math.sin(a);
    out.push({ x: cx + mx * c - ratio * my * s, y: cy + my * c + ratio * mx * s });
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

/**
 * A closed spline on an unclamped knot vector whose control points do not already repeat holds
 * one period of a periodic curve: its first `degree` control points (and weights) repeated at the
 * end and its knot spacing repeated with the period, so that the valid range runs round the whole
 * curve. Null when the spline is drawn as it stands.
 */
export function wrapPeriodicSpline(
  control: readonly Pt[], degree: number, knots: readonly number[], weights: readonly number[],
): { control: Pt[]; knots: number[]; weights: number[] } | null {
  const n = control.length;
  if (n < 2) return null;
  const p = Math.max(1, Math.min(Math.floor(degree) || 3, n - 1));
  if (knots.length < n + 1 || !knots.every(Number.isFinite)) return null;
  for (let i = 1; i < knots.length; i++) if (knots[i]! < knots[i - 1]!) return null;
  if (knots[p] === knots[0]) return null;
  let repeats = true;
  for (let i = 0; i < p && repeats; i++) {
    const a = control[i]!, b = control[n - p + i]!;
    repeats = Math.hypot(a.x - b.x, a.y - b.y) <= 1e-9;
  }
  if (repeats) return null;
  const count = n + 2 * p + 1;
  const u = knots.slice(0, Math.min(knots.length, count));
  while (u.length < count) {
    const k = u.length - 1;
    u.push(u[k]! + (u[k + 1 - n]! - u[k - n]!));
  }
  return {
    control: [...control, ...control.slice(0, p)],
    knots: u,
    weights: weights.length === n ? [...weights, ...weights.slice(0, p)] : [],
  };
}

/**
 * Points along the B-spline of the control points, knots and weights (all weights 1 when none
 * are given; a clamped uniform knot vector when the knots do not fit), both ends included. A
 * closed spline on an unclamped knot vector runs round its whole period (`wrapPeriodicSpline`).
 */
export function nurbsPoints(
  control: readonly Pt[], degree: number, knots: readonly number[], weights: readonly number[], stepsPerSpan = 16,
  closed = false,
): Pt[] {
  const wrapped = closed ? wrapPeriodicSpline(control, degree, knots, weights) : null;
  if (wrapped) return nurbsPoints(wrapped.control, degree, wrapped.knots, wrapped.weights, stepsPerSpan);
  const n = control.length;
  const p = Math.max(1, Math.min(Math.floor(degree) || 3, n - 1));
  if (n < 2) return control.slice();
  let u = knots.length === n + p + 1 && knots.every(Number.isFinite) ? knots.slice() : clampedKnots(n, p);
  for (let i = 1; i < u.length; i++) if (u[i]! < u[i - 1]!) { u = clampedKnots(n, p); break; }
  const w = weights.length === n && weights.every((v) => Number.isFinite(v) && v > 0) ? weights : control.map(() => 1);
  const lo = u[p]!, hi = u[n]!;
  if (!(hi > lo)) return control.slice();
  const out: Pt[] = [];
  for (let span = p; span < n; span++) {
    const a = u[span]!, b = u[span + 1]!;
    if (!(b > a)) continue;
    for (let j = 0; j < stepsPerSpan; j++) out.push(deBoor(control, w, u, p, span, a + ((b - a) * j) / stepsPerSpan));
  }
  out.push(deBoor(control, w, u, p, lastSpan(u, p, n), hi));
  return out;
}

function clampedKnots(n: number, p: number): number[] {
  const u: number[] = [];
  for (let i = 0; i < n + p + 1; i++) u.push(i <= p ? 0 : i >= n ? n - p : i - p);
  return u;
}

function lastSpan(u: readonly number[], p: number, n: number): number {
  let k = n - 1;
  while (k > p && !(u[k + 1]! > u[k]!)) k--;
  return k;
}

/** The rational de Boor evaluation at parameter t of knot span k. */
function deBoor(c: readonly Pt[], w: readonly number[], u: readonly number[], p: number, k: number, t: number): Pt {
  const d: { x: number; y: number; w: number }[] = [];
  for (let j = 0; j <= p; j++) {
    const i = j + k - p;
    const wi = w[i]!;
    d.push({ x: c[i]!.x * wi, y: c[i]!.y * wi, w: wi });
  }
  for (let r = 1; r <= p; r++) {
    for (let j = p; j >= r; j--) {
      const i = j + k - p;
      const den = u[i + 1 + p - r]! - u[i]!;
      const a = den > 0 ? (t - u[i]!) / den : 0;
      const q = d[j]!, s = d[j - 1]!;
      d[j] = { x: (1 - a) * s.x + a * q.x, y: (1 - a) * s.y + a * q.y, w: (1 - a) * s.w + a * q.w };
    }
  }
  const r = d[p]!;
  return r.w !== 0 ? { x: r.x / r.w, y: r.y / r.w } : { x: r.x, y: r.y };
}

/** The directions a curve through fit points leaves its first point and reaches its last; absent or zero: worked out from the points. */
export interface EndTangents {
  start?: Pt | null;
  end?: Pt | null;
}

/** A spline item's end tangents, kept as [x, y] under startTangent and endTangent. */
export function splineEndTangents(g: Record<string, unknown>): EndTangents {
  const vec = (v: unknown): Pt | null =>
    Array.isArray(v) && v.length >= 2 && v.every((x) => typeof x === 'number') ? { x: v[0], y: v[1] } : null;
  return { start: vec(g.startTangent), end: vec(g.endTangent) };
}

/**
 * The cubic B-spline through the fit points: chord-length parameters, and the control points
 * solved from the interpolation conditions. With an end tangent given, the curve leaves (or
 * reaches) that end along it: two more control points, the fit parameters as inner knots and
 * the end derivatives as two more conditions, the tangent scaled to the chord length.
 */
export function fitSplinePoints(fit: readonly Pt[], stepsPerSpan = 16, tangents: EndTangents = {}): Pt[] {
  const pts = fit.filter((q, i) => i === 0 || Math.hypot(q.x - fit[i - 1]!.x, q.y - fit[i - 1]!.y) > 1e-12);
  const n = pts.length;
  const unit = (v: Pt | null | undefined): Pt | null => {
    const len = v ? Math.hypot(v.x, v.y) : 0;
    return v && Number.isFinite(len) && len > 1e-12 ? { x: v.x / len, y: v.y / len } : null;
  };
  let start = unit(tangents.start), end = unit(tangents.end);
  const constrained = (start || end) && n >= 2;
  if (n < 3 && !constrained) return pts.slice();
  const params = [0];
  let total = 0;
  for (let i = 1; i < n; i++) {
    total += Math.hypot(pts[i]!.x - pts[i - 1]!.x, pts[i]!.y - pts[i - 1]!.y);
    params.push(total);
  }
  const t = params.map((v) => v / total);
  if (constrained) {
    start ??= unit(parabolaEndTangent(pts, t, false));
    end ??= unit(parabolaEndTangent(pts, t, true));
    if (!start || !end) return pts.slice();
    const p = 3, count = n + 2;
    const u = [0, 0, 0, 0, ...t.slice(1, n - 1), 1, 1, 1, 1];
    const rows = t.map((ti) => basisRow(u, p, count, ti));
    const zeros = new Array<number>(count - 2).fill(0);
    rows.splice(1, 0, [-1, 1, ...zeros]);
    rows.splice(rows.length - 1, 0, [...zeros, -1, 1]);
    const rhs = pts.map((q) => ({ ...q }));
    const k0 = (u[p + 1]! / p) * total, k1 = ((1 - u[count - 1]!) / p) * total;
    rhs.splice(1, 0, { x: start.x * k0, y: start.y * k0 });
    rhs.splice(rhs.length - 1, 0, { x: end.x * k1, y: end.y * k1 });
    const control = solveRows(rows, rhs);
    return control ? nurbsPoints(control, p, u, [], stepsPerSpan) : catmullRomPoints(pts);
  }
  const p = Math.min(3, n - 1);
  const u: number[] = [];
  for (let i = 0; i <= p; i++) u.push(0);
  for (let j = 1; j < n - p; j++) {
    let s = 0;
    for (let i = j; i < j + p; i++) s += t[i]!;
    u.push(s / p);
  }
  for (let i = 0; i <= p; i++) u.push(1);
  const control = solveRows(t.map((ti) => basisRow(u, p, n, ti)), pts);
  return control ? nurbsPoints(control, p, u, [], stepsPerSpan) : catmullRomPoints(pts);
}

/**
 * The tangent at the first (or last) fit point of the parabola through the three end points
 * at their chord parameters; the chord itself for two points.
 */
function parabolaEndTangent(pts: readonly Pt[], t: readonly number[], atEnd: boolean): Pt {
  const n = pts.length;
  if (n < 3) return { x: pts[n - 1]!.x - pts[0]!.x, y: pts[n - 1]!.y - pts[0]!.y };
  const [i0, i1, i2] = atEnd ? [n - 1, n - 2, n - 3] : [0, 1, 2];
  const a = pts[i0]!, b = pts[i1]!, c = pts[i2]!;
  const h1 = t[i1]! - t[i0]!, h2 = t[i2]! - t[i0]!;
  // Derivative at the end of the parabola through (0, a), (h1, b), (h2, c).
  const d = (va: number, vb: number, vc: number) =>
    ((vb - va) * h2 * h2 - (vc - va) * h1 * h1) / (h1 * h2 * (h2 - h1));
  return { x: d(a.x, b.x, c.x), y: d(a.y, b.y, c.y) };
}

/** Solves rows · control = rhs by Gaussian elimination with pivoting; null when singular. */
function solveRows(rows: number[][], rhs: readonly Pt[]): Pt[] | null {
  const n = rhs.length;
  const a = rows.map((r) => r.slice());
  const bx = rhs.map((q) => q.x), by = rhs.map((q) => q.y);
  for (let col = 0; col < n; col++) {
    let piv = col;
    for (let r = col + 1; r < n; r++) if (Math.abs(a[r]![col]!) > Math.abs(a[piv]![col]!)) piv = r;
    [a[col], a[piv]] = [a[piv]!, a[col]!];
    [bx[col], bx[piv]] = [bx[piv]!, bx[col]!];
    [by[col], by[piv]] = [by[piv]!, by[col]!];
    const d = a[col]![col]!;
    if (Math.abs(d) < 1e-14) return null;
    for (let r = 0; r < n; r++) {
      if (r === col) continue;
      const f = a[r]![col]! / d;
      if (f === 0) continue;
      for (let c = col; c < n; c++) a[r]![c]! -= f * a[col]![c]!;
      bx[r]! -= f * bx[col]!;
      by[r]! -= f * by[col]!;
    }
  }
  return a.map((row, i) => ({ x: bx[i]! / row[i]!, y: by[i]! / row[i]! }));
}

function basisRow(u: readonly number[], p: number, n: number, t: number): number[] {
  const row = new Array<number>(n).fill(0);
  if (t >= u[n]!) {
    row[n - 1] = 1;
    return row;
  }
  let k = p;
  while (k < n - 1 && t >= u[k + 1]!) k++;
  // Cox-de Boor: the p+1 basis functions that are not zero on span k.
  const nb = [1];
  for (let d = 1; d <= p; d++) {
    const next = new Array<number>(d + 1).fill(0);
    for (let j = 0; j < d; j++) {
      // N(i, d-1) feeds N(i-1, d) and N(i, d), held at j and j + 1.
      const i = k - d + 1 + j;
      const den = u[i + d]! - u[i]!;
      if (!(den > 0)) continue;
      const v = nb[j]! / den;
      next[j]! += (u[i + d]! - t) * v;
      next[j + 1]! += (t - u[i]!) * v;
    }
    nb.splice(0, nb.length, ...next);
  }
  for (let j = 0; j <= p; j++) row[k - p + j] = nb[j]!;
  return row;
}

/**
 * The outlines of a polyline's wide segments, one polygon per segment whose start or end width is
 * above 0; `widths` holds start and end width per vertex. Bulge segments follow their arc.
 */
export function wideSegmentOutlines(
  vertices: readonly (Pt & { bulge?: number })[], widths: readonly number[], closed: boolean,
): Pt[][] {
  const n = vertices.length;
  // A closed polyline of two vertices (a donut) has a closing segment too.
  const segments = closed && n >= 2 ? n : n - 1;
  const out: Pt[][] = [];
  for (let i = 0; i < segments; i++) {
    const w0 = Math.max(0, Number(widths[2 * i]) || 0), w1 = Math.max(0, Number(widths[2 * i + 1]) || 0);
    if (w0 === 0 && w1 === 0) continue;
    const a = vertices[i]!, b = vertices[(i + 1) % n]!;
    const pts = [{ x: a.x, y: a.y }, ...bulgeArcPoints(a, b, Number(a.bulge) || 0), { x: b.x, y: b.y }];
    const along = [0];
    for (let k = 1; k < pts.length; k++) along.push(along[k - 1]! + Math.hypot(pts[k]!.x - pts[k - 1]!.x, pts[k]!.y - pts[k - 1]!.y));
    const total = along[along.length - 1]!;
    if (!(total > 0)) continue;
    const left: Pt[] = [], right: Pt[] = [];
    const centre = bulgeCentre(a, b, Number(a.bulge) || 0);
    pts.forEach((p, k) => {
      let nx: number, ny: number;
      if (centre) {
        // On an arc the left side lies towards the centre when it turns left.
        const r = Math.hypot(p.x - centre.x, p.y - centre.y) || 1;
        nx = (centre.x - p.x) / r * centre.turn;
        ny = (centre.y - p.y) / r * centre.turn;
      } else {
        const q0 = pts[Math.max(0, k - 1)]!, q1 = pts[Math.min(pts.length - 1, k + 1)]!;
        const len = Math.hypot(q1.x - q0.x, q1.y - q0.y) || 1;
        nx = -(q1.y - q0.y) / len;
        ny = (q1.x - q0.x) / len;
      }
      const half = (w0 + ((w1 - w0) * along[k]!) / total) / 2;
      left.push({ x: p.x + nx * half, y: p.y + ny * half });
      right.push({ x: p.x - nx * half, y: p.y - ny * half });
    });
    out.push([...left, ...right.reverse()]);
  }
  return out;
}

/**
 * The chord error curves are cut for, in CSS pixels: half of the half pixel that may show, so that
 * the pieces still look round at up to twice the scale they were cut at.
 */
export const CURVE_TOLERANCE_CSS = 0.25;
/** A whole circle never takes more pieces than this; the GPU path cuts only what is in view finer. */
export const MAX_CIRCLE_PIECES = 8192;

/** The angle one piece of a circle of `radiusCss` CSS pixels may span within the chord error. */
export function pieceAngle(radiusCss: number): number {
  if (!(radiusCss > CURVE_TOLERANCE_CSS)) return Math.PI;
  return 2 * Math.acos(1 - CURVE_TOLERANCE_CSS / radiusCss);
}

/**
 * Straight pieces of a whole circle: about one per 2 CSS pixels of radius, and never so few that
 * the chord error passes the tolerance at the view; 16 to MAX_CIRCLE_PIECES.
 */
export function circlePieces(radius: number, cssPerUnit: number): number {
  const rc = Math.abs(radius) * cssPerUnit;
  if (!Number.isFinite(rc)) return 16;
  const byError = Math.ceil((2 * Math.PI) / pieceAngle(rc) - 1e-9);
  return Math.min(MAX_CIRCLE_PIECES, Math.max(16, Math.ceil(rc / 2), byError));
}

/** A rectangle of the drawing (min and max corners). */
export interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/**
 * The angles (from `start` to `end`, radians, rising) at which an arc of a circle is cut: within
 * the chord error at `cssPerUnit` where the circle may cross `box`, and in a few pieces elsewhere,
 * so that a circle far bigger than the view costs what the view shows of it.
 */
export function arcAngles(
  cx: number, cy: number, r: number, start: number, end: number, cssPerUnit: number, box: Box | null, minPieces = 8,
): { angles: number[]; inView: boolean } {
  const sweep = end - start;
  const fine = pieceAngle(Math.abs(r) * cssPerUnit);
  const whole = Math.max(1, Math.ceil(sweep / fine - 1e-9));
  const out: number[] = [];
  if (whole <= 512 || !box || !Number.isFinite(whole)) {
    const cap = Math.ceil((MAX_CIRCLE_PIECES * sweep) / (2 * Math.PI));
    const n = Math.max(minPieces, Math.min(Number.isFinite(whole) ? whole : minPieces, cap));
    for (let k = 0; k <= n; k++) out.push(start + (sweep * k) / n);
    return { angles: out, inView: false };
  }
  // The directions from the centre in which the box lies, when the centre is outside it.
  let lo = -Infinity, hi = Infinity;
  const inside = cx >= box.x0 && cx <= box.x1 && cy >= box.y0 && cy <= box.y1;
  if (!inside) {
    const mid = Math.atan2((box.y0 + box.y1) / 2 - cy, (box.x0 + box.x1) / 2 - cx);
    let a = Infinity, b = -Infinity;
    for (const [x, y] of [[box.x0, box.y0], [box.x1, box.y0], [box.x0, box.y1], [box.x1, box.y1]] as const) {
      let d = Math.atan2(y - cy, x - cx) - mid;
      while (d > Math.PI) d -= 2 * Math.PI;
      while (d < -Math.PI) d += 2 * Math.PI;
      a = Math.min(a, d);
      b = Math.max(b, d);
    }
    lo = mid + a;
    hi = mid + b;
  }
  const coarse = Math.max(8, Math.ceil((64 * sweep) / (2 * Math.PI)));
  for (let k = 0; k <= coarse; k++) out.push(start + (sweep * k) / coarse);
  if (lo === -Infinity) {
    // The centre in view: the circle is small against the box, its pieces few anyway.
    const n = Math.min(whole, Math.ceil((MAX_CIRCLE_PIECES * sweep) / (2 * Math.PI)));
    for (let k = 1; k < n; k++) out.push(start + (sweep * k) / n);
  } else {
    // The span in view, in each turn of the arc's angles it may fall in.
    for (const turn of [-2 * Math.PI, 0, 2 * Math.PI, 4 * Math.PI]) {
      const a = Math.max(start, lo + turn), b = Math.min(end, hi + turn);
      if (!(b > a)) continue;
      const n = Math.ceil((b - a) / fine - 1e-9);
      for (let k = 0; k <= n; k++) out.push(a + ((b - a) * k) / n);
    }
  }
  out.sort((p, q) => p - q);
  return { angles: out.filter((v, i) => i === 0 || v - out[i - 1]! > 1e-12), inView: true };
}

/** Pieces of an arc: its share of the circle's pieces, at least 8. */
export function arcPieces(radius: number, startAngle: number, endAngle: number, cssPerUnit: number): number {
  let sweep = endAngle - startAngle;
  if (endAngle < startAngle) sweep += 2 * Math.PI;
  return Math.max(8, Math.ceil((circlePieces(radius, cssPerUnit) * sweep) / (2 * Math.PI)));
}

/**
 * A multiline element: the path offset by `distance` to its left, every corner moved along the
 * bisector by the distance over the cosine of half the turn, so that each piece stays exactly
 * `distance` from its segment (capped at ten times the distance for hairpin turns).
 */
export function mitredOffset(path: readonly Pt[], distance: number): Pt[] {
  const dirs: Pt[] = [];
  for (let i = 0; i + 1 < path.length; i++) {
    const dx = path[i + 1]!.x - path[i]!.x, dy = path[i + 1]!.y - path[i]!.y;
    const len = Math.hypot(dx, dy);
    dirs.push(len > 1e-12 ? { x: dx / len, y: dy / len } : dirs[dirs.length - 1] ?? { x: 1, y: 0 });
  }
  if (!dirs.length) return path.map((p) => ({ ...p }));
  return path.map((p, i) => {
    const out = dirs[Math.min(i, dirs.length - 1)]!;
    const into = dirs[Math.max(0, i - 1)]!;
    let nx = -out.y, ny = out.x;
    let stretch = 1;
    if (i > 0 && i < path.length - 1) {
      const bx = into.x + out.x, by = into.y + out.y;
      const blen = Math.hypot(bx, by);
      if (blen > 1e-12) {
        nx = -by / blen;
        ny = bx / blen;
        stretch = 1 / Math.max(Math.abs(out.x * ny - out.y * nx), 0.1);
      }
    }
    return { x: p.x + nx * distance * stretch, y: p.y + ny * distance * stretch };
  });
}
