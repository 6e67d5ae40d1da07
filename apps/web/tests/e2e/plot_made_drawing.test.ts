// A drawing made through the page with real keys and a click, plotted as the screen draws it: a
// linear and a radius dimension with their values and arrowheads, a leader's arrowhead, a pattern
// hatch's lines, a text and a line of 0.5 mm lineweight, in the SVG sheet and in the PDF that
// poppler reads and renders.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { sharedPage } from '../support/browser';
import { commandState, displayList, typeLines, worldToPage } from '../support/page_ui';

const poppler = existsSync('/usr/bin/pdftoppm') && existsSync('/usr/bin/pdftotext');
const shared = sharedPage({ viewport: { width: 1200, height: 800 } });
let page: Page;

interface Sheet {
  widthMm: number;
  heightMm: number;
  placement: { scale: number; x0: number; y0: number; minX: number; minY: number };
  texts: string[];
  /** Filled shapes: the points of each, on the paper in millimetres. */
  fills: [number, number][][];
  /** Stroked pieces: their stroke width and how many separate pieces each element holds. */
  strokes: { width: number; pieces: number; x1: number; y1: number; x2: number; y2: number }[];
  pdf: string;
}

let sheet: Sheet;

/** A drawing point on the paper, millimetres from the top-left corner. */
function paper(x: number, y: number): [number, number] {
  const p = sheet.placement;
  return [p.x0 + p.scale * (x - p.minX), sheet.heightMm - (p.y0 + p.scale * (y - p.minY))];
}

function near(points: [number, number][], at: [number, number], within: number): boolean {
  return points.some(([x, y]) => Math.hypot(x - at[0], y - at[1]) <= within);
}

beforeAll(async () => {
  page = shared.page;
  await typeLines(page, 'DIMLINEAR', '0,60', '100,60', '50,67');
  await typeLines(page, 'CIRCLE', '150,60', '6');
  await typeLines(page, 'LEADER', '200,60', '220,80', '', 'NOTE');
  await typeLines(page, 'RECTANGLE', '0,-60', '60,-20');
  await typeLines(page, 'TEXT', '80,-40', '5', '0', 'PLOT TEXT');
  await typeLines(page, 'LINE', '100,-100', '200,-100', '');
  await typeLines(page, 'SETVAR CELWEIGHT 50');
  await typeLines(page, 'LINE', '100,-80', '200,-80', '');
  await typeLines(page, 'SETVAR CELWEIGHT -1', 'ZOOM E');
  // The radius dimension of the circle picked with the mouse.
  const onCircle = await worldToPage(page, 156, 60);
  await page.mouse.click(onCircle.x, onCircle.y);
  await typeLines(page, 'DIMRADIUS');
  await typeLines(page, 'HATCH', 'P', 'ANSI31', 'SC', '1');
  const inside = await worldToPage(page, 10, -40);
  await page.mouse.click(inside.x, inside.y);
  expect(await commandState(page)).toMatchObject({ status: 'idle' });
  expect((await displayList(page)).map((e) => e.type).sort()).toEqual(
    ['Circle', 'Dimension', 'Dimension', 'Hatch', 'Line', 'Line', 'MLeader', 'Polyline', 'Text'].sort());
  await typeLines(page, 'PAGESETUP PAPER A3', 'PAGESETUP ORIENTATION landscape', 'PAGESETUP FIT');

  sheet = await page.evaluate(async () => {
    const engine = (window as any).__cad_test_hooks.plotEngine();
    engine.activateLayoutPageSetup(null);
    const preview = engine.generatePreview();
    if (!preview.ok) throw new Error(preview.message);
    const svg = preview.value.svg as SVGSVGElement;
    const pairs = (d: string): [number, number][] => {
      const n = d.split(/[\sA-Z,]+/).filter(Boolean).map(Number);
      const out: [number, number][] = [];
      for (let i = 0; i + 1 < n.length; i += 2) out.push([n[i]!, n[i + 1]!]);
      return out;
    };
    const fills = [...svg.querySelectorAll('path')].filter((p) => p.getAttribute('fill') !== 'none')
      .map((p) => pairs(p.getAttribute('d') ?? ''));
    const strokes = [...svg.querySelectorAll('line, path')].filter((e) => e.getAttribute('stroke') && e.getAttribute('stroke') !== 'none')
      .map((e) => {
        const width = Number(e.getAttribute('stroke-width'));
        if (e.localName === 'line') {
          const [x1, y1, x2, y2] = ['x1', 'y1', 'x2', 'y2'].map((a) => Number(e.getAttribute(a)));
          return { width, pieces: 1, x1: x1!, y1: y1!, x2: x2!, y2: y2! };
        }
        return { width, pieces: (e.getAttribute('d') ?? '').split('M').length - 1, x1: NaN, y1: NaN, x2: NaN, y2: NaN };
      });
    const pdf = await engine.exportPDF();
    if (!pdf.ok) throw new Error(pdf.message);
    let binary = '';
    for (let i = 0; i < pdf.value.length; i += 0x8000) binary += String.fromCharCode(...pdf.value.subarray(i, i + 0x8000));
    return {
      widthMm: preview.value.widthMm, heightMm: preview.value.heightMm, placement: preview.value.placement,
      texts: [...svg.querySelectorAll('text')].map((t) => t.textContent ?? ''), fills, strokes, pdf: btoa(binary),
    };
  });
}, 120_000);

describe('a drawing made in the page, plotted', () => {
  it('holds each dimension\'s value and the texts in the SVG sheet', () => {
    expect(sheet.texts).toEqual(expect.arrayContaining(['100', 'R6', 'NOTE', 'PLOT TEXT']));
  });

  it('holds the arrowheads of both dimensions and of the leader', () => {
    const tolerance = 0.5;
    // The linear dimension's arrows point at its extension lines on the dimension line.
    expect(near(sheet.fills.flat(), paper(0, 67), tolerance), 'left arrow').toBe(true);
    expect(near(sheet.fills.flat(), paper(100, 67), tolerance), 'right arrow').toBe(true);
    // The radius dimension's arrow touches the circle.
    const onCircle = sheet.fills.flat().some(([x, y]) => {
      const c = paper(150, 60);
      return Math.abs(Math.hypot(x - c[0], y - c[1]) - 6 * sheet.placement.scale) < tolerance;
    });
    expect(onCircle, 'radius arrow').toBe(true);
    expect(near(sheet.fills.flat(), paper(200, 60), tolerance), 'leader arrow').toBe(true);
  });

  it('holds the hatch\'s pattern lines and the 0.5 mm stroke', () => {
    // ANSI31 at scale 1 over 60 × 40: dozens of pieces in one stroked element.
    expect(Math.max(...sheet.strokes.map((s) => s.pieces))).toBeGreaterThan(20);
    const [, heavyY] = paper(150, -80);
    const heavy = sheet.strokes.find((s) => Math.abs(s.y1 - heavyY) < 0.01 && Math.abs(s.y2 - heavyY) < 0.01);
    expect(heavy?.width).toBe(0.5);
    const [, thinY] = paper(150, -100);
    expect(sheet.strokes.find((s) => Math.abs(s.y1 - thinY) < 0.01)?.width).toBe(0.25);
  });

  it.runIf(poppler)('holds the same in the PDF: texts, arrowheads, hatch lines and the heavy stroke', () => {
    const dir = mkdtempSync(join(tmpdir(), 'plot-made-'));
    const file = join(dir, 'sheet.pdf');
    writeFileSync(file, Buffer.from(sheet.pdf, 'base64'));
    const text = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' });
    for (const t of ['100', 'R6', 'NOTE', 'PLOT TEXT']) expect(text).toContain(t);
    const dpi = 300;
    const pxPerMm = dpi / 25.4;
    execFileSync('pdftoppm', ['-r', String(dpi), '-gray', '-singlefile', file, join(dir, 'page')]);
    const pgm = readFileSync(join(dir, 'page.pgm'));
    const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.subarray(0, 40).toString('latin1'))!;
    const width = Number(header[1]);
    const body = pgm.subarray(header[0].length);
    const at = (xMm: number, yMm: number) => body[Math.round(yMm * pxPerMm) * width + Math.round(xMm * pxPerMm)]!;
    /** Dark pixels in a square of `half` millimetres around a paper point. */
    const ink = ([x, y]: [number, number], half: number) => {
      let n = 0;
      for (let dy = -half; dy <= half; dy += 1 / pxPerMm) for (let dx = -half; dx <= half; dx += 1 / pxPerMm) if (at(x + dx, y + dy) < 128) n++;
      return n;
    };
    /** How many millimetres of dark a vertical cut through a paper point crosses. */
    const thickness = ([x, y]: [number, number]) => {
      let n = 0;
      for (let dy = -2; dy <= 2; dy += 1 / pxPerMm) if (at(x, y + dy) < 128) n++;
      return n / pxPerMm;
    };
    // A filled arrowhead is solid ink beside its tip; a bare line end would be a thin stroke.
    const s = sheet.placement.scale;
    for (const [tip, inward] of [[paper(0, 67), [1, 0]], [paper(100, 67), [-1, 0]]] as const) {
      const beside: [number, number] = [tip[0] + inward[0] * 1.2 * s, tip[1]];
      expect(ink(beside, 0.25 * s), `arrow at ${tip}`).toBeGreaterThan(20);
    }
    expect(ink(paper(30, -40), 3)).toBeGreaterThan(200);
    const heavy = thickness(paper(150, -80)), thin = thickness(paper(150, -100));
    expect(heavy).toBeGreaterThan(0.4);
    expect(heavy).toBeLessThan(0.7);
    expect(thin).toBeLessThan(0.4);
  });

  it('previews an A4 portrait sheet upright, its buttons side by side inside the dialog', async () => {
    await typeLines(page, 'PAGESETUP PAPER A4', 'PAGESETUP ORIENTATION portrait', 'PLOT');
    const dialog = page.locator('.plot-preview-dialog .modal-content');
    const sheetBox = (await dialog.locator('.preview-container svg').boundingBox())!;
    expect(sheetBox.height / sheetBox.width).toBeCloseTo(297 / 210, 1);
    const box = (await dialog.boundingBox())!;
    const buttons = await Promise.all((await dialog.locator('.modal-actions button').all()).map(async (b) => (await b.boundingBox())!));
    expect(buttons).toHaveLength(4);
    for (const b of buttons) {
      expect(b.x).toBeGreaterThanOrEqual(box.x);
      expect(b.x + b.width).toBeLessThanOrEqual(box.x + box.width);
      expect(b.y + b.height).toBeLessThanOrEqual(box.y + box.height);
    }
    // Apart: each button ends before the next begins.
    for (let i = 1; i < buttons.length; i++) expect(buttons[i]!.x).toBeGreaterThan(buttons[i - 1]!.x + buttons[i - 1]!.width);
    await page.screenshot({ path: join(tmpdir(), 'vexlora_plot_preview_a4_portrait.png') });
    await page.locator('[data-testid=plot-close]').click();
  });

  it('raised no page errors', () => {
    expect(shared.errors).toEqual([]);
  });
});
