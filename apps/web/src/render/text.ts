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

export function drawPlainText(f: PaintFrame, item: DisplayEntity): void {
  const g = { ...item, ...(item.geometry ?? {}) } as Record<string, unknown>;
  const pos = (g.position ?? {}) as Record<string, unknown>;
  const x = num(g.x, num(pos.x));
  const y = num(g.y, num(pos.y));
  const px = textPx(f, g.height);
  const lines = plainTextLines(String(g.text ?? ''));
  if (!lines.some((l) => l !== '')) return;
  const widthFactor = Math.abs(num(g.widthFactor, 1)) || 1;
  const mirrorX = g.mirrorX === true ? -1 : 1;
  const mirrorY = g.mirrorY === true ? -1 : 1;
  const alignH = num(g.alignmentH ?? g.alignment_h, 0);
  const alignV = num(g.alignmentV ?? g.alignment_v, 0);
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
  // Vertical alignment: 0 baseline, 1 bottom, 2 middle, 3 top of the first line's capitals.
  const top = alignV === 3 ? px : alignV === 2 ? px - blockHeight / 2 : alignV === 1 ? -lineStep * (lines.length - 1) : 0;
  lines.forEach((line, i) => {
    if (line === '') return;
    const width = ctx.measureText(line).width;
    const dx = alignH === 1 || alignH === 4 ? -width / 2 : alignH === 2 ? -width : 0;
    ctx.fillText(line, dx, top + i * lineStep);
  });
  ctx.restore();
}
