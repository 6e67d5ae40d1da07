// Drawing text on Canvas 2D: a text item laid out by the shared text layout and painted in its
// frame (insertion point, rotation, width factor, mirroring), with MTEXT runs in their own font,
// height, width and colour, stacked fractions and under/over/strike rules.
import type { DisplayEntity } from '../bridge/display_list';
import { normalizeColor } from './colors';
import { CJK_SANS } from './fonts';
import {
  fillVisiblePart, forgetLongTexts, LONG_TEXT, longLayout, longMeasures, summedWidth, visibleBox, type LocalBox,
} from './long_text';
import { num, textPx, toCss, type PaintFrame } from './paint_frame';
import type { MtextRun, MtextStyle } from './text_codes';
import {
  capHeightRatio, cssFontFamily, layoutText, RULE_THICKNESS, STACK_SCALE, stackWidthEm, textItemFields, twoPointFrame,
  type TextMeasures,
} from './text_layout';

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

/** A CSS family list with the CJK face before its generic family, so no glyph shows as a box. */
export function withCjkFallback(family: string): string {
  const m = /^(.*),\s*(sans-serif|serif|monospace)$/.exec(family);
  return m ? `${m[1]}, ${CJK_SANS}, ${m[2]}` : `${family}, ${CJK_SANS}`;
}

interface FontChoice {
  family: string;
  ratio: number;
}

const measuredRatios = new Map<string, number>();

/** Forgets measured capital heights: a face that has just loaded measures differently. */
export function forgetFontRatios(): void {
  measuredRatios.clear();
  forgetLongTexts();
}

/**
 * The capital height of the face the browser really uses for the family: a family list falls back
 * to whatever the install has (Courier New is Liberation Mono here, with taller capitals), and
 * sizing by the nominal face's ratio would draw the text too big. The table's ratio stands in
 * where nothing can be measured.
 */
export function fontRatio(family: string): number {
  let ratio = measuredRatios.get(family);
  if (ratio !== undefined) return ratio;
  ratio = capHeightRatio(family);
  if (typeof document !== 'undefined') {
    const ctx = document.createElement('canvas').getContext('2d');
    if (ctx) {
      ctx.font = `100px ${withCjkFallback(family)}`;
      const ascent = ctx.measureText('H').actualBoundingBoxAscent;
      if (Number.isFinite(ascent) && ascent > 10 && ascent < 100) ratio = ascent / 100;
    }
  }
  measuredRatios.set(family, ratio);
  return ratio;
}

function fontFor(base: FontChoice, style: MtextStyle): FontChoice {
  if (style.font === null) return base;
  // A \f code names the face first; its bold, italic and code-page parts follow a bar.
  const family = cssFontFamily(style.font.split('|')[0]!.trim());
  return { family, ratio: fontRatio(family) };
}

function fontCss(font: FontChoice, px: number): string {
  return `${px / font.ratio}px ${withCjkFallback(font.family)}`;
}

/** Measures in text heights on a Canvas 2D context for a text of `px` pixels per text height. */
export function canvasMeasures(ctx: CanvasRenderingContext2D, base: FontChoice, px: number): TextMeasures {
  const cache = new Map<string, number>();
  const measure = (text: string, font: FontChoice, hf: number): number => {
    const key = `${font.family}|${hf}|${text}`;
    let w = cache.get(key);
    if (w === undefined) {
      ctx.font = fontCss(font, px * hf);
      w = ctx.measureText(text).width / px;
      cache.set(key, w);
    }
    return w;
  };
  return {
    plain: (text) => measure(text, base, 1),
    run: (run: MtextRun) => {
      const font = fontFor(base, run.style);
      const hf = run.style.heightFactor, wf = run.style.widthFactor;
      if (run.stack) return stackWidthEm(run.stack, (t) => measure(t, font, 1) * wf) * hf;
      return measure(run.text, font, hf) * wf;
    },
  };
}

function runColor(style: MtextStyle, fallback: string): string {
  if (style.trueColor !== null) return '#' + style.trueColor.toString(16).padStart(6, '0').toUpperCase();
  if (style.colorAci !== null && style.colorAci >= 1 && style.colorAci <= 255) return normalizeColor(String(style.colorAci));
  return fallback;
}

export function drawText(f: PaintFrame, item: DisplayEntity): void {
  const g = { ...item, ...(item.geometry ?? {}) } as Record<string, unknown>;
  const pos = (g.position ?? {}) as Record<string, unknown>;
  const x = num(g.x, num(pos.x));
  const y = num(g.y, num(pos.y));
  const fields = textItemFields(g);
  if (fields.text === '') return;
  const px = textPx(f, g.height);
  const family = cssFontFamily(String(g.styleName ?? g.style_name ?? ''), String(g.fontFile ?? g.font_file ?? ''));
  const base = { family, ratio: fontRatio(family) };
  const ctx = f.ctx;
  // A long text is laid out once for every zoom and only what the canvas shows of it is drawn.
  const long = fields.text.length >= LONG_TEXT;
  const measures = long
    ? longMeasures(ctx, fontCss, base, (run) => fontFor(base, run.style))
    : canvasMeasures(ctx, base, px);
  const laid = long
    ? longLayout(fields, family, () => measures, (t, from, to) => summedWidth(ctx, fontCss, base, 1, t, from, to))
    : layoutText(fields, measures);
  // A long text still being laid out in steps is drawn once it is whole.
  if (!laid) return;
  let layout = laid;
  const wf = Math.abs(num(g.widthFactor, 1));
  const widthFactor = wf > 1e-6 ? wf : 1;
  const mirrorX = g.mirrorX === true || num(g.widthFactor, 1) < 0 ? -1 : 1;
  const mirrorY = g.mirrorY === true ? -1 : 1;
  const color = String(ctx.fillStyle);
  const fx = num(g.firstX, NaN), fy = num(g.firstY, NaN);
  const first = Number.isFinite(fx) && Number.isFinite(fy) ? { x: fx, y: fy } : null;
  const span = layout.lines.length === 1
    ? twoPointFrame(fields.alignmentH, first, { x, y }, fields.height, widthFactor, layout.lines[0]!.width)
    : null;
  ctx.save();
  if (span) {
    // The text runs along the baseline from its first point to its second.
    const at = toCss(f, span.x, span.y);
    ctx.translate(at.x, at.y);
    ctx.rotate(-span.rotation);
    ctx.scale(mirrorX * span.scaleX, mirrorY * span.scaleY);
    layout = { ...layout, lines: [{ ...layout.lines[0]!, x: 0, y: 0 }] };
  } else {
    const at = toCss(f, x, y);
    ctx.translate(at.x, at.y);
    ctx.rotate(-num(g.rotation));
    ctx.scale(mirrorX * widthFactor, mirrorY);
  }
  // A slanted text leans its glyphs forward by the oblique angle; up is -y on the canvas.
  const oblique = num(g.oblique);
  if (oblique !== 0 && Math.abs(oblique) < 1.5) ctx.transform(1, 0, -Math.tan(oblique), 1, 0, 0);
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  const shown: LocalBox | null = long ? visibleBox(ctx) : null;
  for (const line of layout.lines) {
    let cx = line.x * px;
    const baseline = -line.y * px;
    // Lines well above or below the canvas are passed over: a long text may have thousands.
    if (shown && (baseline - 3 * px > shown.y1 || baseline + 3 * px < shown.y0)) continue;
    for (const run of line.runs) {
      const w = measures.run(run) * px;
      if (shown && (cx > shown.x1 || cx + w < shown.x0)) {
        cx += w;
        continue;
      }
      const font = fontFor(base, run.style);
      const hf = run.style.heightFactor;
      ctx.fillStyle = runColor(run.style, color);
      if (run.stack) drawStack(ctx, run, font, px, cx, baseline, w, measures);
      else {
        ctx.font = fontCss(font, px * hf);
        ctx.save();
        ctx.translate(cx, baseline);
        const wf = run.style.widthFactor;
        ctx.scale(wf, 1);
        if (shown && run.text.length >= LONG_TEXT / 4 && wf > 0) {
          // Glyphs under a pixel high show as a grey band whatever is drawn: the band is drawn.
          if (px * hf < 1) {
            const a = Math.max(0, (shown.x0 - cx) / wf), b = Math.min(w / wf, (shown.x1 - cx) / wf);
            if (b > a) ctx.fillRect(a, -0.7 * px * hf, b - a, 0.7 * px * hf);
          } else fillVisiblePart(ctx, fontCss, font, hf, px, run.text, (shown.x0 - cx) / wf, (shown.x1 - cx) / wf);
        } else {
          ctx.fillText(run.text, 0, 0);
        }
        ctx.restore();
      }
      const rule = Math.max(1, RULE_THICKNESS * px);
      const s = run.style;
      if (w > 0) {
        // Under the descenders, where a rule never crosses a letter.
        if (s.underline) ctx.fillRect(cx, baseline + 0.2 * hf * px, w, rule);
        if (s.overline) ctx.fillRect(cx, baseline - 0.82 * hf * px - rule / 2, w, rule);
        if (s.strike) ctx.fillRect(cx, baseline - 0.3 * hf * px - rule / 2, w, rule);
      }
      cx += w;
    }
  }
  ctx.fillStyle = color;
  ctx.restore();
}

function drawStack(
  ctx: CanvasRenderingContext2D, run: MtextRun, font: FontChoice, px: number, left: number, baseline: number,
  width: number, measures: TextMeasures,
): void {
  const stack = run.stack!;
  const hf = run.style.heightFactor, wf = run.style.widthFactor;
  const part = (t: string) => measures.run({ text: t, style: { ...run.style, heightFactor: 1 } });
  const inner = Math.max(part(stack.num), part(stack.den)) * STACK_SCALE * hf * px;
  const margin = (width - inner) / 2;
  const small = px * STACK_SCALE * hf;
  const draw = (t: string, dy: number) => {
    const tw = part(t) * STACK_SCALE * hf * px;
    ctx.font = fontCss(font, small);
    ctx.save();
    ctx.translate(left + margin + (inner - tw) / 2, baseline + dy);
    ctx.scale(wf, 1);
    ctx.fillText(t, 0, 0);
    ctx.restore();
  };
  draw(stack.num, -0.32 * hf * px);
  draw(stack.den, 0.52 * hf * px);
  if (stack.kind === 'bar') {
    const rule = Math.max(1, RULE_THICKNESS * px);
    ctx.fillRect(left + margin / 2, baseline - 0.22 * hf * px - rule / 2, width - margin, rule);
  } else if (stack.kind === 'slash') {
    ctx.font = fontCss(font, px * hf);
    const sw = ctx.measureText('/').width;
    ctx.fillText('/', left + (width - sw) / 2, baseline + 0.1 * hf * px);
  }
}
