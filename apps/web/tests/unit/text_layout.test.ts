// Text codes and layout: DXF and MTEXT codes parsed into styled runs, lines wrapped at the
// reference width, MTEXT columns, and the place of each line by alignment, with a fixed-advance
// measure so that positions are exact.
import { describe, expect, it } from 'vitest';
import { toleranceRows } from '../../src/render/table_paint';
import {
  decodeTextCodes, hasRichFormatting, parseMtext, splitPlainLines, stripMtextCodes, type MtextRun,
} from '../../src/render/text_codes';
import {
  assignColumns, capHeightRatio, columnBlockOffset, cssFontFamily, firstBaselineOffset, layoutText,
  layoutTextSteps, stackWidthEm, textItemFields, twoPointFrame, wrapPlainLines, type TextMeasures,
} from '../../src/render/text_layout';
import { withCjkFallback } from '../../src/render/text';

/** Every character half a text height wide, scaled by the run's height and width factors. */
const ADVANCE = 0.5;
const fixed: TextMeasures = {
  plain: (t) => [...t].length * ADVANCE,
  run: (r: MtextRun) => r.stack
    ? stackWidthEm(r.stack, (t) => [...t].length * ADVANCE * r.style.widthFactor) * r.style.heightFactor
    : [...r.text].length * ADVANCE * r.style.heightFactor * r.style.widthFactor,
};

describe('text codes', () => {
  it.each([
    ['%%c50', '⌀50'], ['%%D', '°'], ['%%u%%uText', 'Text'], ['%%065', 'A'], ['%%000', '%%000'],
    ['100%%%', '100%'], ['\\U+00B1', '±'], ['\\u+00b1', '±'], ['\\U+D800', '\\U+D800'], ['', ''],
  ])('%j decodes to %j', (raw, out) => expect(decodeTextCodes(raw)).toBe(out));

  it.each([
    ['{\\C1;Red} text', ['{Red} text']],
    ['A\\PB', ['A', 'B']],
    ['A\\NB', ['AB']],
    ['\\S1/2;x \\S1#2;', ['1x 1#2']],
    ['\\\\a\\{b\\}', ['\\a{b}']],
    ['\\fArial;x', ['\\fArial;x']],
  ])('plain lines of %j are %j', (raw, lines) => {
    expect(splitPlainLines(raw).map((l) => l.text)).toEqual(lines);
  });

  it('strips codes the plain path knows', () => {
    expect(stripMtextCodes('\\A1;\\H2.5;\\W0.8;\\Fromans|b0;X\\LY\\l')).toBe('XY');
  });

  it('parses runs, styles and stacks', () => {
    const [line] = parseMtext('{\\C1;R}G', 2.5);
    expect(line!.runs.map((r) => [r.text, r.style.colorAci])).toEqual([['R', 1], ['G', null]]);
    expect(parseMtext('\\H2x;Big', 2.5)[0]!.runs[0]!.style.heightFactor).toBe(2);
    expect(parseMtext('\\H5;Big', 2.5)[0]!.runs[0]!.style.heightFactor).toBe(2);
    expect(parseMtext('\\H0;x', 2.5)[0]!.runs[0]!.style.heightFactor).toBe(1);
    expect(parseMtext('\\c255;X', 2.5)[0]!.runs[0]!.style.trueColor).toBe(0xff0000);
    expect(parseMtext('\\c16711680;X', 2.5)[0]!.runs[0]!.style.trueColor).toBe(0x0000ff);
    expect(parseMtext('\\W0.8;\\fSimSun|b0;中文', 2.5)[0]!.runs[0]!.style).toMatchObject({ widthFactor: 0.8, font: 'SimSun|b0' });
    const stacks = parseMtext('\\S1/2;\\S+0.1^-0.1;\\S1#2;\\S12;', 2.5)[0]!.runs;
    expect(stacks.map((r) => r.stack?.kind ?? r.text)).toEqual(['bar', 'tolerance', 'slash', '12']);
    expect(stacks[1]!.stack).toEqual({ num: '+0.1', den: '-0.1', kind: 'tolerance' });
    const deco = parseMtext('\\Lunder\\l over', 2.5)[0]!.runs;
    expect(deco.map((r) => [r.text, r.style.underline])).toEqual([['under', true], [' over', false]]);
    expect(parseMtext('\\Zabc', 2.5)[0]!.text).toBe('Zabc');
    expect(parseMtext('\\Fabc', 2.5)[0]!.text).toBe('Fabc');
    expect(parseMtext('a}b', 2.5)[0]!.runs.map((r) => r.style.colorAci)).toEqual([null, null]);
    expect(parseMtext('%%c1\\P\\U+4E2D', 2.5).map((l) => l.text)).toEqual(['⌀1', '中']);
  });

  it('sends text with only alignment codes and braces down the plain path', () => {
    expect(hasRichFormatting(parseMtext('\\A1;{abc}', 2.5))).toBe(false);
    expect(hasRichFormatting(parseMtext('\\C3;abc', 2.5))).toBe(true);
  });
});

describe('fonts', () => {
  it.each([
    ['Standard', '', '"Liberation Sans", sans-serif'],
    ['', 'Courier.TTF', '"Courier New", Courier, monospace'],
    ['times.ttf', '', '"Times New Roman", Times, serif'],
    ['romans.shx', '', '"Liberation Sans", sans-serif'],
    ['', 'txt.shx', '"Liberation Sans", sans-serif'],
    ['', 'SIMPLEX.SHX', '"Liberation Sans", sans-serif'],
    ['', 'monotxt.shx', '"Courier New", Courier, monospace'],
    ['Notes', 'arial.ttf', 'Arial, Helvetica, sans-serif'],
    ['', 'Calibri.ttf', 'calibri, sans-serif'],
  ])('style %j with font file %j uses %j', (style, file, family) => {
    expect(cssFontFamily(style, file)).toBe(family);
  });

  it('sizes fonts by cap height and puts the CJK face before the generic family', () => {
    expect(capHeightRatio('"Liberation Sans", sans-serif')).toBeCloseTo(1409 / 2048);
    expect(capHeightRatio('"Courier New", Courier, monospace')).toBe(0.571);
    expect(withCjkFallback('"Liberation Sans", sans-serif')).toBe(`"Liberation Sans", 'Noto Sans CJK SC', 'Droid Sans Fallback', sans-serif`);
  });
});

describe('layout', () => {
  const item = (text: string, over: Record<string, unknown> = {}) =>
    textItemFields({ text, height: 2, ...over });

  it.each([
    // alignmentH, alignmentV, lines, first baseline
    [0, 3, 1, -0.8], [0, 1, 1, 0.2], [0, 2, 1, -0.36], [4, 0, 1, -0.36], [0, 1, 3, 10 / 3 + 0.2], [0, 0, 2, 0],
  ])('H%d V%d with %d lines puts the first baseline at %d', (h, v, n, y) => {
    expect(firstBaselineOffset(h, v, n)).toBeCloseTo(y, 9);
  });

  it.each([
    [0, 0], [1, -2], [2, -4], [3, 0], [4, -2], [5, 0],
  ])('alignment %d puts a line of width 4 at x %d', (h, x) => {
    // Eight characters of half a height are 4 heights wide.
    const out = layoutText(item('abcdefgh', { alignmentH: h }), fixed);
    expect(out.lines[0]!.x).toBeCloseTo(x, 9);
  });

  it.each([
    // text, wrap width in text heights, lines
    ['aaa bbb ccc', 3.5, ['aaa bbb', 'ccc']],
    ['abcdefghij', 2, ['abcd', 'efgh', 'ij']],
    ['aa  bb', 10, ['aa  bb']],
    ['', 1, ['']],
  ])('wraps %j at %d heights into %j', (text, width, lines) => {
    expect(wrapPlainLines([{ text, advanceEm: 0 }], width, fixed.plain).map((l) => l.text)).toEqual(lines);
  });

  it('wraps long texts in time linear in their length, into more lines than a call takes arguments', () => {
    // At half a height per character, half a height holds one character and 50 heights 100.
    expect(wrapPlainLines([{ text: 'x'.repeat(200_000), advanceEm: 0 }], 0.5, fixed.plain)).toHaveLength(200_000);
    const plain = wrapPlainLines([{ text: 'abcd '.repeat(50_000), advanceEm: 0 }], 50, fixed.plain);
    expect(plain).toHaveLength(2_500);
    expect(plain[0]!.text).toBe('abcd '.repeat(20).trimEnd());
    const rich = layoutText(item(`{\\C1;${'x'.repeat(150_000)}}`, { referenceWidth: 1 }), fixed);
    expect(rich.lines).toHaveLength(150_000);
  }, 30_000);

  it('wraps an MTEXT at its reference width and places lines 5/3 heights apart', () => {
    // Width 14 units at height 2 is 7 heights: 14 characters.
    const out = layoutText(item('The quick brown fox jumps\\Pover', { referenceWidth: 14, alignmentV: 3 }), fixed);
    expect(out.lines.map((l) => l.text)).toEqual(['The quick', 'brown fox', 'jumps', 'over']);
    expect(out.lines.map((l) => l.y)).toEqual([-0.8, -0.8 - 5 / 3, -0.8 - 10 / 3, -0.8 - 5].map((v) => expect.closeTo(v, 9)));
  });

  it('wraps formatted runs keeping their styles and a stack whole', () => {
    const out = layoutText(item('{\\C1;red words} plain \\S1/2; end', { referenceWidth: 10 }), fixed);
    expect(out.rich).toBe(true);
    expect(out.lines.map((l) => l.text)).toEqual(['red words', 'plain 1/2', 'end']);
    expect(out.lines[0]!.runs.map((r) => r.style.colorAci)).toEqual([1]);
    expect(out.lines[1]!.runs.map((r) => r.stack?.kind ?? r.text)).toEqual(['plain ', 'bar']);
  });

  it('measures runs by their height and width factors and stacks by their parts', () => {
    const out = layoutText(item('\\H2x;ab\\H1x;\\W2;cd'), fixed);
    expect(out.lines[0]!.width).toBeCloseTo(2 + 2, 9);
    const one = layoutText(item('\\S1/2;'), fixed).lines[0]!.width;
    const two = layoutText(item('\\H2x;\\S1/2;'), fixed).lines[0]!.width;
    expect(one).toBeCloseTo(0.5 * 0.7 + 0.2, 9);
    expect(two).toBeCloseTo(2 * one, 9);
  });

  it('fills columns one after another and honours column breaks', () => {
    const columns = { type: 1, count: 2, width: 0, gutter: 0, height: 5, skip: 0 };
    const seven = Array.from({ length: 7 }, () => ({ text: 'x', colBreak: false }));
    expect(assignColumns(seven, columns, 1).map((l) => l.col)).toEqual([0, 0, 0, 1, 1, 1, 1]);
    const broken = [{ text: 'a', colBreak: true }, { text: 'b', colBreak: false }];
    expect(assignColumns(broken, columns, 1).map((l) => l.col)).toEqual([0, 1]);
    const ten = Array.from({ length: 10 }, () => ({ col: 0 }));
    expect(columnBlockOffset(0, 2, { ...columns, height: 0 }, ten)).toBeCloseTo(7, 9);
  });

  it('places columns side by side at width plus gutter', () => {
    const out = layoutText(item('a\\Nb', { columnType: 1, columnCount: 2, columnWidth: 10, columnGutter: 2 }), fixed);
    expect(out.lines.map((l) => [l.text, l.x, l.y])).toEqual([['a', 0, 0], ['b', 6, 0]]);
  });

  // The stepped layout is what the page spreads over frames: driven one pause at a time it must
  // give the layout made at once, and no step may read or measure more than a slice of the text.
  const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i % 89}字`).join(' ');
  const threeColumns = { columnType: 1, columnCount: 3, columnWidth: 40, columnGutter: 4, columnHeight: 60 };
  it.each([
    ['a coloured run wrapped, then a paragraph', `{\\C1;${words(6000)}}\\P${words(2000)}`, { referenceWidth: 30 }],
    ['height and width factors, stacks and toggles', `\\H2x;ab \\S1/2; \\W0.5;\\Lcd\\l ef `.repeat(3000), { referenceWidth: 24 }],
    ['a formatted word wider than a line', `\\C3;${'x'.repeat(40_000)} tail`, { referenceWidth: 6 }],
    ['codes without their closing semicolon', `\\Habc \\Sx `.repeat(8000), { referenceWidth: 50 }],
    ['columns with breaks', `${words(3000)}\\N${words(3000)}\\P${words(500)}`, threeColumns],
    ['columns of given heights', words(8000), { ...threeColumns, columnType: 2, columnHeights: [30, 50, 0] }],
    ['formatted columns, centred', `{\\C2;${words(5000)}}`, { ...threeColumns, alignmentH: 4, alignmentV: 2 }],
  ])('%s: laid out in steps, it is the layout made at once', (_what, text, over) => {
    const it = item(text, over);
    let measured = 0;
    const counting: TextMeasures = {
      plain: (t) => { measured += t.length; return fixed.plain(t); },
      run: (r) => { measured += r.text.length; return fixed.run(r); },
    };
    const steps = layoutTextSteps(it, counting);
    let pauses = 0, most = 0;
    for (;;) {
      const before = measured;
      const r = steps.next();
      most = Math.max(most, measured - before);
      if (r.done) {
        measured = 0;
        expect(r.value).toEqual(layoutText(it, fixed));
        break;
      }
      pauses += 1;
    }
    expect(pauses).toBeGreaterThan(text.length / 16_384);
    expect(most).toBeLessThan(20_000);
  }, 30_000);
});

describe('aligned and fit texts', () => {
  it.each([
    // alignment, width factor, scale along, scale across
    [3, 1, 2, 2],
    [3, 0.5, 2, 4],
    [5, 1, 2, 1],
    [5, 0.5, 2, 1],
  ])('alignment %d with width factor %d spans the points at scales %d and %d', (h, wf, sx, sy) => {
    // A natural width of 5 heights at height 2 is 10 units; the points are 20 apart along 45 degrees.
    const d = 20 / Math.SQRT2;
    const frame = twoPointFrame(h, { x: 1, y: 1 }, { x: 1 + d, y: 1 + d }, 2, wf, 5)!;
    expect(frame.rotation).toBeCloseTo(Math.PI / 4, 12);
    expect([frame.x, frame.y, frame.scaleX, frame.scaleY]).toEqual([1, 1, sx, sy].map((v) => expect.closeTo(v, 12)));
  });

  it('falls back to the one-point frame without a first point or with coinciding points', () => {
    expect(twoPointFrame(3, null, { x: 0, y: 0 }, 2, 1, 5)).toBeNull();
    expect(twoPointFrame(5, { x: 3, y: 3 }, { x: 3, y: 3 }, 2, 1, 5)).toBeNull();
    expect(twoPointFrame(1, { x: 0, y: 0 }, { x: 3, y: 3 }, 2, 1, 5)).toBeNull();
  });
});

describe('feature control frames', () => {
  it('shows symbols instead of the symbol-font codes', () => {
    expect(toleranceRows('{\\Fgdt;j}%%v{\\Fgdt;n}0.5{\\Fgdt;m}%%vA%%vB^J{\\Fgdt;r}%%v0.1')).toEqual([
      ['\u2295', '\u23000.5\u24c2', 'A', 'B'],
      ['\u25ce', '0.1'],
    ]);
  });
});
