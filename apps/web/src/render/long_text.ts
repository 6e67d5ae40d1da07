// Texts of any length on Canvas 2D without a frame that costs their whole length: a long text is
// measured by per-character advances (read once per face), laid out once and kept across frames
// and zooms, and only the lines and the chunks of a line that the canvas shows are drawn.
import { defaultStyle, type MtextRun } from './text_codes';
import {
  alignOffsetX, firstBaselineOffset, layoutTextSteps, LINE_SPACING, stackWidthEm, type PlacedLine, type Steps,
  type TextItem, type TextLayout, type TextMeasures,
} from './text_layout';

/** From this many characters a text takes the long road. */
export const LONG_TEXT = 4096;
/** Chunks of a long run that are measured and drawn as one. */
const CHUNK = 256;
/** Size at which advances are read: large enough that rounding to device pixels does not matter. */
const REFERENCE_PX = 100;
const KEPT_LAYOUTS = 8;
const KEPT_CHUNKS = 64;
/** What one step of laying out a long text may take of the main thread, in milliseconds. */
const STEP_MS = 8;
/** Characters measured between looks at the clock. */
const SLICE = 16384;

export interface LongFont {
  family: string;
  ratio: number;
}

type FontCss = (font: LongFont, px: number) => string;

/** Advances in text heights by UTF-16 code for one face and height factor; NaN until read. */
interface AdvanceTable {
  bmp: Float64Array;
  astral: Map<number, number>;
}

const advanceTables = new Map<string, AdvanceTable>();

function tableFor(key: string): AdvanceTable {
  let t = advanceTables.get(key);
  if (!t) {
    t = { bmp: new Float64Array(65536).fill(NaN), astral: new Map() };
    advanceTables.set(key, t);
  }
  return t;
}

/**
 * Width in text heights of `text` from `from` to `to` (UTF-16 indices) as the sum of its
 * characters' advances. Kerning is left out: over thousands of characters it moves nothing the
 * eye can follow, and the sum costs a table look-up per character instead of shaping the text.
 */
export function summedWidth(
  ctx: CanvasRenderingContext2D, fontCss: FontCss, font: LongFont, hf: number, text: string, from = 0, to = text.length,
): number {
  const table = tableFor(`${font.family}|${hf}`);
  let css: string | null = null;
  const read = (ch: string): number => {
    if (css === null) {
      css = fontCss(font, REFERENCE_PX * hf);
      ctx.save();
      ctx.font = css;
    }
    return ctx.measureText(ch).width / REFERENCE_PX;
  };
  let sum = 0;
  for (let i = from; i < to; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < to) {
      const d = text.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) {
        const cp = ((c - 0xd800) << 10) + (d - 0xdc00) + 0x10000;
        let w = table.astral.get(cp);
        if (w === undefined) table.astral.set(cp, (w = read(text.slice(i, i + 2))));
        sum += w;
        i += 1;
        continue;
      }
    }
    let w = table.bmp[c]!;
    if (Number.isNaN(w)) table.bmp[c] = w = read(text[i]!);
    sum += w;
  }
  if (css !== null) ctx.restore();
  return sum;
}

/** Measures of a long text: the same for every zoom, so its layout is kept across frames. */
export function longMeasures(
  ctx: CanvasRenderingContext2D, fontCss: FontCss, base: LongFont, fontOf: (run: MtextRun) => LongFont,
): TextMeasures {
  const measure = (text: string, font: LongFont, hf: number) => summedWidth(ctx, fontCss, font, hf, text);
  return {
    plain: (text) => measure(text, base, 1),
    run: (run) => {
      const font = fontOf(run);
      const hf = run.style.heightFactor, wf = run.style.widthFactor;
      if (run.stack) return stackWidthEm(run.stack, (t) => measure(t, font, 1) * wf) * hf;
      return measure(run.text, font, hf) * wf;
    },
  };
}

/**
 * Keeps what was made of the last few long texts, by the text and a short key. The texts are
 * looked for by comparison, never by hash: the browser hashes a string of megabytes character by
 * character the first time it is used as a key (well over a frame), while the same text object
 * comes back with every frame and compares at once. A text equal to a kept one but another object
 * (the display list fetched again) is compared once and kept in its place.
 */
class Kept<V> {
  private entries: { text: string; values: Map<string, V> }[] = [];
  constructor(private readonly limit: number) {}
  private find(text: string): { text: string; values: Map<string, V> } | undefined {
    for (const e of this.entries) {
      if (e.text === text) {
        e.text = text;
        return e;
      }
    }
    return undefined;
  }
  get(text: string, key: string): V | undefined {
    return this.find(text)?.values.get(key);
  }
  set(text: string, key: string, v: V): void {
    let entry = this.find(text);
    if (!entry) {
      entry = { text, values: new Map() };
      this.entries.push(entry);
      if (this.entries.length > this.limit) this.entries.splice(0, this.entries.length - this.limit);
    }
    entry.values.set(key, v);
  }
  clear(): void {
    this.entries = [];
  }
}

const layouts = new Kept<TextLayout>(KEPT_LAYOUTS);
const chunkTables = new Kept<Chunks>(KEPT_CHUNKS);

/** Whether a text has no code the formatted road reads: lines end at line breaks only. */
function isPlainText(text: string): boolean {
  return !/[\\{}]|%%/.test(text);
}

/**
 * The layout of a plain long text made a step at a time, each step within STEP_MS: the same lines
 * as the shared layout (wrapped at spaces, a word wider than a line broken between characters,
 * each line measured whole) placed by the same alignment rules.
 */
class PlainLayoutJob implements LayoutJob {
  private readonly paragraphs: string[];
  private readonly maxWidth: number;
  private readonly made: { text: string; width: number }[] = [];
  private paragraph = 0;
  // Within the paragraph: its width measured so far (phase "measure"), then its words.
  private phase: 'measure' | 'words' = 'measure';
  private at = 0;
  private width = 0;
  private parts: string[] = [];
  private partsWidth = 0;
  private paragraphStart = 0;  // lines made before the paragraph being broken into words
  result: TextLayout | null = null;

  constructor(private readonly item: TextItem, private readonly measure: (text: string, from?: number, to?: number) => number) {
    this.paragraphs = item.text.split(/\r?\n/);
    this.maxWidth = item.referenceWidth / item.height;
  }

  /** Works until the deadline; true once the layout is whole. */
  step(deadline: number): boolean {
    while (this.paragraph < this.paragraphs.length) {
      if (performance.now() > deadline) return false;
      const text = this.paragraphs[this.paragraph]!;
      if (this.phase === 'measure') {
        const to = chunkEnd(text, Math.min(text.length, this.at + SLICE * 4));
        this.width += this.measure(text, this.at, to);
        this.at = to;
        if (this.at < text.length) continue;
        if (text === '' || !(this.maxWidth > 0) || this.width <= this.maxWidth) {
          this.made.push({ text, width: this.width });
          this.next();
          continue;
        }
        this.phase = 'words';
        this.at = 0;
        this.paragraphStart = this.made.length;
      }
      this.wordsUntil(text, deadline);
    }
    this.finish();
    return true;
  }

  private next(): void {
    this.paragraph += 1;
    this.phase = 'measure';
    this.at = 0;
    this.width = 0;
  }

  private pushLine(): void {
    const text = this.parts.join('');
    this.made.push({ text, width: this.measure(text) });
    this.parts = [];
    this.partsWidth = 0;
  }

  private wordsUntil(text: string, deadline: number): void {
    const gap = this.measure(' ');
    let counted = 0;
    while (this.at <= text.length) {
      if (++counted % 256 === 0 && performance.now() > deadline) return;
      let end = text.indexOf(' ', this.at);
      if (end < 0) end = text.length;
      const word = text.slice(this.at, end);
      this.at = end + 1;
      if (word === '') continue;
      const w = this.measure(word);
      if (this.parts.length) {
        if (this.partsWidth + gap + w <= this.maxWidth) {
          this.parts.push(' ', word);
          this.partsWidth += gap + w;
          continue;
        }
        this.pushLine();
      }
      if (w <= this.maxWidth) {
        this.parts.push(word);
        this.partsWidth += w;
        continue;
      }
      for (const ch of word) {
        const cw = this.measure(ch);
        if (this.parts.length && this.partsWidth + cw > this.maxWidth) this.pushLine();
        this.parts.push(ch);
        this.partsWidth += cw;
      }
    }
    if (this.parts.length || this.made.length === this.paragraphStart) this.pushLine();
    this.next();
  }

  private finish(): void {
    const item = this.item;
    const made = this.made.length ? this.made : [{ text: '', width: 0 }];
    const first = firstBaselineOffset(item.alignmentH, item.alignmentV, made.length);
    const lines = made.map((l, i): PlacedLine => ({
      runs: l.text === '' ? [] : [{ text: l.text, style: defaultStyle() }],
      text: l.text, width: l.width, x: alignOffsetX(item.alignmentH, l.width), y: first - i * LINE_SPACING,
    }));
    this.result = { rich: false, lines };
  }
}

/** A layout made a step at a time: each step works until its deadline. */
interface LayoutJob {
  result: TextLayout | null;
  /** Works until the deadline; true once the layout is whole. */
  step(deadline: number): boolean;
}

/** The shared layout of a formatted or column text, driven through its pauses until a deadline. */
class FormattedLayoutJob implements LayoutJob {
  result: TextLayout | null = null;
  constructor(private readonly steps: Steps<TextLayout>) {}

  step(deadline: number): boolean {
    for (;;) {
      const r = this.steps.next();
      if (r.done) {
        this.result = r.value;
        return true;
      }
      if (performance.now() > deadline) return false;
    }
  }
}

const jobs = new Kept<LayoutJob>(KEPT_LAYOUTS);
const readyListeners = new Set<() => void>();

/** Runs `listener` whenever a long text's layout made in steps is whole, so it can be drawn. */
export function onLongTextReady(listener: () => void): () => void {
  readyListeners.add(listener);
  return () => readyListeners.delete(listener);
}

function runInSteps(job: LayoutJob, done: () => void): void {
  const step = () => {
    if (job.step(performance.now() + STEP_MS)) done();
    else setTimeout(step, 0);
  };
  setTimeout(step, 0);
}

/**
 * A long text's layout in text heights, made once per text, face and layout fields, in steps that
 * each leave the main thread within a frame's budget: until it is whole the answer is null and
 * nothing is drawn, and the listeners hear when it is ready. A plain text (no formatting codes, no
 * columns) takes a road of its own that measures by summed advances; a formatted one is the shared
 * layout paused between steps.
 */
export function longLayout(
  item: TextItem, family: string, measures: () => TextMeasures,
  plainMeasure?: (text: string, from?: number, to?: number) => number,
): TextLayout | null {
  const key = `${family}\u0000${item.height}\u0000${item.alignmentH}\u0000${item.alignmentV}\u0000`
    + `${item.referenceWidth}\u0000${JSON.stringify(item.columns)}`;
  const layout = layouts.get(item.text, key);
  if (layout) return layout;
  if (!jobs.get(item.text, key)) {
    const job: LayoutJob = plainMeasure && item.columns === null && isPlainText(item.text)
      ? new PlainLayoutJob(item, plainMeasure)
      : new FormattedLayoutJob(layoutTextSteps(item, measures()));
    jobs.set(item.text, key, job);
    runInSteps(job, () => {
      // A job forgotten meanwhile (a face loaded) measured in the old face.
      if (job.result && jobs.get(item.text, key) === job) layouts.set(item.text, key, job.result);
      for (const listener of readyListeners) listener();
    });
  }
  return null;
}

/** Forgets kept layouts and advances: a face that has just loaded measures differently. */
export function forgetLongTexts(): void {
  layouts.clear();
  jobs.clear();
  chunkTables.clear();
  advanceTables.clear();
}

/** The part of the current frame of `ctx` that the canvas shows, as a box in that frame. */
export interface LocalBox {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export function visibleBox(ctx: CanvasRenderingContext2D): LocalBox | null {
  const m = ctx.getTransform();
  if (!m.is2D) return null;
  const inv = m.inverse();
  if (![inv.a, inv.b, inv.c, inv.d, inv.e, inv.f].every(Number.isFinite)) return null;
  const w = ctx.canvas.width, h = ctx.canvas.height;
  const xs: number[] = [], ys: number[] = [];
  for (const [x, y] of [[0, 0], [w, 0], [0, h], [w, h]] as const) {
    xs.push(inv.a * x + inv.c * y + inv.e);
    ys.push(inv.b * x + inv.d * y + inv.f);
  }
  return { x0: Math.min(...xs), y0: Math.min(...ys), x1: Math.max(...xs), y1: Math.max(...ys) };
}

/** Whether a chunk of a UTF-16 text may end before `i` without splitting a surrogate pair. */
function chunkEnd(text: string, i: number): number {
  if (i >= text.length) return text.length;
  const c = text.charCodeAt(i - 1);
  return c >= 0xd800 && c <= 0xdbff ? i + 1 : i;
}

/** Where the chunks of a long run start: UTF-16 index and width so far, found as far as needed. */
interface Chunks {
  ends: number[];
  widths: number[];
}

/**
 * Draws only what lies between `from` and `to` (in the run's own units, before its width factor)
 * of a long run at the origin: the run is cut into chunks of a few hundred characters whose
 * starts are kept (measured only as far as the canvas has reached), and the chunks in that span
 * are drawn as one text from where they start.
 */
export function fillVisiblePart(
  ctx: CanvasRenderingContext2D, fontCss: FontCss, font: LongFont, hf: number, px: number, text: string,
  from: number, to: number,
): void {
  const key = `${font.family}|${hf}`;
  let chunks = chunkTables.get(text, key);
  if (!chunks) {
    chunks = { ends: [0], widths: [0] };
    chunkTables.set(text, key, chunks);
  }
  // Advances are in text heights with the height factor in them already.
  const scale = px;
  const { ends, widths } = chunks;
  while (ends[ends.length - 1]! < text.length && widths[widths.length - 1]! * scale <= to) {
    const at = ends[ends.length - 1]!;
    const end = chunkEnd(text, Math.min(text.length, at + CHUNK));
    widths.push(widths[widths.length - 1]! + summedWidth(ctx, fontCss, font, hf, text, at, end));
    ends.push(end);
  }
  const count = ends.length - 1;
  // The first chunk that ends after `from`, and the last that starts before `to`.
  let lo = 0, hi = count;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (widths[mid + 1]! * scale < from) lo = mid + 1;
    else hi = mid;
  }
  let last = lo;
  while (last < count && widths[last]! * scale <= to) last += 1;
  if (last <= lo) return;
  ctx.fillText(text.slice(ends[lo]!, ends[last]!), widths[lo]! * scale, 0);
}
