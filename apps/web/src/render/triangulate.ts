// Triangles of filled loops (solid hatches, solids, wipeouts) for a renderer that draws only
// triangles: loops are cleaned, nested by area, holes bridged into their outer loop and the result
// ear-clipped. Degenerate or self-touching input never stalls the clipping, and no triangle whose
// centre lies outside the loops (by the even-odd rule) is ever returned.
import type { Pt } from './tessellate';
import { pointInLoop } from './hatch';

/** The loop without consecutive duplicates, without a closing copy of the first point and without non-finite points. */
export function cleanLoop(loop: readonly Pt[]): Pt[] {
  const out: Pt[] = [];
  for (const p of loop) {
    if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) continue;
    const last = out[out.length - 1];
    if (last && Math.abs(last.x - p.x) <= 1e-12 && Math.abs(last.y - p.y) <= 1e-12) continue;
    out.push({ x: p.x, y: p.y });
  }
  while (out.length > 1) {
    const first = out[0]!, last = out[out.length - 1]!;
    if (Math.abs(first.x - last.x) > 1e-12 || Math.abs(first.y - last.y) > 1e-12) break;
    out.pop();
  }
  return out;
}

/** Twice the signed area, positive for counter-clockwise loops. */
export function loopArea2(loop: readonly Pt[]): number {
  let s = 0;
  for (let i = 0, j = loop.length - 1; i < loop.length; j = i++) s += loop[j]!.x * loop[i]!.y - loop[i]!.x * loop[j]!.y;
  return s;
}

function cross(a: Pt, b: Pt, c: Pt): number {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

/** Inside or on the edge of the triangle: the three edge cross products are not of mixed signs. */
export function pointInTriangle(p: Pt, a: Pt, b: Pt, c: Pt): boolean {
  const d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  const neg = d1 < 0 || d2 < 0 || d3 < 0;
  const pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

/** One loop running around the outer loop and, through a bridge, around the hole. */
export function bridgeHole(outer: readonly Pt[], hole: readonly Pt[]): Pt[] {
  const h = (loopArea2(outer) > 0) === (loopArea2(hole) > 0) ? [...hole].reverse() : [...hole];
  let mi = 0;
  for (let i = 1; i < h.length; i++) {
    const p = h[i]!, m = h[mi]!;
    if (p.x > m.x || (p.x === m.x && p.y > m.y)) mi = i;
  }
  const m = h[mi]!;
  let bestX = Infinity, edgeEnd = -1;
  for (let i = 0, j = outer.length - 1; i < outer.length; j = i++) {
    const a = outer[j]!, b = outer[i]!;
    if ((a.y > m.y) === (b.y > m.y)) continue;
    const x = a.x + ((m.y - a.y) * (b.x - a.x)) / (b.y - a.y);
    if (x >= m.x && x < bestX) { bestX = x; edgeEnd = i; }
  }
  let bridge = 0;
  if (edgeEnd < 0) {
    let best = Infinity;
    outer.forEach((p, i) => {
      const d = (p.x - m.x) ** 2 + (p.y - m.y) ** 2;
      if (d < best) { best = d; bridge = i; }
    });
  } else {
    const startIdx = (edgeEnd + outer.length - 1) % outer.length;
    const a = outer[startIdx]!, b = outer[edgeEnd]!;
    bridge = a.x > b.x ? startIdx : edgeEnd;
    const cand = outer[bridge]!;
    const hit = { x: bestX, y: m.y };
    let bestAngle = Infinity;
    outer.forEach((p, i) => {
      if (i === bridge || p.x < m.x || !pointInTriangle(p, m, hit, cand)) return;
      const angle = Math.abs(Math.atan2(p.y - m.y, p.x - m.x));
      if (angle < bestAngle) { bestAngle = angle; bridge = i; }
    });
  }
  const out: Pt[] = outer.slice(0, bridge + 1);
  for (let k = 0; k <= h.length; k++) out.push(h[(mi + k) % h.length]!);
  // One by one: spreading a boundary of many vertices into push() passes the argument limit.
  for (let k = bridge; k < outer.length; k++) out.push(outer[k]!);
  return out;
}

/**
 * Appends the polygon's triangles (six numbers each) to the output. Each round takes the first
 * ear; when none exists (self-touching or degenerate input) a convex corner is taken anyway, or a
 * flat one dropped, so every round removes a vertex and the clipping always ends.
 */
export function earClip(polygon: readonly Pt[], out: number[]): void {
  const pts = loopArea2(polygon) < 0 ? [...polygon].reverse() : [...polygon];
  const same = (p: Pt, q: Pt) => p.x === q.x && p.y === q.y;
  while (pts.length > 3) {
    const n = pts.length;
    let ear = -1, convex = -1;
    for (let i = 0; i < n && ear < 0; i++) {
      const a = pts[(i + n - 1) % n]!, b = pts[i]!, c = pts[(i + 1) % n]!;
      if (!(cross(a, b, c) > 0)) continue;
      if (convex < 0) convex = i;
      let blocked = false;
      for (let k = 0; k < n && !blocked; k++) {
        const p = pts[k]!;
        if (same(p, a) || same(p, b) || same(p, c)) continue;
        blocked = pointInTriangle(p, a, b, c);
      }
      if (!blocked) ear = i;
    }
    const take = ear >= 0 ? ear : convex;
    if (take < 0) {
      // Nothing convex is left: the rest is flat and encloses nothing.
      return;
    }
    const a = pts[(take + n - 1) % n]!, b = pts[take]!, c = pts[(take + 1) % n]!;
    out.push(a.x, a.y, b.x, b.y, c.x, c.y);
    pts.splice(take, 1);
  }
  if (pts.length === 3 && cross(pts[0]!, pts[1]!, pts[2]!) > 0) {
    out.push(pts[0]!.x, pts[0]!.y, pts[1]!.x, pts[1]!.y, pts[2]!.x, pts[2]!.y);
  }
}

/** Triangles of loops filled by the even-odd rule: holes stay empty, islands in holes fill. */
export function triangulateLoops(loops: readonly (readonly Pt[])[]): number[] {
  const cleaned = loops.map(cleanLoop).filter((l) => l.length >= 3 && Math.abs(loopArea2(l)) > 0);
  if (!cleaned.length) return [];
  const order = cleaned.map((l, i) => ({ l, a: Math.abs(loopArea2(l)), i })).sort((p, q) => q.a - p.a || p.i - q.i);
  const used = new Array<boolean>(order.length).fill(false);
  const raw: number[] = [];
  for (let i = 0; i < order.length; i++) {
    if (used[i]) continue;
    used[i] = true;
    let poly = order[i]!.l;
    for (let j = i + 1; j < order.length; j++) {
      if (used[j]) continue;
      const hole = order[j]!.l;
      const mean = hole.reduce((s, p) => ({ x: s.x + p.x / hole.length, y: s.y + p.y / hole.length }), { x: 0, y: 0 });
      if (!pointInLoop(mean, poly)) continue;
      poly = bridgeHole(poly, hole);
      used[j] = true;
    }
    earClip(poly, raw);
  }
  // The guarantee: a triangle is kept only when its centre lies inside the loops themselves.
  const out: number[] = [];
  for (let k = 0; k + 5 < raw.length; k += 6) {
    const [x1, y1, x2, y2, x3, y3] = raw.slice(k, k + 6) as [number, number, number, number, number, number];
    const area2 = (x2 - x1) * (y3 - y1) - (y2 - y1) * (x3 - x1);
    if (!(Math.abs(area2) > 0)) continue;
    const centre = { x: (x1 + x2 + x3) / 3, y: (y1 + y2 + y3) / 3 };
    let inside = false;
    for (const loop of cleaned) if (pointInLoop(centre, loop)) inside = !inside;
    if (inside) out.push(x1, y1, x2, y2, x3, y3);
  }
  return out;
}

/** Triangle lists cached per key, reused while the loops' signature is unchanged. */
export class TriangleCache {
  private readonly map = new Map<string, { sig: string; tris: number[] }>();

  get(key: string, loops: readonly (readonly Pt[])[]): number[] {
    const sig = loops.map((l) => l.map((p) => `${p.x.toFixed(6)},${p.y.toFixed(6)};`).join('') + '|').join('');
    const hit = this.map.get(key);
    if (hit && hit.sig === sig) return hit.tris;
    const tris = triangulateLoops(loops);
    this.map.set(key, { sig, tris });
    return tris;
  }
}
