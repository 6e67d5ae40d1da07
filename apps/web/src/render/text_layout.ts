// Text layout shared by the painters: the font of a text style, wrapping at the reference width,
// MTEXT columns, and the place of each line by the item's alignment. Distances are in text heights
// in the text's own frame (x along the text, y up); the painter supplies how glyphs measure.
import {
  defaultStyle, finishSteps, hasRichFormatting, parseMtextSteps, sameStyle, splitPlainLines,
  type MtextLine, type MtextRun, type MtextStack, type MtextStyle, type PlainLine,
} from './text_codes';

export const LINE_SPACING = 5 / 3;
export const STACK_SCALE = 0.7;
export const RULE_THICKNESS = 0.06;

const TIMES = '"Times New Roman", Times, serif';
const COURIER = '"Courier New", Courier, monospace';
const LIBERATION = '"Liberation Sans", sans-serif';

export function cssFontFamily(styleName: string | null | undefined, fontFile?: string | null): string {
  const raw = (fontFile && fontFile.trim() !== '' ? fontFile : styleName ?? '').toLowerCase();
  const name = raw.replace(/\.(ttf|otf|shx)$/i, '');
  // Stroke (SHX) fonts are proportional: txt, simplex, romans and the like are set in the
  // drawing face, so that a text runs as long as it does where the font exists.
  if (raw.endsWith('.shx')) return name.includes('courier') || name.includes('mono') ? COURIER : LIBERATION;
  if (name.includes('arial')) return 'Arial, Helvetica, sans-serif';
  if (name.includes('tahoma')) return 'Tahoma, Geneva, sans-serif';
  if (name.includes('times') || name.includes('roman')) return TIMES;
  if (name.includes('courier') || name.includes('mono')) return COURIER;
  if (name.includes('segoe') || name.includes('calibri') || name.includes('verdana')) return `${name.trim()}, sans-serif`;
  return LIBERATION;
}

export function capHeightRatio(family: string): number {
  const f = family.toLowerCase();
  if (f.includes('liberation sans')) return 1409 / 2048;
  if (f.includes('arial') || f.includes('helvetica')) return 0.716;
  if (f.includes('times')) return 0.662;
  if (f.includes('courier')) return 0.571;
  if (f.includes('tahoma') || f.includes('verdana')) return 0.727;
  if (f.includes('segoe')) return 0.7;
  if (f.includes('calibri')) return 0.644;
  return 0.7;
}

export function alignOffsetX(alignmentH: number, lineWidth: number): number {
  if (alignmentH === 1 || alignmentH === 4) return -lineWidth / 2;
  if (alignmentH === 2) return -lineWidth;
  return 0;
}

export function firstBaselineOffset(alignmentH: number, alignmentV: number, lineCount: number): number {
  if (alignmentH === 4 || alignmentV === 2) return ((lineCount - 1) * LINE_SPACING - 0.72) / 2;
  if (alignmentV === 3) return -0.8;
  if (alignmentV === 1) return (lineCount - 1) * LINE_SPACING + 0.2;
  return 0;
}

/** Width in text heights of a piece of plain text. */
export type PlainMeasure = (text: string) => number;

/** Work made in steps: a generator that pauses now and then and returns what it made. */
export type Steps<T> = Generator<void, T, void>;

/**
 * Characters read or measured between the pauses of a layout made in steps; a longer piece of one
 * style is measured in parts of this size.
 */
const STEP_CHARS = 4096;

/** Counts the work since the last pause: `due` says when it is time for the next. */
class Pacer {
  private done = 0;
  due(chars: number): boolean {
    this.done += chars;
    if (this.done < STEP_CHARS) return false;
    this.done = 0;
    return true;
  }
}

/** Where a piece of a UTF-16 text may end at or after `i` without splitting a surrogate pair. */
function pieceEnd(text: string, i: number): number {
  if (i >= text.length) return text.length;
  const c = text.charCodeAt(i - 1);
  return c >= 0xd800 && c <= 0xdbff ? i + 1 : i;
}

/** The width of a plain text, a piece at a time when it is long. */
function* plainWidth(text: string, measure: PlainMeasure, pace: Pacer): Steps<number> {
  if (text.length <= STEP_CHARS) {
    if (pace.due(text.length)) yield;
    return measure(text);
  }
  let sum = 0;
  for (let at = 0; at < text.length;) {
    const to = pieceEnd(text, at + STEP_CHARS);
    sum += measure(text.slice(at, to));
    at = to;
    yield;
  }
  return sum;
}

/** The width of a line's runs in order, a run of thousands of characters a piece at a time. */
function* runsWidth(runs: readonly MtextRun[], measure: RunMeasure, pace: Pacer): Steps<number> {
  let sum = 0;
  for (const r of runs) {
    if (r.stack || r.text.length <= STEP_CHARS) {
      if (pace.due(r.text.length)) yield;
      sum += measure(r);
      continue;
    }
    for (let at = 0; at < r.text.length;) {
      const to = pieceEnd(r.text, at + STEP_CHARS);
      sum += measure({ ...r, text: r.text.slice(at, to) });
      at = to;
      yield;
    }
  }
  return sum;
}

/** Breaks a too-wide sequence of items (characters or words) into lines that fit. */
function* breakWords<T>(
  words: T[][], maxWidth: number, width: (items: T[]) => Steps<number>, space: (next: T[]) => T[],
  unbreakable: (word: T[]) => boolean,
): Steps<T[][]> {
  // Widths add up as a line grows, so each word and each character of a broken word is measured
  // once: a text of millions of characters wraps in time linear in its length.
  const out: T[][] = [];
  let line: T[] = [];
  let lineWidth = 0;
  const push = () => {
    out.push(line);
    line = [];
    lineWidth = 0;
  };
  const append = (items: readonly T[], itemsWidth: number) => {
    for (const item of items) line.push(item);
    lineWidth += itemsWidth;
  };
  for (const word of words) {
    const wordWidth = yield* width(word);
    if (line.length) {
      const gap = space(word);
      const gapWidth = yield* width(gap);
      if (lineWidth + gapWidth + wordWidth <= maxWidth) {
        append(gap, gapWidth);
        append(word, wordWidth);
        continue;
      }
      push();
    }
    if (wordWidth <= maxWidth || unbreakable(word)) {
      append(word, wordWidth);
      if (wordWidth > maxWidth) push();
      continue;
    }
    // A word wider than a line of its own is broken between characters.
    for (const item of word) {
      const itemWidth = yield* width([item]);
      if (line.length && lineWidth + itemWidth > maxWidth) push();
      append([item], itemWidth);
    }
  }
  if (line.length || !out.length) out.push(line);
  return out;
}

/** Appends one by one: spreading a list into push() fails past the engine's argument limit. */
function appendAll<T>(out: T[], items: readonly T[]): void {
  for (const item of items) out.push(item);
}

export function wrapPlainLines(lines: readonly PlainLine[], maxWidth: number, measure: PlainMeasure): PlainLine[] {
  return finishSteps(wrapPlainLinesSteps(lines, maxWidth, measure, new Pacer()));
}

function* wrapPlainLinesSteps(
  lines: readonly PlainLine[], maxWidth: number, measure: PlainMeasure, pace: Pacer,
): Steps<PlainLine[]> {
  if (!(maxWidth > 0)) return [...lines];
  const out: PlainLine[] = [];
  for (const line of lines) {
    if (pace.due(1)) yield;
    if (line.text === '' || (yield* plainWidth(line.text, measure, pace)) <= maxWidth) {
      out.push({ ...line });
      continue;
    }
    const made = yield* breakPlainWords(line.text, maxWidth, measure, pace);
    if (line.colBreak) made[made.length - 1]!.colBreak = true;
    appendAll(out, made);
  }
  return out.length ? out : [{ text: '', advanceEm: 0 }];
}

/**
 * `breakWords` over the words of a plain line kept as strings: a text of megabytes would
 * otherwise become an array per word and a string per character before a line is made.
 */
function* breakPlainWords(text: string, maxWidth: number, measure: PlainMeasure, pace: Pacer): Steps<PlainLine[]> {
  const out: PlainLine[] = [];
  let parts: string[] = [];
  let lineWidth = 0;
  const push = () => {
    out.push({ text: parts.join(''), advanceEm: 0 });
    parts = [];
    lineWidth = 0;
  };
  const gapWidth = measure(' ');
  for (const word of text.split(' ')) {
    if (word === '') continue;
    const wordWidth = yield* plainWidth(word, measure, pace);
    if (parts.length) {
      if (lineWidth + gapWidth + wordWidth <= maxWidth) {
        parts.push(' ', word);
        lineWidth += gapWidth + wordWidth;
        continue;
      }
      push();
    }
    if (wordWidth <= maxWidth) {
      parts.push(word);
      lineWidth += wordWidth;
      continue;
    }
    // A word wider than a line of its own is broken between characters.
    for (const ch of word) {
      if (pace.due(1)) yield;
      const chWidth = measure(ch);
      if (parts.length && lineWidth + chWidth > maxWidth) push();
      parts.push(ch);
      lineWidth += chWidth;
    }
  }
  if (parts.length || !out.length) push();
  return out;
}

/** One character of a formatted line, or one stack. */
interface RichChar {
  ch: string;
  style: MtextStyle;
  stack?: MtextStack;
}

/** Width in text heights of one run (a stack or a piece of text in one style). */
export type RunMeasure = (run: MtextRun) => number;

function charsToRuns(chars: readonly RichChar[]): MtextRun[] {
  const runs: MtextRun[] = [];
  for (const c of chars) {
    const last = runs[runs.length - 1];
    if (c.stack) runs.push({ text: c.ch, style: c.style, stack: c.stack });
    else if (last && !last.stack && sameStyle(last.style, c.style)) last.text += c.ch;
    else runs.push({ text: c.ch, style: c.style });
  }
  return runs;
}

export function lineWidth(runs: readonly MtextRun[], measure: RunMeasure): number {
  return runs.reduce((sum, r) => sum + measure(r), 0);
}

export function wrapRichLines(lines: readonly MtextLine[], maxWidth: number, measure: RunMeasure): MtextLine[] {
  return finishSteps(wrapRichLinesSteps(lines, maxWidth, measure, new Pacer()));
}

function* wrapRichLinesSteps(
  lines: readonly MtextLine[], maxWidth: number, measure: RunMeasure, pace: Pacer,
): Steps<MtextLine[]> {
  if (!(maxWidth > 0)) return [...lines];
  const width = (cs: RichChar[]) => runsWidth(charsToRuns(cs), measure, pace);
  const out: MtextLine[] = [];
  for (const line of lines) {
    if (pace.due(1)) yield;
    if (line.runs.length === 0 || (yield* runsWidth(line.runs, measure, pace)) <= maxWidth) {
      out.push({ ...line });
      continue;
    }
    // Words: characters between spaces; a stack belongs to the word it stands in.
    const words: RichChar[][] = [];
    let word: RichChar[] = [];
    for (const run of line.runs) {
      if (run.stack) {
        word.push({ ch: run.text, style: run.style, stack: run.stack });
        continue;
      }
      for (const ch of run.text) {
        if (pace.due(1)) yield;
        if (ch === ' ') {
          if (word.length) words.push(word);
          word = [];
        } else {
          word.push({ ch, style: run.style });
        }
      }
    }
    if (word.length) words.push(word);
    const broken = yield* breakWords(
      words, maxWidth, width,
      (next) => [{ ch: ' ', style: next[0]!.style }],
      (w) => w.some((c) => c.stack !== undefined),
    );
    for (const cs of broken) {
      if (pace.due(cs.length)) yield;
      while (cs.length && !cs[cs.length - 1]!.stack && cs[cs.length - 1]!.ch === ' ') cs.pop();
      const runs = charsToRuns(cs);
      out.push({ runs, text: runs.map((r) => r.text).join(''), advanceEm: 0 });
    }
    if (line.colBreak) out[out.length - 1]!.colBreak = true;
  }
  return out.length ? out : [{ runs: [], text: '', advanceEm: 0 }];
}

export interface ColumnSettings {
  type: number;
  count: number;
  width: number;
  gutter: number;
  height: number;
  skip: number;
  heights?: number[];
}

function linesPerColumn(columns: ColumnSettings, lineCount: number, textHeight: number, usable: number): number {
  if (columns.height > 0 && textHeight > 0) {
    return Math.max(1, Math.floor(columns.height / (textHeight * LINE_SPACING) + 1e-6));
  }
  return Math.max(1, Math.ceil(lineCount / Math.max(1, usable)));
}

export function assignColumns<T extends { colBreak?: boolean; col?: number }>(
  lines: readonly T[], columns: ColumnSettings, textHeight: number,
): (T & { col: number })[] {
  const count = Math.max(1, Math.floor(columns.count));
  const skip = Math.min(Math.max(0, Math.floor(columns.skip)), count - 1);
  if (count === 1) return lines.map((l) => ({ ...l, col: 0 }));
  let capacity: (col: number) => number;
  let start = 0;
  if (skip > 0) {
    const r = linesPerColumn(columns, lines.length, textHeight, count - skip);
    capacity = () => r;
    start = skip;
  } else if (columns.type === 2 && columns.heights && columns.heights.length >= count && textHeight > 0) {
    const heights = columns.heights;
    capacity = (k) => (k === count - 1 ? Infinity
      : heights[k]! > 1e-9 ? Math.floor((heights[k]! - 1) / LINE_SPACING + 1e-6) + 1 : 0);
  } else {
    const r = linesPerColumn(columns, lines.length, textHeight, count);
    capacity = () => r;
  }
  let col = start;
  let used = 0;
  let breakPending = false;
  return lines.map((line) => {
    if (breakPending && col < count - 1) {
      col += 1;
      used = 0;
    }
    while (used >= capacity(col) && col < count - 1) {
      col += 1;
      used = 0;
    }
    used += 1;
    breakPending = line.colBreak === true;
    return { ...line, col };
  });
}

export function columnBlockOffset(
  alignmentH: number, alignmentV: number, columns: ColumnSettings, lines: readonly { col?: number }[],
): number {
  const count = Math.max(1, Math.floor(columns.count));
  const perColumn = new Array<number>(count).fill(0);
  for (const l of lines) perColumn[Math.min(count - 1, Math.max(0, l.col ?? 0))]! += 1;
  const content = (n: number) => 1 + Math.max(0, n - 1) * LINE_SPACING;
  const heights = columns.heights;
  let c = 1;
  perColumn.forEach((n, k) => {
    const last = k === count - 1;
    let h: number;
    if (columns.type === 2 && heights && heights.length >= count) h = last ? content(n) : Math.max(heights[k]!, content(n));
    else if (columns.type === 2 && (last || !(columns.height > 0))) h = content(n);
    else h = Math.max(columns.height, content(n));
    c = Math.max(c, h);
  });
  if (alignmentH === 4 || alignmentV === 2) return c / 2 - 1;
  if (alignmentV === 3) return -1;
  if (alignmentV === 1) return c;
  return 0;
}

export function columnXOffset(col: number, columns: ColumnSettings, textHeight: number): number {
  if (!(col > 0) || !(textHeight > 0)) return 0;
  return (col * (columns.width + columns.gutter)) / textHeight;
}

export function stackWidthEm(stack: MtextStack, measure: PlainMeasure): number {
  return Math.max(measure(stack.num), measure(stack.den)) * STACK_SCALE + (stack.kind === 'tolerance' ? 0 : 0.2);
}

/** What the layout reads of a text display item. */
export interface TextItem {
  text: string;
  height: number;
  alignmentH: number;
  alignmentV: number;
  referenceWidth: number;
  columns: ColumnSettings | null;
}

function n(value: unknown, fallback = 0): number {
  const v = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : NaN;
  return Number.isFinite(v) ? v : fallback;
}

/** The layout fields of a display item (its geometry's fields merged over its own). */
export function textItemFields(g: Record<string, unknown>): TextItem {
  const height = n(g.height, 2.5) > 0 ? n(g.height, 2.5) : 2.5;
  let columns: ColumnSettings | null = null;
  if (n(g.columnType) > 0 && n(g.columnCount) > 1) {
    const list = Array.isArray(g.columnHeights) ? (g.columnHeights as unknown[]).map((v) => n(v)) : undefined;
    columns = {
      type: n(g.columnType), count: n(g.columnCount), width: n(g.columnWidth), gutter: n(g.columnGutter),
      height: n(g.columnHeight), skip: n(g.columnSkip),
      ...(list && height > 0 ? { heights: list.map((v) => v / height) } : {}),
    };
  }
  return {
    text: String(g.text ?? ''),
    height,
    alignmentH: n(g.alignmentH ?? g.alignment_h),
    alignmentV: n(g.alignmentV ?? g.alignment_v),
    referenceWidth: n(g.referenceWidth),
    columns,
  };
}

/** A laid-out line: its runs (plain lines have one run in the default style) and baseline start. */
export interface PlacedLine {
  runs: MtextRun[];
  text: string;
  x: number;
  y: number;
  width: number;
}

export interface TextLayout {
  rich: boolean;
  lines: PlacedLine[];
}

export interface TextMeasures {
  plain: PlainMeasure;
  run: RunMeasure;
}

/** Lays out a text item: lines broken, wrapped, assigned to columns and placed by alignment. */
export function layoutText(item: TextItem, measures: TextMeasures): TextLayout {
  return finishSteps(layoutTextSteps(item, measures));
}

/**
 * `layoutText` made in steps: it pauses after every thousand or so characters, words or lines it
 * has read, measured or placed, so that a caller can spread a long formatted text over frames.
 */
export function* layoutTextSteps(item: TextItem, measures: TextMeasures): Steps<TextLayout> {
  const parsed = yield* parseMtextSteps(item.text, item.height, item.columns !== null);
  const rich = hasRichFormatting(parsed);
  const wrapUnits = item.columns && item.columns.width > 0 ? item.columns.width : item.referenceWidth;
  const maxWidth = wrapUnits / item.height;
  type Line = { runs: MtextRun[]; text: string; width: number; colBreak?: boolean; col?: number };
  let lines: Line[] = [];
  const pace = new Pacer();
  if (rich) {
    const wrapped = yield* wrapRichLinesSteps(parsed, maxWidth, measures.run, pace);
    for (const l of wrapped) {
      const width = yield* runsWidth(l.runs, measures.run, pace);
      lines.push({ runs: l.runs, text: l.text, width, colBreak: l.colBreak });
    }
  } else {
    const plain = splitPlainLines(item.text, item.columns !== null);
    const wrapped = yield* wrapPlainLinesSteps(plain, maxWidth, measures.plain, pace);
    for (const l of wrapped) {
      const width = yield* plainWidth(l.text, measures.plain, pace);
      lines.push({ runs: l.text === '' ? [] : [{ text: l.text, style: defaultStyle() }], text: l.text, width, colBreak: l.colBreak });
    }
  }
  let first: number;
  if (item.columns) {
    lines = assignColumns(lines, item.columns, item.height);
    first = columnBlockOffset(item.alignmentH, item.alignmentV, item.columns, lines);
  } else {
    first = firstBaselineOffset(item.alignmentH, item.alignmentV, lines.length);
  }
  // Each line's place within its column, counted as the lines go by rather than by looking back
  // over every earlier line, which costs the square of the line count.
  const inColumn = new Map<number, number>();
  const placed: PlacedLine[] = [];
  for (const [i, l] of lines.entries()) {
    if (pace.due(16)) yield;
    let j = i;
    if (item.columns) {
      const col = l.col ?? 0;
      j = inColumn.get(col) ?? 0;
      inColumn.set(col, j + 1);
    }
    const colX = item.columns ? columnXOffset(l.col ?? 0, item.columns, item.height) : 0;
    placed.push({ runs: l.runs, text: l.text, width: l.width, x: alignOffsetX(item.alignmentH, l.width) + colX, y: first - j * LINE_SPACING });
  }
  return { rich, lines: placed };
}

/** Where and how an ALIGNED or FIT text is drawn between its two points. */
export interface TwoPointFrame {
  x: number;
  y: number;
  rotation: number;
  /** Scale of the text's natural frame along and across its baseline. */
  scaleX: number;
  scaleY: number;
}

/**
 * The frame of a single-line ALIGNED (3) or FIT (5) text from its first point to its second, or
 * null when it has no first point or the points coincide. `naturalWidth` is the line's width in
 * text heights at width factor 1. ALIGNED scales the height with the length; FIT keeps the height
 * and stretches the width only.
 */
export function twoPointFrame(
  alignmentH: number, first: { x: number; y: number } | null, second: { x: number; y: number },
  height: number, widthFactor: number, naturalWidth: number,
): TwoPointFrame | null {
  if ((alignmentH !== 3 && alignmentH !== 5) || !first) return null;
  const dx = second.x - first.x, dy = second.y - first.y;
  const length = Math.hypot(dx, dy);
  if (!(length > 1e-12) || !(naturalWidth > 0) || !(height > 0)) return null;
  const stretch = length / (naturalWidth * height);
  const wf = Math.abs(widthFactor) > 1e-6 ? Math.abs(widthFactor) : 1;
  return alignmentH === 3
    ? { x: first.x, y: first.y, rotation: Math.atan2(dy, dx), scaleX: stretch, scaleY: stretch / wf }
    : { x: first.x, y: first.y, rotation: Math.atan2(dy, dx), scaleX: stretch, scaleY: 1 };
}
