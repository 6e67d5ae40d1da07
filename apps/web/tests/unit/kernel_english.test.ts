// The page shows kernel texts as the kernel sends them, so a text the kernel can send must exist in
// both interface languages: in the message catalogue, which the kernel words in the page's
// language. The kernel's sources are read for Chinese string literals outside the catalogue; each
// is a text the English interface would show in Chinese. Any that remain are listed by file and
// the list may only shrink.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

const kernelRoot = fileURLToPath(new URL('../../../../kernel/', import.meta.url));

// The catalogue holds each row's English itself (a native test checks none is missing); the
// command table's descriptions and the DWG import tables are not shown by the page.
const notScanned = /(messages\.inc|command_table\.inc|dwg_info\.cpp)$/;

// Texts that still reach the page in Chinese only, by file. Every library's texts are worded
// through the catalogue, so the list is empty and stays a guard: a new Chinese literal fails the
// test below rather than show Chinese in the English interface.
const knownChineseOnly: Record<string, string[]> = {};

function sourceFiles(dir: string, out: string[] = []): string[] {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      if (name !== 'tests') sourceFiles(path, out);
    } else if (/\.(cpp|h|inc)$/.test(name) && !notScanned.test(path)) {
      out.push(path);
    }
  }
  return out;
}

/** A C++ string literal's text: escapes decoded, "\xEF\xBF\xBD" byte runs read as UTF-8. */
function unescape(body: string): string {
  const bytes: number[] = [];
  const text = body.replace(/\\(x[0-9a-fA-F]{2}|.)/g, (_, e: string) => {
    if (e[0] === 'x') {
      bytes.push(parseInt(e.slice(1), 16));
      return '\u0000';
    }
    return e === 'n' ? '\n' : e === 't' ? '\t' : e;
  });
  const decoded = new TextDecoder().decode(new Uint8Array(bytes));
  return bytes.length ? text.replace(/\u0000+/, decoded) : text;
}

/** The Chinese literals of each kernel file, neighbouring literals joined as the compiler joins them. */
function chineseLiterals(): Record<string, string[]> {
  const found: Record<string, string[]> = {};
  for (const file of sourceFiles(kernelRoot)) {
    const source = readFileSync(file, 'utf8').replace(/^\s*\/\/.*$/gm, '');
    const texts = new Set<string>();
    for (const m of source.matchAll(/"(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*/g)) {
      const text = [...m[0].matchAll(/"((?:[^"\\\n]|\\.)*)"/g)].map((p) => unescape(p[1]!)).join('');
      if (/[\u3400-\u9fff]/.test(text)) texts.add(text);
    }
    if (texts.size) found[relative(kernelRoot, file).split('\\').join('/')] = [...texts].sort();
  }
  return found;
}

describe('kernel texts outside the catalogue', () => {
  const found = chineseLiterals();

  it('reads the kernel sources', () => {
    expect(sourceFiles(kernelRoot).length).toBeGreaterThan(100);
  });

  it('adds no Chinese-only text the page could show', () => {
    const added = Object.entries(found).flatMap(([file, texts]) =>
      texts.filter((text) => !(knownChineseOnly[file] ?? []).includes(text)).map((text) => `${file}: ${text}`));
    expect(added).toEqual([]);
  });

  it('lists only texts still in the sources, so the list shrinks as they move to the catalogue', () => {
    const gone = Object.entries(knownChineseOnly).flatMap(([file, texts]) =>
      texts.filter((text) => !(found[file] ?? []).includes(text)).map((text) => `${file}: ${text}`));
    expect(gone).toEqual([]);
  });
});
