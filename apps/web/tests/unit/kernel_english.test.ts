// Every fixed text the kernel can send (messages, prompts, option labels, command descriptions)
// shows in English under the "en" locale: the kernel's sources are read for their Chinese string
// literals, each is filled with sample values and must come back without a Chinese character.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';
import { kernelEnglish } from '../../src/i18n/dictionary_kernel';
import { tKernel, useLocaleForTests } from '../../src/i18n/i18n';

const kernelRoot = fileURLToPath(new URL('../../../../kernel/', import.meta.url));

// The DWG import tables describe the reader for other callers; the page never shows them.
const notShown = /dwg_info\.cpp$/;
// The message catalogue holds the English text of each of its rows itself (a native test checks
// that none is missing), and the kernel sends it in the page's language.
const ownEnglish = /messages\.inc$/;

function sourceFiles(dir: string, out: string[] = []): string[] {
  for (const name of readdirSync(dir)) {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) {
      if (name !== 'tests') sourceFiles(path, out);
    } else if (/\.(cpp|h|inc)$/.test(name) && !notShown.test(path) && !ownEnglish.test(path)) {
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

/** The Chinese literals of the kernel, neighbouring literals joined as the compiler joins them. */
function kernelTexts(): string[] {
  const texts = new Set<string>();
  for (const file of sourceFiles(kernelRoot)) {
    const source = readFileSync(file, 'utf8').replace(/^\s*\/\/.*$/gm, '');
    for (const m of source.matchAll(/"(?:[^"\\\n]|\\.)*"(?:\s*"(?:[^"\\\n]|\\.)*")*/g)) {
      const text = [...m[0].matchAll(/"((?:[^"\\\n]|\\.)*)"/g)].map((p) => unescape(p[1]!)).join('');
      if (/[\u3400-\u9fff]/.test(text)) texts.add(text);
    }
  }
  return [...texts];
}

afterEach(() => useLocaleForTests('zh-CN'));

describe('kernel texts in English', () => {
  const texts = kernelTexts();

  // The count falls as texts move onto the message catalogue; the floor only shows the scan reads
  // the sources at all.
  it('finds the kernel texts', () => {
    expect(texts.length).toBeGreaterThan(50);
  });

  it('has an English text for every fixed text the kernel sends, values kept', () => {
    useLocaleForTests('en');
    const untranslated = texts
      .map((text) => text.replace(/\{[^{}]*\}/g, '7'))
      .filter((sample) => /[\u3400-\u9fff]/.test(tKernel(sample)));
    expect(untranslated).toEqual([]);
  });

  it('gives each English text as many value slots as its Chinese key', () => {
    const slots = (text: string) => text.match(/\{[^{}]*\}/g)?.length ?? 0;
    const uneven = [...kernelEnglish].filter(([zh, en]) => slots(zh) !== slots(en)).map(([zh]) => zh);
    expect(uneven).toEqual([]);
  });

  it('fills value slots in order and looks Chinese values up as well', () => {
    useLocaleForTests('en');
    expect(tKernel('PEDIT Width=2.5000 已应用到 3 条多段线')).toBe('PEDIT Width=2.5000 applied to 3 polylines');
    expect(tKernel('关联 = 是')).toBe('Associative = Yes');
    expect(tKernel('图层不存在: 墙体')).toBe('Layer does not exist: 墙体');
    useLocaleForTests('zh-CN');
    expect(tKernel('PEDIT Width=2.5000 已应用到 3 条多段线')).toBe('PEDIT Width=2.5000 已应用到 3 条多段线');
  });
});
