// Canvas 2D painting of the tabular annotations: feature control frames (TOLERANCE) with their
// geometric symbols in boxes, and TABLE items as a grid with their cell texts.
import { CJK_SANS } from './fonts';
import { num, textPx, toCss, type PaintFrame } from './paint_frame';
import { stripMtextCodes } from './text_codes';

/**
 * The letters of the geometric-tolerance symbol font and the characters that show them. Position,
 * cylindricity, symmetry and total runout have code points of their own that no font installed
 * with the page draws, so they show as the nearest shapes that every install has (a circled
 * cross, a slashed circle, three bars, a double arrow) rather than as empty boxes.
 */
const GDT_SYMBOLS: Record<string, string> = {
  a: '\u2220', b: '\u27c2', c: '\u23e5', d: '\u2313', e: '\u25cb', f: '\u2225', g: '\u2298',
  h: '\u2197', i: '\u2261', j: '\u2295', k: '\u2312', l: '\u24c1', m: '\u24c2', n: '\u2300',
  p: '\u24c5', r: '\u25ce', s: '\u24c8', t: '\u21d7', u: '\u2014',
};

/**
 * The rows of boxes of a feature control frame: rows split at "^J", boxes at "%%v"; symbol-font
 * letters become their symbols, other formatting codes are dropped.
 */
export function toleranceRows(code: string): string[][] {
  return code.split(/\^J/).map((row) => row.split(/%%[vV]/).map((box) => {
    const symbols = box.replace(/\{\\[Ff]gdt(?:\.shx)?(?:\|[^;]*)?;([^}]*)\}/gi, (_m, letters: string) =>
      [...letters].map((c) => GDT_SYMBOLS[c.toLowerCase()] ?? c).join(''));
    return stripMtextCodes(symbols).replace(/[{}]/g, '').trim();
  }));
}

/** Height of one frame row in text heights; each box leaves half a text height on either side. */
const ROW_HEIGHT = 2;
const SIDE = 0.5;

export function drawTolerance(f: PaintFrame, g: Record<string, unknown>): void {
  const rows = toleranceRows(String(g.geomChar ?? ''));
  const h = num(g.height, 2.5) > 0 ? num(g.height, 2.5) : 2.5;
  const px = textPx(f, h);
  const ctx = f.ctx;
  const at = toCss(f, num(g.x), num(g.y));
  ctx.save();
  ctx.translate(at.x, at.y);
  ctx.rotate(-num(g.rotation));
  ctx.font = `${px / 0.7}px 'Liberation Sans', ${CJK_SANS}, sans-serif`;
  ctx.textBaseline = 'middle';
  ctx.textAlign = 'left';
  const rowPx = ROW_HEIGHT * px;
  // The insertion point is the middle of the first row's left edge.
  rows.forEach((boxes, r) => {
    const top = -rowPx / 2 + r * rowPx;
    let left = 0;
    for (const box of boxes) {
      if (box === '' && boxes.length === 1) continue;
      const width = Math.max(rowPx, ctx.measureText(box).width + 2 * SIDE * px);
      ctx.strokeRect(left, top, width, rowPx);
      ctx.fillText(box, left + (width - ctx.measureText(box).width) / 2, top + rowPx / 2);
      left += width;
    }
  });
  ctx.restore();
}

export function drawTable(f: PaintFrame, g: Record<string, unknown>): void {
  const rows = Math.floor(num(g.rows)), cols = Math.floor(num(g.cols));
  if (!(rows > 0) || !(cols > 0)) return;
  const header = num(g.headerHeight, 8), body = num(g.rowHeight, 6);
  const widthsIn = Array.isArray(g.colWidths) ? (g.colWidths as unknown[]) : [];
  const widths = Array.from({ length: cols }, (_v, i) => {
    const w = num(widthsIn[i], 20);
    return w > 0 ? w : 20;
  });
  const heights = Array.from({ length: rows }, (_v, i) => (i === 0 ? header : body));
  const x0 = num(g.x), y0 = num(g.y);
  const total = { w: widths.reduce((a, b) => a + b, 0), h: heights.reduce((a, b) => a + b, 0) };
  const ctx = f.ctx;
  ctx.beginPath();
  const line = (ax: number, ay: number, bx: number, by: number) => {
    const a = toCss(f, ax, ay), b = toCss(f, bx, by);
    ctx.moveTo(a.x, a.y);
    ctx.lineTo(b.x, b.y);
  };
  line(x0, y0, x0 + total.w, y0);
  line(x0 + total.w, y0, x0 + total.w, y0 - total.h);
  line(x0 + total.w, y0 - total.h, x0, y0 - total.h);
  line(x0, y0 - total.h, x0, y0);
  let y = y0;
  for (let r = 0; r < rows - 1; r++) line(x0, (y -= heights[r]!), x0 + total.w, y);
  let x = x0;
  for (let c = 0; c < cols - 1; c++) line((x += widths[c]!), y0, x, y0 - total.h);
  ctx.stroke();
  const cells = Array.isArray(g.cells) ? (g.cells as unknown[]) : [];
  let top = y0;
  for (let r = 0; r < rows; r++) {
    const row = Array.isArray(cells[r]) ? (cells[r] as Record<string, unknown>[]) : [];
    let left = x0;
    for (let c = 0; c < cols; c++) {
      const cell = row[c];
      const text = cell ? stripMtextCodes(String(cell.text ?? '')) : '';
      if (text !== '') {
        ctx.font = `${textPx(f, cell!.height)}px 'Liberation Sans', ${CJK_SANS}, sans-serif`;
        const at = toCss(f, left + 0.08 * widths[c]!, top - 0.7 * heights[r]!);
        ctx.fillText(text, at.x, at.y);
      }
      left += widths[c]!;
    }
    top -= heights[r]!;
  }
}
