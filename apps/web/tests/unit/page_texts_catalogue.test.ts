// Every Chinese text the page shows through t(), t`…` or print() has its English in the
// catalogue, and so has every Chinese literal of its code however it reaches the screen (a table
// of labels, a constant handed on): a literal added without one would show Chinese in the English
// interface.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { english } from '../../src/i18n/dictionary';
import { panelEnglish } from '../../src/i18n/dictionary_panels';

const CJK = /[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]/;
const SRC = join(__dirname, '../../src');

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return name === 'i18n' ? [] : sources(path);
    return /\.tsx?$/.test(name) ? [path] : [];
  });
}

/** The fixed pieces of a template body, split at its top-level `${…}` values. */
function templatePieces(body: string): string[] {
  const out: string[] = [];
  let piece = '';
  for (let i = 0; i < body.length; i++) {
    if (body[i] === '\\') {
      piece += body[++i];
    } else if (body[i] === '$' && body[i + 1] === '{') {
      out.push(piece);
      piece = '';
      let depth = 1;
      for (i += 2; i < body.length && depth > 0; i++) {
        if (body[i] === '{') depth++;
        else if (body[i] === '}') depth--;
      }
      i--;
    } else {
      piece += body[i];
    }
  }
  out.push(piece);
  return out;
}

/** The Chinese pieces the page looks up, with the file each comes from. */
function shownPieces(): Map<string, string> {
  const found = new Map<string, string>();
  for (const file of sources(SRC)) {
    const text = readFileSync(file, 'utf8');
    for (const m of text.matchAll(/\b(?:t|print)\(\s*'((?:[^'\\\n]|\\.)*)'\s*\)/g)) {
      const piece = m[1]!.replace(/\\(.)/g, '$1');
      if (CJK.test(piece)) found.set(piece, file);
    }
    for (const m of text.matchAll(/\bt`((?:[^`\\]|\\.|\$\{(?:[^{}]|\{[^{}]*\})*\})*)`/g)) {
      for (const piece of templatePieces(m[1]!)) if (CJK.test(piece)) found.set(piece, file);
    }
  }
  return found;
}

/**
 * The literals of a source, comments and regular expressions left out: each quoted text, and each
 * fixed piece of a template (with the literals of its `${…}` values in turn). A quoted text joined
 * to the next by "+" is one text; a pair written as ['中文', 'English'] carries its own English and
 * is left out.
 */
function literalsOf(code: string): string[] {
  const out: string[] = [];
  let i = 0;
  const quoted = (q: string): string => {
    let text = '';
    for (i++; i < code.length && code[i] !== q; i++) text += code[i] === '\\' ? code[++i] : code[i];
    i++;
    return text;
  };
  // A template from its opening backtick; its values are read as code until their closing brace.
  const template = (): void => {
    let piece = '';
    for (i++; i < code.length && code[i] !== '`'; i++) {
      if (code[i] === '\\') piece += code[++i];
      else if (code[i] === '$' && code[i + 1] === '{') {
        out.push(piece);
        piece = '';
        i += 2;
        scan('}');
      } else piece += code[i];
    }
    out.push(piece);
    i++;
  };
  const scan = (until: string | null): void => {
    let depth = 0;
    let last = '';
    while (i < code.length) {
      const c = code[i]!;
      if (until && c === until && depth === 0) return;
      if (c === '{') depth++;
      else if (c === '}') depth--;
      if (c === '/' && code[i + 1] === '/') {
        while (i < code.length && code[i] !== '\n') i++;
      } else if (c === '/' && code[i + 1] === '*') {
        const end = code.indexOf('*/', i + 2);
        i = end < 0 ? code.length : end + 2;
      } else if (c === '/' && (/[(,=:[!&|?{};]|^$/.test(last) || /\b(?:return|typeof|case)\s*$/.test(code.slice(Math.max(0, i - 12), i)))) {
        // A regular expression: up to its closing slash outside a character class.
        let inClass = false;
        for (i++; i < code.length; i++) {
          if (code[i] === '\\') i++;
          else if (code[i] === '[') inClass = true;
          else if (code[i] === ']') inClass = false;
          else if (code[i] === '/' && !inClass) break;
        }
        i++;
        last = '/';
      } else if (c === "'" || c === '"') {
        let text = quoted(c);
        for (let m = /^\s*\+\s*(['"])/.exec(code.slice(i)); m; m = /^\s*\+\s*(['"])/.exec(code.slice(i))) {
          i += m[0].length - 1;
          text += quoted(m[1]!);
        }
        const pair = /^\s*,\s*'[^'\u3000-\u9fff\uff00-\uffef]*'\s*\]/.test(code.slice(i));
        if (!pair) out.push(text);
        last = 'x';
      } else if (c === '`') {
        template();
        last = 'x';
      } else {
        if (!/\s/.test(c)) last = c;
        i++;
      }
    }
  };
  scan(null);
  return out;
}

/** Every Chinese literal of the page's code, wherever it is shown from, with its file. */
function literalPieces(): Map<string, string> {
  const found = new Map<string, string>();
  for (const file of sources(SRC)) {
    for (const piece of literalsOf(readFileSync(file, 'utf8'))) if (CJK.test(piece)) found.set(piece, file);
  }
  return found;
}

/**
 * Chinese in the code that is never shown: texts of other programs it is compared with, a
 * pattern piece and the characters that tell whether the CJK font is in.
 */
const NEVER_SHOWN = new Set([
  '未找到 DWG 转换器', // the host's converter error, recognised in its message
  '中文字', // the font probe
  '：', // a full-width colon ending a prompt, recognised as a colon is
]);
/** A piece of a pattern (the full-width comma a typed coordinate may use) is never shown. */
const isPattern = (piece: string) => piece.includes('(?:');

describe('the page text catalogue', () => {
  it('finds the texts it checks', () => {
    expect(shownPieces().size).toBeGreaterThan(300);
    expect(literalPieces().size).toBeGreaterThan(600);
  });

  it('has English for every Chinese literal of the page\'s code, however it is shown', () => {
    const missing = [...literalPieces()]
      .filter(([piece]) => !english.has(piece) && !panelEnglish.has(piece) && !NEVER_SHOWN.has(piece) && !isPattern(piece))
      .map(([piece, file]) => `${file.slice(SRC.length + 1)}: ${JSON.stringify(piece)}`);
    expect(missing).toEqual([]);
  });

  it('has English for every Chinese text the page shows', () => {
    const missing = [...shownPieces()]
      .filter(([piece]) => !english.has(piece) && !panelEnglish.has(piece))
      .map(([piece, file]) => `${file.slice(SRC.length + 1)}: ${JSON.stringify(piece)}`);
    expect(missing).toEqual([]);
  });
});
