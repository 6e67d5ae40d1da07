// Text codes of drawing texts: the DXF %% and \U+ codes, and MTEXT's formatting codes parsed into
// lines of styled runs and stacked fractions. Pure functions; anything unrecognised stays as text.

export interface MtextStyle {
  colorAci: number | null;
  trueColor: number | null;
  heightFactor: number;
  widthFactor: number;
  font: string | null;
  underline: boolean;
  overline: boolean;
  strike: boolean;
}

export type StackKind = 'bar' | 'tolerance' | 'slash';

export interface MtextStack {
  num: string;
  den: string;
  kind: StackKind;
}

export interface MtextRun {
  text: string;
  style: MtextStyle;
  stack?: MtextStack;
}

export interface MtextLine {
  runs: MtextRun[];
  text: string;
  advanceEm: number;
  colBreak?: boolean;
  col?: number;
}

export interface PlainLine {
  text: string;
  advanceEm: number;
  colBreak?: boolean;
  col?: number;
}

export function defaultStyle(): MtextStyle {
  return {
    colorAci: null, trueColor: null, heightFactor: 1, widthFactor: 1, font: null,
    underline: false, overline: false, strike: false,
  };
}

export function sameStyle(a: MtextStyle, b: MtextStyle): boolean {
  return a.colorAci === b.colorAci && a.trueColor === b.trueColor && a.heightFactor === b.heightFactor &&
    a.widthFactor === b.widthFactor && a.font === b.font && a.underline === b.underline &&
    a.overline === b.overline && a.strike === b.strike;
}

const PERCENT: Record<string, string> = { '%': '%', c: '\u2300', d: '\u00b0', p: '\u00b1', u: '', o: '' };

/** The decoded text of a %% code at `i` (the first %), and its length; null when it is no code. */
function percentCode(text: string, i: number): { out: string; len: number } | null {
  if (text[i] !== '%' || text[i + 1] !== '%' || i + 2 >= text.length) return null;
  const c = text[i + 2]!.toLowerCase();
  if (c in PERCENT) return { out: PERCENT[c]!, len: 3 };
  const digits = text.slice(i + 2, i + 5);
  if (/^\d{3}$/.test(digits)) {
    const n = Number(digits);
    if (n > 0 && n < 256) return { out: String.fromCharCode(n), len: 5 };
  }
  return null;
}

/** The code point of a \U+XXXX code at `i` (the backslash), or null. */
function unicodeCode(text: string, i: number): string | null {
  if (text[i] !== '\\' || (text[i + 1] !== 'U' && text[i + 1] !== 'u') || text[i + 2] !== '+') return null;
  const hex = text.slice(i + 3, i + 7);
  if (!/^[0-9a-fA-F]{4}$/.test(hex)) return null;
  const cp = parseInt(hex, 16);
  return cp >= 0xd800 && cp <= 0xdfff ? null : String.fromCharCode(cp);
}

export function decodeTextCodes(text: string): string {
  if (text === '') return text;
  let out = text;
  if (/\\[Uu]\+/.test(out)) {
    out = out.replace(/\\[Uu]\+([0-9a-fA-F]{4})/g, (m, hex: string) => {
      const cp = parseInt(hex, 16);
      return cp >= 0xd800 && cp <= 0xdfff ? m : String.fromCharCode(cp);
    });
  }
  if (out.includes('%%')) {
    let result = '';
    for (let i = 0; i < out.length;) {
      const code = percentCode(out, i);
      if (code) {
        result += code.out;
        i += code.len;
      } else {
        result += out[i];
        i += 1;
      }
    }
    out = result;
  }
  return out;
}

export function stripMtextCodes(text: string): string {
  let t = text.replace(/\\\\/g, '\u0001').replace(/\\\{/g, '\u0002').replace(/\\\}/g, '\u0003');
  t = t.replace(/\\S([^;]*?)(?:[/^]([^;]*))?;/g, '$1');
  t = t.replace(/\\[ACHWTQFp][^;]*;/g, '');
  t = t.replace(/\\[LlOoKk]/g, '');
  t = t.replace(/\u0001/g, '\\').replace(/\u0002/g, '{').replace(/\u0003/g, '}');
  return decodeTextCodes(t);
}

export function splitPlainLines(text: string, columns = false): PlainLine[] {
  const lines: PlainLine[] = [];
  if (!columns) {
    for (const piece of text.replace(/\\N/g, '').split(/\\P|\r?\n/)) {
      lines.push({ text: stripMtextCodes(piece), advanceEm: 0 });
    }
  } else {
    const parts = text.split(/(\\P|\\N|\r?\n)/);
    for (let i = 0; i < parts.length; i += 2) {
      const line: PlainLine = { text: stripMtextCodes(parts[i]!), advanceEm: 0 };
      if (parts[i + 1] === '\\N') line.colBreak = true;
      lines.push(line);
    }
  }
  return lines.length ? lines : [{ text: '', advanceEm: 0 }];
}

const ARG_CODES = new Set(['A', 'C', 'H', 'W', 'T', 'Q', 'F', 'P']);

function leadingNumber(arg: string): number {
  const m = /^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?/.exec(arg);
  return m ? Number(m[0]) : NaN;
}

/**
 * Runs work made in steps to its end at once: what the steps give is the same however they are
 * driven, so the one-shot callers and the stepped layout share one implementation.
 */
export function finishSteps<T>(steps: Generator<void, T, void>): T {
  for (;;) {
    const r = steps.next();
    if (r.done) return r.value;
  }
}

/** Characters read between the pauses of a parse made in steps. */
const PARSE_SLICE = 8192;

export function parseMtext(text: string, baseHeight: number, columns = false): MtextLine[] {
  return finishSteps(parseMtextSteps(text, baseHeight, columns));
}

/** `parseMtext` pausing after every few thousand characters, so a long text can be read in steps. */
export function* parseMtextSteps(text: string, baseHeight: number, columns = false): Generator<void, MtextLine[], void> {
  const lines: MtextLine[] = [];
  const saved: MtextStyle[] = [];
  let style = defaultStyle();
  let current = '';
  let runs: MtextRun[] = [];
  let pendingBreak = false;
  const flush = () => {
    if (current !== '') runs.push({ text: current, style: { ...style } });
    current = '';
  };
  const newLine = () => {
    flush();
    const line: MtextLine = { runs, text: runs.map((r) => r.text).join(''), advanceEm: 0 };
    if (pendingBreak) line.colBreak = true;
    pendingBreak = false;
    lines.push(line);
    runs = [];
  };
  const change = (next: Partial<MtextStyle>) => {
    flush();
    style = { ...style, ...next };
  };
  // Where the next ';' lies (-1: none is left): looked for again only once passed, so a text of
  // many codes without one is not searched to its end per code.
  let semicolon = -2;
  let sincePause = 0;
  for (let i = 0; i < text.length;) {
    if (++sincePause === PARSE_SLICE) {
      sincePause = 0;
      yield;
    }
    const ch = text[i]!;
    if (ch === '\n') {
      newLine();
      i += 1;
      continue;
    }
    if (ch === '\r' && text[i + 1] === '\n') {
      i += 1;
      continue;
    }
    if (ch === '{') {
      flush();
      saved.push({ ...style });
      i += 1;
      continue;
    }
    if (ch === '}') {
      flush();
      style = saved.pop() ?? defaultStyle();
      i += 1;
      continue;
    }
    if (ch === '%') {
      const code = percentCode(text, i);
      if (code) {
        // Underline and overline switches of single-line text draw their rules.
        const c = text[i + 2]!.toLowerCase();
        if (c === 'u') change({ underline: !style.underline });
        else if (c === 'o') change({ overline: !style.overline });
        else current += code.out;
        i += code.len;
        continue;
      }
    }
    if (ch !== '\\' || i + 1 >= text.length) {
      current += ch;
      i += 1;
      continue;
    }
    const next = text[i + 1]!;
    if (next === '\\' || next === '{' || next === '}') {
      current += next;
      i += 2;
      continue;
    }
    if (next === 'N') {
      if (columns) {
        pendingBreak = true;
        newLine();
      }
      i += 2;
      continue;
    }
    const uni = unicodeCode(text, i);
    if (uni !== null) {
      current += uni;
      i += 7;
      continue;
    }
    if (next === 'P') {
      newLine();
      i += 2;
      continue;
    }
    if (semicolon !== -1 && semicolon < i + 2) semicolon = text.indexOf(';', i + 2);
    const end = semicolon;
    if (ARG_CODES.has(next.toUpperCase()) && end >= 0) {
      const arg = text.slice(i + 2, end);
      i = end + 1;
      switch (next) {
        case 'c': {
          const v = Number.parseInt(arg, 10);
          if (Number.isFinite(v) && /^\s*[+-]?\d+\s*$/.test(arg)) {
            const rgb = ((v & 255) << 16) | (((v >> 8) & 255) << 8) | ((v >> 16) & 255);
            change({ trueColor: rgb, colorAci: null });
          }
          break;
        }
        case 'C': {
          const v = Number.parseInt(arg, 10);
          if (Number.isFinite(v)) change({ colorAci: v, trueColor: null });
          break;
        }
        case 'H':
        case 'h': {
          const relative = /[xX]\s*$/.test(arg);
          const v = leadingNumber(arg);
          if (v > 0) change({ heightFactor: relative ? v : baseHeight > 0 ? v / baseHeight : 1 });
          break;
        }
        case 'W':
        case 'w': {
          const v = leadingNumber(arg);
          if (v > 0) change({ widthFactor: v });
          break;
        }
        case 'F':
        case 'f': {
          const font = arg.trim();
          if (font !== '') change({ font });
          break;
        }
        default:
          break;
      }
      continue;
    }
    if ((next === 'S' || next === 's') && end >= 0) {
      const arg = text.slice(i + 2, end);
      i = end + 1;
      const sep = /[/^#]/.exec(arg);
      if (!sep) {
        current += decodeTextCodes(arg);
        continue;
      }
      const num = decodeTextCodes(arg.slice(0, sep.index));
      const den = decodeTextCodes(arg.slice(sep.index + 1));
      const kind: StackKind = sep[0] === '/' ? 'bar' : sep[0] === '^' ? 'tolerance' : 'slash';
      flush();
      runs.push({ text: num + sep[0] + den, style: { ...style }, stack: { num, den, kind } });
      continue;
    }
    const toggles: Record<string, Partial<MtextStyle>> = {
      L: { underline: true }, l: { underline: false }, O: { overline: true }, o: { overline: false },
      K: { strike: true }, k: { strike: false },
    };
    if (next in toggles) {
      change(toggles[next]!);
      i += 2;
      continue;
    }
    // Any other pair: the backslash goes, the letter stays.
    current += next;
    i += 2;
  }
  newLine();
  // An empty text, or one ending in a line break, keeps its lines; an empty result is one line.
  return lines.length ? lines : [{ runs: [], text: '', advanceEm: 0 }];
}

export function hasRichFormatting(lines: readonly MtextLine[]): boolean {
  return lines.some((l) => l.runs.some((r) => {
    const s = r.style;
    return r.stack !== undefined || s.colorAci !== null || s.trueColor !== null || s.heightFactor !== 1 ||
      s.widthFactor !== 1 || s.font !== null || s.underline || s.overline || s.strike;
  }));
}
