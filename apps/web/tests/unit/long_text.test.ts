// Long texts laid out in steps: the lines, their widths and places must be those of the shared
// layout made at once, for texts that run on one line, wrap at spaces, break words wider than a
// line and hold several paragraphs, in any alignment, formatted or in columns.
import { describe, expect, it } from 'vitest';
import { LONG_TEXT, longLayout, onLongTextReady } from '../../src/render/long_text';
import type { MtextRun } from '../../src/render/text_codes';
import { layoutText, stackWidthEm, type TextItem, type TextMeasures } from '../../src/render/text_layout';

const ADVANCE = 0.5;
const count = (t: string) => [...t].length * ADVANCE;
const fixed: TextMeasures = {
  plain: count,
  run: (r: MtextRun) => r.stack
    ? stackWidthEm(r.stack, (t) => count(t) * r.style.widthFactor) * r.style.heightFactor
    : count(r.text) * r.style.heightFactor * r.style.widthFactor,
};
const sliced = (t: string, from = 0, to = t.length) => count(t.slice(from, to));

function item(text: string, fields: Partial<TextItem> = {}): TextItem {
  return { text, height: 2.5, alignmentH: 0, alignmentV: 0, referenceWidth: 0, columns: null, ...fields };
}

/** The layout made in steps, once the steps are done. */
async function stepped(it: TextItem, family: string) {
  const first = longLayout(it, family, () => fixed, sliced);
  if (first) return first;
  await new Promise<void>((ok) => {
    const stop = onLongTextReady(() => {
      stop();
      ok();
    });
  });
  return longLayout(it, family, () => fixed, sliced);
}

const words = (n: number) => Array.from({ length: n }, (_, i) => `word${i % 97}文字`).join(' ');

describe('long texts', () => {
  it.each([
    ['one line, no wrapping', item(words(2000))],
    ['wrapped at spaces', item(words(2000), { referenceWidth: 100 })],
    ['paragraphs, a word wider than a line, runs of spaces', item(
      `${words(800)}\n${'x'.repeat(LONG_TEXT)}  tail\r\n\n${words(600)}`, { referenceWidth: 60 })],
    ['centred in the middle', item(words(1500), { referenceWidth: 80, alignmentH: 4, alignmentV: 2 })],
    ['right aligned at the bottom', item(words(1500), { referenceWidth: 80, alignmentH: 2, alignmentV: 1 })],
  ])('%s: the stepped layout is the one made at once', async (_what, text) => {
    expect(text.text.length).toBeGreaterThanOrEqual(LONG_TEXT);
    const want = layoutText(text, fixed);
    const got = await stepped(text, `face-${_what}`);
    expect(got).toEqual(want);
    // Kept: the next frame gets the same layout without laying it out again.
    expect(longLayout(text, `face-${_what}`, () => fixed, sliced)).toBe(got);
  });

  it.each([
    ['formatted', item(`{\\C1;${words(1000)}}\\P${words(500)}`, { referenceWidth: 100 })],
    ['in columns', item(`${words(1000)}\\N${words(800)}`, {
      columns: { type: 1, count: 2, width: 60, gutter: 5, height: 200, skip: 0 } })],
  ])('lays out a %s long text in steps too, as the one made at once', async (what, text) => {
    // Nothing is drawn until the steps are done: the first frame gets no layout.
    expect(longLayout(text, `face-${what}`, () => fixed, sliced)).toBeNull();
    expect(await stepped(text, `face-${what}`)).toEqual(layoutText(text, fixed));
  });
});
