// Canvas 2D painting of display items: the painting order (fills under lines, clipped insert groups
// last), the per-item style, the culling test and the drawing of each item kind.
import { MONO_FONT } from './fonts';
import {
  packedFacts, packedVertices, placementOf, referenceIdOf, type ContentPlacement, type DisplayEntity,
} from '../bridge/display_list';
import {
  BACKGROUND, SELECTION_COLOR, entityLtScale, lineWidthCss, linetypeDash, normalizeColor, patternDash,
} from './colors';
import {
  bulgeArcPoints, circleNormal, circleOutlinePoints, circlePieces, ellipseArcPoints, fitSplinePoints, splineEndTangents, mitredOffset,
  nurbsPoints, wideSegmentOutlines, type Box, type Pt,
} from './tessellate';
import { lenCss, num, textPx, toCss, type PaintFrame } from './paint_frame';
import { drawDimension, drawMLeader, hasDimensionPicture } from './annotation_paint';
import { hatchCacheKey, hatchSegmentSet, parsePatternDefs, type HatchInput, type Segment } from './hatch';
import { bulgeArcInView, hatchLoopsAt } from './hatch_edges';
import { drawTable, drawTolerance } from './table_paint';
import { canvasGradient, gradientPlan, gradientFillOf } from './gradient';
import { drawText } from './text';
import { drawImage, nameUnderPicture } from './paint_image';

export { num, textPx, toCss, type PaintFrame } from './paint_frame';

/** Kinds drawn as plain strokes, which may share one path with their neighbours. */
const BATCHABLE = new Set(['Line', 'Polyline', 'Circle', 'Arc', 'Ellipse', 'Spline', 'XLine', 'Ray', 'Point', 'Mline', 'PolyFace', 'PolyMesh', '3DFace']);

export interface ClipBoundary {
  type: 'polygonal' | 'rectangular';
  vertices: Pt[];
  inverted: boolean;
}

type Geo = Record<string, unknown>;

/**
 * Whether the item shows selected: its own id is selected, or it is the model seen through a
 * viewport ("vp:{viewport id}:{entity id}..."), whose entity (or reference) is selected.
 */
export function isSelected(selected: ReadonlySet<string>, id: string): boolean {
  if (selected.size === 0) return false;
  if (selected.has(id) || (id.startsWith('vp:') && selected.has(id.slice(40, 76)))) return true;
  // What a block reference shows is highlighted with the reference.
  const reference = referenceIdOf(id);
  return reference !== null && selected.has(reference);
}

function finite(value: unknown): boolean {
  return typeof value === 'number' ? Number.isFinite(value) : typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value));
}

/** The item's geometry object when it has keys, else the item itself. */
export function geometrySource(item: DisplayEntity): Geo {
  const g = item.geometry;
  // Asked once per item per frame: a key is looked for without listing them all.
  if (g && typeof g === 'object') for (const _key in g) return g as Geo;
  return item as Geo;
}

function points(value: unknown): Pt[] {
  if (!Array.isArray(value)) return [];
  const out: Pt[] = [];
  for (const p of value) {
    if (p && typeof p === 'object' && finite((p as Geo).x) && finite((p as Geo).y)) {
      out.push({ x: num((p as Geo).x), y: num((p as Geo).y) });
    }
  }
  return out;
}


export function parseClipBoundary(value: unknown): ClipBoundary | null {
  if (!value || typeof value !== 'object') return null;
  const v = value as Geo;
  if (v.type === 'polygonal' || v.type === 'rectangular') {
    const vertices = points(v.vertices);
    if (vertices.length < (v.type === 'polygonal' ? 3 : 2)) return null;
    return { type: v.type, vertices, inverted: v.inverted === true };
  }
  if ([v.minX, v.minY, v.maxX, v.maxY].every(finite)) {
    const [x0, y0, x1, y1] = [num(v.minX), num(v.minY), num(v.maxX), num(v.maxY)];
    return {
      type: 'rectangular',
      vertices: [{ x: x0, y: y0 }, { x: x1, y: y0 }, { x: x1, y: y1 }, { x: x0, y: y1 }],
      inverted: false,
    };
  }
  return null;
}

/** False when the item lies wholly outside [-2, width] x [-2, height] in CSS pixels. */
export function entityInViewport(f: PaintFrame, item: DisplayEntity, width: number, height: number): boolean {
  const g = geometrySource(item);
  const box = (pts: Pt[]): boolean => {
    if (pts.length === 0) return true;
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (const p of pts) {
      const c = toCss(f, p.x, p.y);
      x0 = Math.min(x0, c.x); x1 = Math.max(x1, c.x);
      y0 = Math.min(y0, c.y); y1 = Math.max(y1, c.y);
    }
    return !(x1 < -2 || y1 < -2 || x0 > width || y0 > height);
  };
  if (finite(g.x1) && finite(g.x2)) {
    // Lines are most of a big drawing: their box is found without point objects.
    const ax = (num(g.x1) * f.scale + f.offX) / f.dpr, bx = (num(g.x2) * f.scale + f.offX) / f.dpr;
    const ay = (f.offY - num(g.y1) * f.scale) / f.dpr, by = (f.offY - num(g.y2) * f.scale) / f.dpr;
    return !(Math.max(ax, bx) < -2 || Math.max(ay, by) < -2 || Math.min(ax, bx) > width || Math.min(ay, by) > height);
  }
  if (finite(g.cx) && finite(g.cy)) {
    const cx = num(g.cx), cy = num(g.cy);
    if (finite(g.width) && finite(g.height)) {
      const hw = Math.abs(num(g.width)) / 2, hh = Math.abs(num(g.height)) / 2;
      return box([{ x: cx - hw, y: cy - hh }, { x: cx + hw, y: cy + hh }]);
    }
    if (item.type === 'Ellipse') {
      return box(ellipseArcPoints(cx, cy, num(g.mx), num(g.my), num(g.ratio, 1), num(g.startParam), num(g.endParam, 2 * Math.PI)));
    }
    const r = Math.max(num(g.r), num(g.rx));
    return box([{ x: cx - r, y: cy - r }, { x: cx + r, y: cy + r }]);
  }
  if (item.type === 'XLine' || item.type === 'Ray') return true;
  const loop = points(g.boundary).length ? points(g.boundary) : points(g.outerLoop);
  if (loop.length) return box(loop);
  if (finite(g.x) && finite(g.y)) {
    const c = toCss(f, num(g.x), num(g.y));
    const half = Math.max(20, 3 * textPx(f, num(g.height, 10)));
    return !(c.x + half < -2 || c.y + half < -2 || c.x - half > width || c.y - half > height);
  }
  const packed = packedVertices(g);
  const verts = packed ? packedFacts(packed).box : pointBox(g.vertices) ?? pointBox(g.points);
  if (verts) return box(verts);
  return true;
}

const pointBoxes = new WeakMap<object, Pt[] | null>();

/**
 * Two corners of the box of a list of points, found once per list: the view maps boxes to boxes,
 * and a polyline of millions of vertices would otherwise be walked twice a frame to be culled.
 */
function pointBox(value: unknown): Pt[] | null {
  if (!Array.isArray(value)) return null;
  let kept = pointBoxes.get(value);
  if (kept === undefined) {
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    const take = (x: number, y: number) => {
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
    };
    for (let i = 0; i < value.length; i++) {
      const p = value[i] as Geo | null;
      if (!p || typeof p !== 'object' || !finite(p.x) || !finite(p.y)) continue;
      const x = num(p.x), y = num(p.y);
      take(x, y);
      // A bulge arc reaches past its chord: up to its sagitta, or round its circle past a half turn.
      const bulge = num(p.bulge);
      const q = value[(i + 1) % value.length] as Geo | null;
      if (bulge === 0 || !q || typeof q !== 'object' || !finite(q.x) || !finite(q.y)) continue;
      const dx = num(q.x) - x, dy = num(q.y) - y;
      if (Math.abs(bulge) <= 1) {
        const sx = (bulge * dy) / 2, sy = (-bulge * dx) / 2;
        take(x + sx, y + sy);
        take(x + dx + sx, y + dy + sy);
      } else {
        const r = (Math.hypot(dx, dy) * (1 + bulge * bulge)) / (4 * Math.abs(bulge));
        take(x + dx / 2 - r * 2, y + dy / 2 - r * 2);
        take(x + dx / 2 + r * 2, y + dy / 2 + r * 2);
      }
    }
    kept = x0 <= x1 ? [{ x: x0, y: y0 }, { x: x1, y: y1 }] : null;
    pointBoxes.set(value, kept);
  }
  return kept;
}

function applyClipBoundary(f: PaintFrame, clip: ClipBoundary): void {
  let verts = clip.vertices;
  if (clip.type === 'rectangular' && verts.length === 2) {
    const [a, b] = verts as [Pt, Pt];
    verts = [a, { x: b.x, y: a.y }, b, { x: a.x, y: b.y }];
  }
  if (verts.length < 3) return;
  const ctx = f.ctx;
  ctx.beginPath();
  if (clip.inverted) ctx.rect(-1e5, -1e5, 2e5, 2e5);
  verts.forEach((p, i) => {
    const c = toCss(f, p.x, p.y);
    if (i === 0) ctx.moveTo(c.x, c.y);
    else ctx.lineTo(c.x, c.y);
  });
  ctx.closePath();
  ctx.clip(clip.inverted ? 'evenodd' : 'nonzero');
}

/**
 * The pattern segments of a hatch at the frame's zoom, or null for a solid fill; sets are kept in
 * the frame's hatch cache, which the renderer empties when the drawing changes.
 */
function hatchSegments(f: PaintFrame, item: DisplayEntity, g: Geo, loops: Pt[][], viewBound = false): Segment[] | null {
  const input = hatchInputOf(item, g, loops);
  const cssPerUnit = f.scale / f.dpr;
  // Loops cut for the part of a huge arc in view are kept for that view only.
  const key = hatchCacheKey(input, cssPerUnit) + (viewBound ? `|${f.offX}|${f.offY}|${f.width}|${f.height}` : '');
  const hit = f.hatchCache?.get(key);
  if (hit !== undefined) return hit as Segment[] | null;
  const segments = hatchSegmentSet(input, cssPerUnit);
  f.hatchCache?.set(key, segments);
  return segments;
}

/** The drawing-unit box of the frame and a frame's width or height beyond each edge. */
function frameBox(f: PaintFrame): Box {
  const s = f.scale > 0 ? f.scale : 1;
  const w = f.width * f.dpr, h = f.height * f.dpr;
  return { x0: (-w - f.offX) / s, x1: (2 * w - f.offX) / s, y0: (f.offY - 2 * h) / s, y1: (f.offY + h) / s };
}

/** What the hatch line generator reads of a hatch item, its own fields before its geometry's. */
export function hatchInputOf(item: DisplayEntity, g: Geo, loops: Pt[][]): HatchInput {
  const own = item as Geo;
  const defs = parsePatternDefs(Array.isArray(g.patternDefs) && g.patternDefs.length ? g.patternDefs : own.patternDefs);
  return {
    id: String(item.id),
    pattern: String(own.pattern ?? g.pattern ?? ''),
    patternScale: Math.max(1e-6, num(own.patternScale ?? g.patternScale, 1)),
    patternAngleDeg: num(own.patternAngleDeg ?? g.patternAngleDeg, 0),
    defs,
    loops,
  };
}

/** Areas painted under every line: fills, and the pictures of IMAGE records under their frames. */
function isFill(item: DisplayEntity): boolean {
  return item.type === 'Hatch' || item.type === 'Solid' || item.type === 'Image';
}

/** Paints the list in order: unclipped items, then each clip group; fills before other items. */
export function drawEntities(f: PaintFrame, list: readonly DisplayEntity[]): void {
  const plain: DisplayEntity[] = [];
  const groups = new Map<string, { clip: ClipBoundary | null; items: DisplayEntity[] }>();
  for (const item of list) {
    if (!item || item.visible === false || nameUnderPicture(item)) continue;
    const clipValue = item.clip_boundary ?? (item.geometry as Geo | undefined)?.clip_boundary;
    if (clipValue) {
      // The model seen through a viewport ("vp:{viewport id}:...") is clipped once for all of it.
      const id = String(item.id);
      const key = typeof item.insert_id === 'string' && item.insert_id !== '' ? item.insert_id : id.startsWith('vp:') ? id.slice(0, 39) : id;
      let group = groups.get(key);
      if (!group) {
        group = { clip: parseClipBoundary(clipValue), items: [] };
        groups.set(key, group);
      }
      group.items.push(item);
    } else {
      plain.push(item);
    }
  }
  drawGroup(f, plain);
  for (const group of groups.values()) {
    f.ctx.save();
    if (group.clip) applyClipBoundary(f, group.clip);
    drawGroup(f, group.items);
    f.ctx.restore();
  }
}

/** Kinds of a block content drawn per instance under the instance's transform. */
const CANVAS_INSTANCED_KINDS = new Set(['Line', 'Circle', 'Arc', 'Polyline', 'Ellipse', 'Spline', 'Text']);

function drawGroup(f: PaintFrame, items: readonly DisplayEntity[]): void {
  const w = f.width + 2;
  const h = f.height + 2;
  const instances = new Map<ContentPlacement, boolean>();
  for (const pass of [true, false]) {
    for (const item of items) {
      if (isFill(item) !== pass) continue;
      const placement = pass ? undefined : placementOf(item);
      if (placement) {
        let drawn = instances.get(placement);
        if (drawn === undefined) {
          drawn = drawInstance(f, placement, item);
          instances.set(placement, drawn);
        }
        if (drawn) continue;
      }
      if (!entityInViewport(f, item, w, h)) continue;
      drawItem(f, item);
    }
  }
  flushBatch(f);
}

/**
 * Draws a block content in block coordinates under the instance's turn and move, its scale folded
 * into the frame's so that line widths and dashes keep their screen size; false when the
 * reference is to be drawn item by item (selected, or holding kinds sized in other terms).
 */
function drawInstance(f: PaintFrame, p: ContentPlacement, first: DisplayEntity): boolean {
  if (isSelected(f.selected, String(first.id))) return false;
  if (!p.members.every((m) => CANVAS_INSTANCED_KINDS.has(m.item.type) && !Array.isArray(geometrySource(m.item).widths))) return false;
  const [a, b, , , e, g] = p.t;
  const scale = Math.hypot(a, b);
  if (!(scale > 0 && Number.isFinite(scale))) return false;
  flushBatch(f);
  const at = toCss(f, e, g);
  const local: PaintFrame = { ...f, scale: f.scale * scale, offX: 0, offY: 0, batchOpen: false, batchKey: '' };
  f.ctx.save();
  f.ctx.translate(at.x, at.y);
  // Screen y points down: a counter-clockwise turn in the drawing is clockwise on screen.
  f.ctx.rotate(-Math.atan2(b, a));
  try {
    for (const m of p.members) drawItem(local, m.item);
    flushBatch(local);
  } finally {
    f.ctx.restore();
  }
  return true;
}

function flushBatch(f: PaintFrame): void {
  if (!f.batchOpen) return;
  f.ctx.stroke();
  f.ctx.setLineDash([]);
  f.batchOpen = false;
  f.batchKey = '';
}

function drawItem(f: PaintFrame, item: DisplayEntity): void {
  const ctx = f.ctx;
  const selected = isSelected(f.selected, String(item.id));
  const color = selected ? SELECTION_COLOR : normalizeColor(item.color);
  const width = lineWidthCss(item, selected, f);
  const dash = itemDash(f, item);
  const batchable = BATCHABLE.has(item.type) && !Array.isArray(geometrySource(item).widths);
  const key = `${color}|${width}|${dash.join(',')}`;
  if (batchable && f.batchOpen && f.batchKey === key) {
    drawEntityGeometry(f, item);
    return;
  }
  flushBatch(f);
  ctx.strokeStyle = color;
  ctx.fillStyle = color;
  ctx.lineWidth = width;
  ctx.setLineDash(dash);
  ctx.lineCap = 'round';
  if (f.joinMiter) {
    ctx.lineJoin = 'miter';
    ctx.miterLimit = 10;
  } else {
    ctx.lineJoin = 'round';
  }
  if (batchable) {
    ctx.beginPath();
    f.batchOpen = true;
    f.batchKey = key;
    drawEntityGeometry(f, item);
    return;
  }
  try {
    drawEntityGeometry(f, item);
  } finally {
    ctx.setLineDash([]);
  }
}

/** The item's dash: its own linetype pattern in drawing units, else the kernel's class. */
function itemDash(f: PaintFrame, item: DisplayEntity): number[] {
  const scale = f.ltScale * entityLtScale(item);
  if (Array.isArray(item.ltPattern)) return patternDash(item.ltPattern, lenCss(f, scale));
  return linetypeDash(item.linetype, 1, scale);
}

/** Starts a stroked shape: its own path, or the open shared path of its batch. */
function beginStroke(f: PaintFrame): void {
  if (!f.batchOpen) f.ctx.beginPath();
}

function endStroke(f: PaintFrame): void {
  if (!f.batchOpen) f.ctx.stroke();
}

/** From this many points a path leaves out points closer than a quarter pixel to the last one. */
const THIN_PATH = 4096;

function strokePolyline(f: PaintFrame, pts: readonly Pt[], closed = false): void {
  if (pts.length < 2) return;
  const ctx = f.ctx;
  beginStroke(f);
  if (pts.length >= THIN_PATH) {
    // Millions of vertices draw as the pixels they cover: a point that does not move the pen
    // a visible step is left out (the last one never is).
    const k = f.scale / f.dpr, ox = f.offX / f.dpr, oy = f.offY / f.dpr;
    let lx = pts[0]!.x * k + ox, ly = oy - pts[0]!.y * k;
    ctx.moveTo(lx, ly);
    const last = pts.length - 1;
    for (let i = 1; i <= last; i++) {
      const x = pts[i]!.x * k + ox, y = oy - pts[i]!.y * k;
      if (i < last && Math.abs(x - lx) < 0.25 && Math.abs(y - ly) < 0.25) continue;
      ctx.lineTo(x, y);
      lx = x;
      ly = y;
    }
  } else {
    pts.forEach((p, i) => {
      const c = toCss(f, p.x, p.y);
      if (i === 0) ctx.moveTo(c.x, c.y);
      else ctx.lineTo(c.x, c.y);
    });
  }
  if (closed) ctx.closePath();
  endStroke(f);
}

/**
 * Strokes packed vertices (x, y, bulge per vertex; bulges not drawn) from the array itself. What
 * shows is what the whole path shows to within a pixel: a point that moves the pen less than a
 * quarter pixel is left out, and a run of segments wholly beyond one side of the view (past the
 * line's width) is left out, the pen lifted over it.
 */
function strokePacked(f: PaintFrame, data: Float64Array, closed: boolean): void {
  const n = Math.floor(data.length / 3);
  let first = 0;
  while (first < n && !(Number.isFinite(data[3 * first]!) && Number.isFinite(data[3 * first + 1]!))) first++;
  if (n - first < 2) return;
  const ctx = f.ctx;
  const k = f.scale / f.dpr, ox = f.offX / f.dpr, oy = f.offY / f.dpr;
  const margin = Math.max(2, ctx.lineWidth || 0) + 1;
  const left = -margin, top = -margin, right = f.width + margin, bottom = f.height + margin;
  const side = (x: number, y: number): number =>
    (x < left ? 1 : x > right ? 2 : 0) | (y < top ? 4 : y > bottom ? 8 : 0);
  beginStroke(f);
  // The previous vertex, and where the pen is when it is down. A closed polyline ends with a
  // segment back to its first vertex.
  let px = NaN, py = NaN, pSide = 0;
  let lx = 0, ly = 0, down = false, started = false;
  const end = closed ? n : n - 1;
  for (let i = first; i <= end; i++) {
    const at = 3 * (i === n ? first : i);
    const wx = data[at]!, wy = data[at + 1]!;
    // A vertex that is not a number is left out, as the vertex objects leave it out.
    if (!Number.isFinite(wx) || !Number.isFinite(wy)) continue;
    const x = wx * k + ox, y = oy - wy * k, s = side(x, y);
    if (!started) {
      started = true;
      px = x; py = y; pSide = s;
      continue;
    }
    if ((pSide & s) !== 0) {
      // Both ends beyond the same side: nothing of this segment shows.
      if (down && (lx !== px || ly !== py)) ctx.lineTo(px, py);
      down = false;
    } else {
      if (!down) {
        ctx.moveTo(px, py);
        lx = px; ly = py;
        down = true;
      }
      if (i < end && Math.abs(x - lx) < 0.25 && Math.abs(y - ly) < 0.25) {
        px = x; py = y; pSide = s;
        continue;
      }
      ctx.lineTo(x, y);
      lx = x; ly = y;
    }
    px = x; py = y; pSide = s;
  }
  if (down && (lx !== px || ly !== py)) ctx.lineTo(px, py);
  endStroke(f);
}

function tracePath(f: PaintFrame, pts: readonly Pt[]): void {
  pts.forEach((p, i) => {
    const c = toCss(f, p.x, p.y);
    if (i === 0) f.ctx.moveTo(c.x, c.y);
    else f.ctx.lineTo(c.x, c.y);
  });
  f.ctx.closePath();
}

/** The box of loops in CSS pixels. */
function cssBox(f: PaintFrame, loops: readonly Pt[][]): { minX: number; minY: number; maxX: number; maxY: number } {
  const box = { minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity };
  for (const loop of loops) {
    for (const p of loop) {
      const c = toCss(f, p.x, p.y);
      box.minX = Math.min(box.minX, c.x);
      box.minY = Math.min(box.minY, c.y);
      box.maxX = Math.max(box.maxX, c.x);
      box.maxY = Math.max(box.maxY, c.y);
    }
  }
  return box;
}

function cross(f: PaintFrame, x: number, y: number, arm: number): void {
  const c = toCss(f, x, y);
  const ctx = f.ctx;
  beginStroke(f);
  ctx.moveTo(c.x - arm, c.y);
  ctx.lineTo(c.x + arm, c.y);
  ctx.moveTo(c.x, c.y - arm);
  ctx.lineTo(c.x, c.y + arm);
  endStroke(f);
}

type Vertex = Pt & { bulge: number };
const polylines = new WeakMap<object, { closed: boolean; verts: Vertex[]; pts: Pt[] | null; perUnit: number; boxKey: string }>();

/**
 * A polyline item's usable vertices and its points with the bulge arcs put in at the view's CSS
 * pixels per unit, made once per item and scale: the display list keeps its items between
 * frames, and a polyline of millions of vertices would otherwise be copied twice a frame.
 */
function polylineOf(vertices: unknown, closed: boolean): { verts: Vertex[]; pts: (cssPerUnit: number, box?: Box | null) => Pt[] } {
  if (!Array.isArray(vertices)) return { verts: [], pts: () => [] };
  let kept = polylines.get(vertices);
  if (!kept || kept.closed !== closed) {
    const verts = (vertices as Geo[]).filter((v) => v && finite(v.x) && finite(v.y))
      .map((v) => ({ x: num(v.x), y: num(v.y), bulge: num(v.bulge) }));
    kept = { closed, verts, pts: null, perUnit: NaN, boxKey: '' };
    polylines.set(vertices, kept);
  }
  const entry = kept;
  // Without bulges the vertices are the points at every scale: millions of them are not copied.
  const straight = () => !closed && entry.verts.every((v) => v.bulge === 0);
  return {
    verts: entry.verts,
    pts: (cssPerUnit, box = null) => {
      // Points cut for the part of a huge arc in a box hold for that box only.
      const boxKey = entry.boxKey === '' || !box ? '' : `${box.x0}|${box.y0}|${box.x1}|${box.y1}`;
      if (entry.pts === null || (entry.pts !== entry.verts && (entry.perUnit !== cssPerUnit || entry.boxKey !== boxKey))) {
        const cut = { viewBound: false };
        entry.pts = straight() ? entry.verts : polylinePoints(entry.verts, closed, cssPerUnit, box, cut);
        entry.perUnit = cssPerUnit;
        entry.boxKey = cut.viewBound && box ? `${box.x0}|${box.y0}|${box.x1}|${box.y1}` : '';
      }
      return entry.pts;
    },
  };
}

/**
 * The vertices of a polyline with its bulge arcs put in: at the view's CSS pixels per unit, each
 * arc in its share of the pieces a circle of its radius gets (as arcs and circles are drawn);
 * without a scale, in twelve.
 */
export function polylinePoints(
  vertices: readonly (Pt & { bulge?: number })[], closed: boolean, cssPerUnit?: number, box: Box | null = null,
  cut?: { viewBound: boolean },
): Pt[] {
  const out: Pt[] = [];
  const n = vertices.length;
  const last = closed && n >= 2 ? n : n - 1;
  for (let i = 0; i < n; i++) {
    const v = vertices[i]!;
    out.push({ x: v.x, y: v.y });
    if (i < last) {
      const next = vertices[(i + 1) % n]!;
      const bulge = num(v.bulge);
      if (bulge === 0) continue;
      // An arc too large on screen to cut whole within the tolerance is cut finely in the box.
      const inView = box && cssPerUnit !== undefined ? bulgeArcInView(v, next, bulge, cssPerUnit, box) : null;
      if (inView) {
        out.push(...inView);
        if (cut) cut.viewBound = true;
      } else {
        out.push(...bulgeArcPoints(v, next, bulge, bulgePieces(v, next, bulge, cssPerUnit)));
      }
    }
  }
  if (closed && n >= 2) out.push({ x: vertices[0]!.x, y: vertices[0]!.y });
  return out;
}

/** Pieces of the bulge arc from a to b at the view's scale; twelve without one. */
function bulgePieces(a: Pt, b: Pt, bulge: number, cssPerUnit: number | undefined): number {
  if (cssPerUnit === undefined || !Number.isFinite(cssPerUnit) || cssPerUnit <= 0) return 12;
  const sweep = Math.abs(4 * Math.atan(bulge));
  const chord = Math.hypot(b.x - a.x, b.y - a.y);
  const radius = chord / (2 * Math.sin(sweep / 2));
  if (!Number.isFinite(radius)) return 12;
  return Math.max(8, Math.ceil((circlePieces(radius, cssPerUnit) * sweep) / (2 * Math.PI)));
}

/** Draws one item with the style already set on the surface. */
export function drawEntityGeometry(f: PaintFrame, item: DisplayEntity): void {
  const ctx = f.ctx;
  const g = geometrySource(item);
  switch (item.type) {
    case 'Line':
      strokePolyline(f, [{ x: num(g.x1), y: num(g.y1) }, { x: num(g.x2), y: num(g.y2) }]);
      return;
    case 'Circle':
    case 'Arc': {
      const normal = item.type === 'Circle' ? circleNormal(g) : null;
      if (normal) {
        const r = num(g.r);
        strokePolyline(f, circleOutlinePoints(num(g.cx), num(g.cy), r, normal, circlePieces(r, lenCss(f, 1))));
        return;
      }
      const c = toCss(f, num(g.cx), num(g.cy));
      const r = Math.max(0.5, lenCss(f, num(g.r)));
      // Screen y points down, so a counter-clockwise drawing arc is a clockwise screen arc.
      const start = item.type === 'Circle' ? 0 : -num(g.startAngle);
      const end = item.type === 'Circle' ? -2 * Math.PI : -num(g.endAngle);
      beginStroke(f);
      ctx.moveTo(c.x + r * Math.cos(start), c.y + r * Math.sin(start));
      ctx.arc(c.x, c.y, r, start, end, true);
      endStroke(f);
      return;
    }
    case 'Polyline': {
      const closed = g.closed === true || g.closed === 1;
      const packed = packedVertices(g);
      if (packed && !Array.isArray(g.widths) && !packedFacts(packed).bulged
        && (g.plinegen === true || ctx.getLineDash().length === 0)) {
        strokePacked(f, packed, closed);
        return;
      }
      const { verts, pts } = polylineOf(g.vertices, closed);
      if (Array.isArray(g.widths)) {
        // Wide segments are filled outlines; segments of no width stay lines.
        const widths = (g.widths as unknown[]).map((v) => num(v));
        ctx.beginPath();
        for (const outline of wideSegmentOutlines(verts, widths, closed)) tracePath(f, outline);
        ctx.fill('nonzero');
        const n = verts.length;
        for (let i = 0; i < (closed && n >= 2 ? n : n - 1); i++) {
          if (widths[2 * i]! > 0 || widths[2 * i + 1]! > 0) continue;
          strokePolyline(f, polylinePoints([verts[i]!, verts[(i + 1) % n]!], false, f.scale / f.dpr));
        }
        return;
      }
      if (g.plinegen !== true && verts.length > 2 && ctx.getLineDash().length > 0) {
        // Without linetype generation the pattern starts afresh at every vertex: each segment
        // is a path of its own, and a canvas starts its dash anew with every path.
        const n = verts.length;
        for (let i = 0; i < (closed ? n : n - 1); i++) {
          strokePolyline(f, polylinePoints([verts[i]!, verts[(i + 1) % n]!], false, f.scale / f.dpr));
        }
        return;
      }
      strokePolyline(f, pts(f.scale / f.dpr, frameBox(f)));
      return;
    }
    case 'Mline': {
      const verts = points(g.vertices);
      if (verts.length < 2) return;
      const half = num(g.scale, 1) / 2;
      const offsets = Array.isArray(g.offsets) ? (g.offsets as unknown[]).map((v) => num(v)) : [half, -half];
      for (const offset of offsets) strokePolyline(f, mitredOffset(verts, offset));
      return;
    }
    case 'Point':
      cross(f, num(g.x), num(g.y), 3);
      return;
    case 'Ellipse':
      strokePolyline(f, ellipseArcPoints(num(g.cx), num(g.cy), num(g.mx), num(g.my), num(g.ratio, 1),
        num(g.startParam, 0), num(g.endParam, 2 * Math.PI)));
      return;
    case 'Spline': {
      const control = points(g.controlPoints);
      const numbers = (v: unknown) => (Array.isArray(v) ? v.map((x) => num(x, NaN)) : []);
      if (control.length >= 2) {
        strokePolyline(f, nurbsPoints(control, num(g.degree, 3), numbers(g.knots), numbers(g.weights), 16, g.closed === true));
      } else {
        const fit = points(g.fitPoints);
        if (fit.length >= 2) strokePolyline(f, fitSplinePoints(fit, 16, splineEndTangents(g)));
      }
      return;
    }
    case 'Text':
      drawText(f, item);
      return;
    case 'Dimension':
      if (hasDimensionPicture(item)) drawDimension(f, item, isSelected(f.selected, String(item.id)));
      return;
    case 'MLeader':
      drawMLeader(f, item);
      return;
    case 'Hatch': {
      const { loops, viewBound } = hatchLoopsAt(g, f.scale / f.dpr, frameBox(f));
      if (!loops.length) return;
      const segments = hatchSegments(f, item, g, loops, viewBound);
      if (segments === null) {
        ctx.beginPath();
        for (const loop of loops) tracePath(f, loop);
        const gradient = f.selected.has(String(item.id)) ? null : gradientFillOf(g.gradient);
        if (gradient) {
          const saved = ctx.fillStyle;
          ctx.fillStyle = canvasGradient(ctx, gradientPlan(gradient, cssBox(f, loops)));
          ctx.fill('evenodd');
          ctx.fillStyle = saved;
          return;
        }
        ctx.fill('evenodd');
        return;
      }
      ctx.beginPath();
      for (const s of segments) {
        const a = toCss(f, s.a.x, s.a.y), b = toCss(f, s.b.x, s.b.y);
        ctx.moveTo(a.x, a.y);
        ctx.lineTo(b.x, b.y);
      }
      ctx.stroke();
      return;
    }
    case 'Solid': {
      const verts = points(g.vertices);
      if (verts.length < 3) return;
      ctx.beginPath();
      tracePath(f, verts);
      ctx.fill();
      ctx.stroke();
      return;
    }
    case 'XLine':
    case 'Ray': {
      const o = { x: num(g.ox), y: num(g.oy) };
      let dx = num(g.dx, 1), dy = num(g.dy, 0);
      const len = Math.hypot(dx, dy);
      if (len < 1e-12) { dx = 1; dy = 0; } else { dx /= len; dy /= len; }
      const reach = (4 * Math.hypot(f.width / 2, f.height / 2)) / Math.max(f.scale, 1e-6);
      const from = item.type === 'XLine' ? { x: o.x - reach * dx, y: o.y - reach * dy } : o;
      strokePolyline(f, [from, { x: o.x + reach * dx, y: o.y + reach * dy }]);
      return;
    }
    case 'Region': {
      const outer = points(g.outerLoop);
      if (outer.length < 2) return;
      ctx.beginPath();
      tracePath(f, outer);
      for (const inner of Array.isArray(g.innerLoops) ? g.innerLoops.map(points) : []) {
        if (inner.length >= 2) tracePath(f, inner);
      }
      ctx.stroke();
      return;
    }
    case 'Wipeout': {
      const boundary = points(g.boundary);
      if (boundary.length < 2) return;
      ctx.beginPath();
      tracePath(f, boundary);
      ctx.save();
      ctx.fillStyle = BACKGROUND;
      ctx.fill();
      ctx.restore();
      if (g.drawFrame === true) ctx.stroke();
      return;
    }
    case 'Tolerance':
      drawTolerance(f, { ...item, ...g });
      return;
    case 'Image':
      drawImage(f, g);
      return;
    case 'TABLE':
      drawTable(f, { ...item, ...g });
      return;
    case 'PolyFace':
    case 'PolyMesh':
    case '3DFace':
      for (const e of Array.isArray(g.edges) ? (g.edges as Geo[]) : []) {
        strokePolyline(f, [{ x: num(e.x1), y: num(e.y1) }, { x: num(e.x2), y: num(e.y2) }]);
      }
      return;
    case 'Viewport': {
      const cx = num(g.cx), cy = num(g.cy), hw = num(g.width) / 2, hh = num(g.height) / 2;
      // On screen a viewport's edge is a dashed guide; a sheet shows it in its own linetype.
      if (!f.plot) ctx.setLineDash([4, 3]);
      strokePolyline(f, [
        { x: cx - hw, y: cy - hh }, { x: cx + hw, y: cy - hh }, { x: cx + hw, y: cy + hh }, { x: cx - hw, y: cy + hh },
      ], true);
      return;
    }
    case 'AttDef':
    case 'Underlay': {
      const x = finite(g.x) ? num(g.x) : num(g.ox);
      const y = finite(g.y) ? num(g.y) : num(g.oy);
      cross(f, x, y, 5);
      const c = toCss(f, x, y);
      ctx.font = `11px ${MONO_FONT}`;
      ctx.fillText(String(g.tag ?? g.path ?? ''), c.x + 5, c.y - 5);
      return;
    }
    default:
      if (finite(g.startX) && finite(g.endX)) {
        strokePolyline(f, [{ x: num(g.startX), y: num(g.startY) }, { x: num(g.endX), y: num(g.endY) }]);
      }
  }
}
