// Single-line drawing text on Canvas 2D: the plain lines of a text item, placed by its insertion
// point, rotation, width factor, mirroring and alignment. Formatted MTEXT runs are left to the
// full text layout.
import type { DisplayEntity } from '../bridge/display_list';
import { DRAWING_FONT } from './fonts';
import { num, textPx, toCss, type PaintFrame } from './paint_frame';

/** Cap height of the drawing font as a share of its em size. */
const CAP_HEIGHT_RATIO = 0.7;

const SPECIAL: Record<string, string> = { c: '⌀', d: '°', p: '±', '%': '%' };

/**
 * The plain lines of a text: DXF %% codes decoded, MTEXT paragraph breaks split, and the other
 * MTEXT formatting codes and grouping braces dropped.
 */
export function plainTextLines(raw: string): string[] {
  let text = raw.replace(/%%([cdpCDP%])/g, (_m, c: string) => SPECIAL[c.toLowerCase()] ?? c);
  text = text.replace(/%%(\d{3})/g, (_m, code: string) => String.fromCharCode(Number(code)));
  text = text.replace(/\\[Pp]/g, '\n').replace(/\\~/g, '\u00a0');
  text = text.replace(/\\S([^;]*?)[#^/]([^;]*);/g, '$1/$2');
  text = text.replace(/\\[ACcFfHhQqTtWw][^;]*;/g, '').replace(/\\[LlOoKkNn]/g, '');
  text = text.replace(/\\([\\{}])/g, '\u0000$1').replace(/[{}]/g, '').replace(/\u0000/g, '');
  return text.split(/\r?\n/);
}

/** A piece of a line with its underline and overline state (toggled by %%u and %%o). */
interface Run {
  text: string;
  under: boolean;
  over: boolean;
}

export function textRuns(line: string): Run[] {
  const runs: Run[] = [];
  let under = false, over = false;
  for (const part of line.split(/(%%[uUoO])/)) {
    if (/^%%[uU]$/.test(part)) under = !under;
    else if (/^%%[oO]$/.test(part)) over = !over;
    else if (part !== '') runs.push({ text: part, under, over });
  }
  return runs;
}

/** Below the baseline to the bottom of the descenders, as a share of the cap height. */
const DESCENT_RATIO = 0.3;

export function drawPlainText(f: PaintFrame, item: DisplayEntity): void {
  const g = { ...item, ...(item.geometry ?? {}) } as Record<string, unknown>;
  const pos = (g.position ?? {}) as Record<string, unknown>;
  const x = num(g.x, num(pos.x));
  const y = num(g.y, num(pos.y));
  const px = textPx(f, g.height);
  const lines = plainTextLines(String(g.text ?? '')).map(textRuns);
  if (!lines.some((l) => l.length > 0)) return;
  const widthFactor = Math.abs(num(g.widthFactor, 1)) || 1;
  const mirrorX = g.mirrorX === true ? -1 : 1;
  const mirrorY = g.mirrorY === true ? -1 : 1;
  const alignH = num(g.alignmentH ?? g.alignment_h, 0);
  let alignV = num(g.alignmentV ?? g.alignment_v, 0);
  const single = lines.length === 1 && !(num(g.referenceWidth) > 0);
  // MIDDLE centres the text both ways whatever the vertical alignment says.
  if (alignH === 4) alignV = 2;
  const ctx = f.ctx;
  const at = toCss(f, x, y);
  ctx.save();
  ctx.translate(at.x, at.y);
  ctx.rotate(-num(g.rotation));
  ctx.scale(mirrorX * widthFactor, mirrorY);
  ctx.font = `${px / CAP_HEIGHT_RATIO}px ${DRAWING_FONT}`;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  const lineStep = (px * 5) / 3;
  const blockHeight = px + lineStep * (lines.length - 1);
  // Vertical alignment: 0 baseline, 1 bottom (of the descenders for one line), 2 middle of the
  // capitals, 3 top of the first line's capitals.
  const bottom = single ? -DESCENT_RATIO * px : -lineStep * (lines.length - 1);
  const top = alignV === 3 ? px : alignV === 2 ? px - blockHeight / 2 : alignV === 1 ? bottom : 0;
  const rule = Math.max(0.5, px / 15);
  lines.forEach((runs, i) => {
    if (runs.length === 0) return;
    const widths = runs.map((r) => ctx.measureText(r.text).width);
    const width = widths.reduce((a, b) => a + b, 0);
    // Without its first point an ALIGNED or FIT text ends at the point it has: drawn right aligned.
    const dx = alignH === 1 || alignH === 4 ? -width / 2 : alignH === 2 || alignH === 3 || alignH === 5 ? -width : 0;
    const baseline = top + i * lineStep;
    let cx = dx;
    runs.forEach((r, k) => {
      ctx.fillText(r.text, cx, baseline);
      if (r.under) ctx.fillRect(cx, baseline + 0.2 * px, widths[k]!, rule);
      if (r.over) ctx.fillRect(cx, baseline - 1.2 * px - rule, widths[k]!, rule);
      cx += widths[k]!;
    });
  });
  ctx.restore();
}
