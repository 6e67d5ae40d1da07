// Every test drawing plotted, against the screen and against ezdxf: the model space of each drawing
// is plotted over the window the screen shows after ZOOM E, at a scale that gives the window the
// screen's pixels per millimetre of lineweight. The SVG sheet (drawn by the browser) and the PDF
// (drawn by poppler) are compared with the screen's picture and with ezdxf's picture of the same
// window in black on white, tile by tile as the screen pictures are (tests/support/ezdxf_picture.py);
// against the screen's colours every inked pixel counts alike.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { FIXTURES } from '../support/fixtures';
import {
  ALLOWED_BAD_TILES, PICTURES_TIMEOUT_MS, PICTURE_FILES, PICTURE_VIEWPORT, expectAlike, openZoomedFixture, type PictureResult,
} from '../support/fixture_picture_cases';
import { openPage } from '../support/page_ui';

const SCRIPT = fileURLToPath(new URL('../support/ezdxf_picture.py', import.meta.url));
/** The painter's pixels per millimetre of lineweight: the plot is drawn at the screen's widths. */
const PX_PER_MM = 3.78;

/**
 * Tiles allowed to differ, per drawing: the screen pictures' allowances, where the reference draws
 * something else for the same reasons; one more where the sheet shows a difference more strongly
 * than the screen's colours do.
 */
const ALLOWED_SHEET_TILES: Record<string, number> = {
  ...ALLOWED_BAD_TILES,
  // ezdxf draws no HELIX: on the sheet its turns, seen from above, are one black circle drawn
  // over itself, where the screen shows a thin cyan one.
  'r2018_curves.dxf': 20,
};

let h: PageHarness;
let dir: string;
const results = new Map<string, PictureResult>();
const pageErrors: string[] = [];

interface Plotted {
  width: number;
  height: number;
  window: number[];
  /** The window's place on the paper: left and top edge in millimetres. */
  left: number;
  top: number;
  svgPng: string;
  pdf: string;
}

/** The screen picture after ZOOM E, then the plot of that window as an SVG picture and a PDF. */
async function screenAndPlot(page: Page, file: string, screenPng: string): Promise<Plotted> {
  await openZoomedFixture(page, file);
  const shot = await page.evaluate(async (pxPerMm) => {
    const hooks = (window as any).__cad_test_hooks;
    hooks.renderSync();
    const { scale, offsetX, offsetY } = hooks.bridge.view();
    const canvas = hooks.snapshotCanvas() as HTMLCanvasElement;
    const w = canvas.width, h = canvas.height;
    const win = [-offsetX / scale, (offsetY - h) / scale, (w - offsetX) / scale, offsetY / scale];
    const engine = hooks.plotEngine();
    engine.activateLayoutPageSetup(null);
    // The window plotted so that w pixels cover it at pxPerMm: its paper width is w / pxPerMm.
    const mmPerUnit = w / pxPerMm / (win[2] - win[0]);
    engine.setPageSetup({
      paperSize: 'A2', orientation: 'landscape', plotArea: 'window', scale: mmPerUnit, plotToFit: false, plotCentered: true,
      margins: { left: 10, right: 10, top: 10, bottom: 10 },
    });
    engine.setPlotWindow({ minX: win[0], minY: win[1], maxX: win[2], maxY: win[3] });
    const preview = engine.generatePreview();
    if (!preview.ok) throw new Error(preview.message);
    const { svg, heightMm, placement: p } = preview.value;
    const left = p.x0, top = heightMm - (p.y0 + p.scale * (win[3] - win[1]));
    const copy = svg.cloneNode(true) as SVGSVGElement;
    copy.setAttribute('viewBox', `${left} ${top} ${w / pxPerMm} ${h / pxPerMm}`);
    copy.setAttribute('width', String(w));
    copy.setAttribute('height', String(h));
    const url = URL.createObjectURL(new Blob([new XMLSerializer().serializeToString(copy)], { type: 'image/svg+xml' }));
    const img = new Image();
    await new Promise((resolve, reject) => {
      img.onload = resolve;
      img.onerror = reject;
      img.src = url;
    });
    const out = document.createElement('canvas');
    out.width = w;
    out.height = h;
    const ctx = out.getContext('2d')!;
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(0, 0, w, h);
    ctx.drawImage(img, 0, 0, w, h);
    URL.revokeObjectURL(url);
    const pdf = await engine.exportPDF();
    if (!pdf.ok) throw new Error(pdf.message);
    let binary = '';
    for (let i = 0; i < pdf.value.length; i += 0x8000) binary += String.fromCharCode(...pdf.value.subarray(i, i + 0x8000));
    return {
      width: w, height: h, window: win, left, top,
      screen: canvas.toDataURL('image/png'), svgPng: out.toDataURL('image/png'), pdf: btoa(binary),
    };
  }, PX_PER_MM);
  writeFileSync(screenPng, Buffer.from(shot.screen.split(',')[1]!, 'base64'));
  return shot;
}

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'vexlora-plot-pictures-'));
  h = await openHarness();
  const jobs: object[] = [];
  const page = await h.browser.newPage({ viewport: PICTURE_VIEWPORT, deviceScaleFactor: 1 });
  page.on('pageerror', (e) => pageErrors.push(e.message));
  for (const file of PICTURE_FILES) {
    await openPage(page, `${h.url}?renderBackend=canvas`);
    const screen = join(dir, `screen-${file}.png`);
    const plot = await screenAndPlot(page, file, screen);
    const svgPng = join(dir, `svg-${file}.png`);
    writeFileSync(svgPng, Buffer.from(plot.svgPng.split(',')[1]!, 'base64'));
    const pdf = join(dir, `${file}.pdf`);
    writeFileSync(pdf, Buffer.from(plot.pdf, 'base64'));
    // The PDF drawn by poppler over the same window at twice the pixels per millimetre, brought
    // down to the screen's size by the comparison: poppler widens strokes under two pixels.
    const base = join(dir, `pdf-${file}`);
    const k = 2 * PX_PER_MM;
    execFileSync('pdftoppm', [
      '-r', String(k * 25.4), '-x', String(Math.round(plot.left * k)), '-y', String(Math.round(plot.top * k)),
      '-W', String(2 * plot.width), '-H', String(2 * plot.height), '-png', '-singlefile', pdf, base,
    ], { stdio: ['ignore', 'ignore', 'ignore'] });
    const pdfPng = `${base}.png`;
    const sheets = [{ file: `svg:${file}`, png: svgPng, bg: [255, 255, 255] }, { file: `pdf:${file}`, png: pdfPng, bg: [255, 255, 255] }];
    const common = { dxf: join(FIXTURES, 'dxf', file), width: plot.width, height: plot.height, window: plot.window };
    jobs.push({ ...common, plot: true, ref_png: join(dir, `ref-${file}.png`), pages: sheets.map((s) => ({ ...s, file: `ezdxf-${s.file}` })) });
    // The page's UCS icon in the screen picture's corner is no part of the drawing.
    jobs.push({
      ...common, render: false, binary: true, ref_png: screen, ref_bg: [18, 18, 28], ignore: [[0, plot.height - 64, 64, 64]],
      pages: sheets.map((s) => ({ ...s, file: `screen-${s.file}` })),
    });
  }
  await page.close();
  const out = execFileSync('/usr/bin/python3', [SCRIPT], { input: JSON.stringify(jobs), maxBuffer: 1 << 24, stdio: ['pipe', 'pipe', 'ignore'] });
  for (const r of JSON.parse(out.toString()) as PictureResult[]) results.set(r.file, r);
}, PICTURES_TIMEOUT_MS);

afterAll(async () => {
  await h?.close();
  if (dir && !process.env.KEEP_PICTURES) rmSync(dir, { recursive: true, force: true });
});

describe('each test drawing plots as the screen and ezdxf draw it', () => {
  const cases = PICTURE_FILES.flatMap((f) => ['ezdxf-svg', 'ezdxf-pdf', 'screen-svg', 'screen-pdf'].map((k) => [k, f] as const));
  it.each(cases)('%s: %s', (kind, file) => {
    const [against, sheet] = kind.split('-');
    expectAlike(results.get(`${against}-${sheet}:${file}`), file, ALLOWED_SHEET_TILES);
  });

  it('raised no page errors', () => {
    expect(pageErrors).toEqual([]);
  });
});
