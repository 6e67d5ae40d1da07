// Canvas 2D painting of the annotation kinds drawn from parts the kernel lists: a dimension's
// picture (its lines, arcs, filled arrowheads and texts, as a saved file shows them) and a
// multileader's leader lines, arrowheads and text.
import type { DisplayEntity } from '../bridge/display_list';
import { normalizeColor } from './colors';
import { lenCss, num, toCss, type PaintFrame } from './paint_frame';
import { drawText } from './text';
import type { Pt } from './tessellate';

type Geo = Record<string, unknown>;

/** Half the opening of a leader's arrowhead, in radians. */
const ARROW_HALF_ANGLE = 0.26;

function numbers(value: unknown): number[] {
  return Array.isArray(value) ? value.map((v) => num(v, NaN)) : [];
}

/** A field of the item itself, else of its geometry object. */
function field(item: DisplayEntity, key: string): unknown {
  return item[key] ?? (item.geometry as Geo | undefined)?.[key];
}

function fillTriangle(f: PaintFrame, a: Pt, b: Pt, c: Pt): void {
  const ctx = f.ctx;
  const [p, q, r] = [toCss(f, a.x, a.y), toCss(f, b.x, b.y), toCss(f, c.x, c.y)];
  ctx.beginPath();
  ctx.moveTo(p.x, p.y);
  ctx.lineTo(q.x, q.y);
  ctx.lineTo(r.x, r.y);
  ctx.closePath();
  ctx.fill();
}

/** A text part in the stroke colour, through the drawing-text painter. */
function drawTextPart(f: PaintFrame, base: DisplayEntity, text: Geo): void {
  drawText(f, { id: base.id, type: 'Text', layer: base.layer, color: base.color, visible: true, ...text });
}

/** True when the item carries a picture the kernel built (every current kernel does). */
export function hasDimensionPicture(item: DisplayEntity): boolean {
  return Array.isArray(field(item, 'picLines'));
}

/**
 * Each part's own colour as the painters draw it, or null where the part takes the item's colour
 * (the kernel lists "picLineColors", "picArcColors", "picFillColors" only when some part has a
 * colour of its own). A selected item is drawn wholly in the selection colour: all null then.
 */
export function partColors(item: DisplayEntity, key: string, count: number, selected: boolean): (string | null)[] {
  const list = selected ? undefined : field(item, key);
  return Array.from({ length: count }, (_v, i) => {
    const c = Array.isArray(list) ? list[i] : null;
    return typeof c === 'string' && c !== '' ? normalizeColor(c) : null;
  });
}

/** A text part's own colour, or null for the item's (and for a selected item). */
export function textPartColor(text: Geo, selected: boolean): string | null {
  return !selected && typeof text.color === 'string' && text.color !== '' ? normalizeColor(text.color) : null;
}

/** Draws a dimension's picture with the item's style already set on the surface. */
export function drawDimension(f: PaintFrame, item: DisplayEntity, selected: boolean): void {
  const ctx = f.ctx;
  const own = { stroke: ctx.strokeStyle, fill: ctx.fillStyle };
  const lines = numbers(field(item, 'picLines'));
  const arcs = numbers(field(item, 'picArcs'));
  const lineColors = partColors(item, 'picLineColors', Math.floor(lines.length / 4), selected);
  const arcColors = partColors(item, 'picArcColors', Math.floor(arcs.length / 5), selected);
  // One path per colour, the item's own first.
  const shades = [null, ...new Set([...lineColors, ...arcColors].filter((c) => c !== null))];
  for (const shade of shades) {
    ctx.strokeStyle = shade ?? own.stroke;
    ctx.beginPath();
    for (let i = 0; i + 3 < lines.length; i += 4) {
      if (lineColors[i / 4] !== shade) continue;
      if (![lines[i], lines[i + 1], lines[i + 2], lines[i + 3]].every(Number.isFinite)) continue;
      const a = toCss(f, lines[i]!, lines[i + 1]!);
      const b = toCss(f, lines[i + 2]!, lines[i + 3]!);
      ctx.moveTo(a.x, a.y);
      ctx.lineTo(b.x, b.y);
    }
    for (let i = 0; i + 4 < arcs.length; i += 5) {
      if (arcColors[i / 5] !== shade) continue;
      const [cx, cy, r, a0, a1] = arcs.slice(i, i + 5) as [number, number, number, number, number];
      if (![cx, cy, r, a0, a1].every(Number.isFinite)) continue;
      const c = toCss(f, cx, cy);
      const rr = Math.max(0.5, lenCss(f, r));
      // Screen y points down: a counter-clockwise drawing arc is a clockwise screen arc.
      ctx.moveTo(c.x + rr * Math.cos(-a0), c.y + rr * Math.sin(-a0));
      ctx.arc(c.x, c.y, rr, -a0, -a1, true);
    }
    ctx.stroke();
  }
  ctx.strokeStyle = own.stroke;
  const fills = numbers(field(item, 'picFills'));
  const fillColors = partColors(item, 'picFillColors', Math.floor(fills.length / 6), selected);
  for (let i = 0; i + 5 < fills.length; i += 6) {
    const t = fills.slice(i, i + 6);
    if (!t.every(Number.isFinite)) continue;
    ctx.fillStyle = fillColors[i / 6] ?? own.fill;
    fillTriangle(f, { x: t[0]!, y: t[1]! }, { x: t[2]!, y: t[3]! }, { x: t[4]!, y: t[5]! });
  }
  const texts = field(item, 'picTexts');
  for (const text of Array.isArray(texts) ? texts : []) {
    if (!text || typeof text !== 'object') continue;
    ctx.fillStyle = textPartColor(text as Geo, selected) ?? own.fill;
    drawTextPart(f, item, text as Geo);
  }
  ctx.fillStyle = own.fill;
}

/** The leader lines and arrowhead triangles of a multileader, in drawing units. */
export function mleaderGeometry(g: Geo, pixelsPerUnit: number): { segments: [Pt, Pt][]; triangles: [Pt, Pt, Pt][] } {
  const p = pixelsPerUnit > 0 ? pixelsPerUnit : 1;
  const length = Math.max(4, num(g.arrowSize, 2.5) * p) / p;
  const segments: [Pt, Pt][] = [];
  const triangles: [Pt, Pt, Pt][] = [];
  for (const leader of Array.isArray(g.leaders) ? (g.leaders as Geo[]) : []) {
    const verts = (Array.isArray(leader?.vertices) ? (leader.vertices as Geo[]) : [])
      .filter((v) => v && Number.isFinite(num(v.x, NaN)) && Number.isFinite(num(v.y, NaN)))
      .map((v) => ({ x: num(v.x), y: num(v.y) }));
    if (verts.length < 2) continue;
    for (let i = 0; i + 1 < verts.length; i++) segments.push([verts[i]!, verts[i + 1]!]);
    const arrow = leader.arrow as Geo | undefined;
    const tip = arrow && Number.isFinite(num(arrow.x, NaN)) ? { x: num(arrow.x), y: num(arrow.y) } : verts[0]!;
    const from = verts[1]!;
    const a = Math.atan2(tip.y - from.y, tip.x - from.x);
    triangles.push([
      tip,
      { x: tip.x - length * Math.cos(a - ARROW_HALF_ANGLE), y: tip.y - length * Math.sin(a - ARROW_HALF_ANGLE) },
      { x: tip.x - length * Math.cos(a + ARROW_HALF_ANGLE), y: tip.y - length * Math.sin(a + ARROW_HALF_ANGLE) },
    ]);
  }
  return { segments, triangles };
}

/** Draws a multileader's leaders, arrowheads and text with the style already set. */
export function drawMLeader(f: PaintFrame, item: DisplayEntity): void {
  const g = { ...item, ...((item.geometry as Geo | undefined) ?? {}) } as Geo;
  const ctx = f.ctx;
  const { segments, triangles } = mleaderGeometry(g, f.scale / f.dpr);
  ctx.beginPath();
  for (const [a, b] of segments) {
    const p = toCss(f, a.x, a.y);
    const q = toCss(f, b.x, b.y);
    ctx.moveTo(p.x, p.y);
    ctx.lineTo(q.x, q.y);
  }
  ctx.stroke();
  for (const [a, b, c] of triangles) fillTriangle(f, a, b, c);
  const text = String(g.text ?? '');
  if (text === '') return;
  drawTextPart(f, item, {
    text,
    x: g.textX,
    y: g.textY,
    height: num(g.textHeight, 2.5),
    rotation: num(g.textRotation, num(g.rotation)),
    widthFactor: num(g.textWidthFactor, 1),
    alignmentH: num(g.textAlignmentH),
    alignmentV: num(g.textAlignmentV),
    referenceWidth: num(g.textReferenceWidth),
    mirrorX: g.mirrorX === true,
  });
}
