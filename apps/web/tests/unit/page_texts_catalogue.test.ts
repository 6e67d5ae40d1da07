// Every Chinese text the page shows through t(), t`…` or print() has its English in the
// catalogue: a literal added without one would show Chinese in the English interface.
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

describe('the page text catalogue', () => {
  it('finds the texts it checks', () => {
    expect(shownPieces().size).toBeGreaterThan(300);
  });

  it('has English for every Chinese text the page shows', () => {
    const missing = [...shownPieces()]
      .filter(([piece]) => !english.has(piece) && !panelEnglish.has(piece))
      .map(([piece, file]) => `${file.slice(SRC.length + 1)}: ${JSON.stringify(piece)}`);
    expect(missing).toEqual([]);
  });
});
