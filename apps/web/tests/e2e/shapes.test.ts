// Drawings as other programs draw them, checked by pixels in a real browser against the real
// kernel: linetype dashes, splines, faces and solids, wide polylines, text placement and codes,
// attributes at their own height, paper space kept out of model space, and zoom extents around
// turned texts. Each case opens a small DXF drawing through the page's file input.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { dxfDrawing } from '../support/dxf_drawing';
import { FIXTURES } from '../support/fixtures';
import { brightnessNear, openPage, renderSync, typeLines, worldToPage } from '../support/page_ui';

const BRIGHT = 400;
const DARK = 250;

let h: PageHarness;
let page: Page;
const pageErrors: string[] = [];

beforeAll(async () => {
  h = await openHarness();
  page = await h.browser.newPage({ viewport: { width: 1100, height: 760 } });
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await openPage(page, h.url);
});

afterAll(async () => {
  await h?.close();
});

const dxf = dxfDrawing;

let opened = 0;

/** Opens the drawing in a tab of its own and zooms to its extents. */
async function open(text: string): Promise<void> {
  const name = `shapes_${++opened}.dxf`;
  await page.locator('[data-testid=file-input]').setInputFiles({ name, mimeType: 'application/dxf', buffer: Buffer.from(text) });
  await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe(name);
  await typeLines(page, 'ZOOM E');
  await renderSync(page);
}

async function bright(x: number, y: number, radius = 1): Promise<number> {
  const p = await worldToPage(page, x, y);
  return brightnessNear(page, p.cx, p.cy, radius);
}

const LTYPES = [
  [0, 'TABLE', 2, 'LTYPE', 70, 2],
  [0, 'LTYPE', 2, 'CENTER', 70, 0, 3, 'Center', 72, 65, 73, 4, 40, 2.0, 49, 1.25, 49, -0.25, 49, 0.25, 49, -0.25],
  [0, 'LTYPE', 2, 'FENCE', 70, 0, 3, 'Own', 72, 65, 73, 2, 40, 20.0, 49, 10.0, 49, -10.0],
  [0, 'ENDTAB'],
  [0, 'TABLE', 2, 'LAYER', 70, 1],
  [0, 'LAYER', 2, 'F', 70, 0, 62, 7, 6, 'FENCE'],
  [0, 'ENDTAB'],
];

describe('drawing what other programs draw', () => {
  it('dashes a CENTER line by its own pattern and the entity scale, and a layer linetype of the file', async () => {
    await open(dxf([
      // CENTER at scale 20: dash 25, gap 5, dash 5, gap 5, every 40 units from x = 100.
      [0, 'LINE', 8, '0', 6, 'CENTER', 48, 20, 10, 100, 20, 100, 11, 300, 21, 100],
      // The layer's FENCE: dash 10, gap 10.
      [0, 'LINE', 8, 'F', 10, 100, 20, 150, 11, 300, 21, 150],
    ], LTYPES));
    for (const x of [112, 152, 192]) expect(await bright(x, 100)).toBeGreaterThan(BRIGHT);
    for (const x of [127.5, 137.5, 167.5]) expect(await bright(x, 100)).toBeLessThan(DARK);
    expect(await bright(132.5, 100)).toBeGreaterThan(BRIGHT);
    for (const x of [105, 125, 145]) expect(await bright(x, 150)).toBeGreaterThan(BRIGHT);
    for (const x of [115, 135, 155]) expect(await bright(x, 150)).toBeLessThan(DARK);
  });

  it('draws a spline as its B-spline curve, not through its control points', async () => {
    await open(dxf([[
      0, 'SPLINE', 8, '0', 70, 8, 71, 2, 72, 6, 73, 3,
      40, 0, 40, 0, 40, 0, 40, 1, 40, 1, 40, 1,
      10, 100, 20, 100, 10, 150, 20, 200, 10, 200, 20, 100,
    ]]));
    expect(await bright(150, 150, 2)).toBeGreaterThan(BRIGHT);  // the curve's top
    expect(await bright(150, 190, 2)).toBeLessThan(DARK);
  });

  it('draws a 3D face as its outline and a SOLID filled', async () => {
    await open(dxf([
      [0, '3DFACE', 8, '0', 10, 100, 20, 100, 11, 200, 21, 100, 12, 200, 22, 200, 13, 100, 23, 200],
      [0, 'SOLID', 8, '0', 10, 300, 20, 100, 11, 400, 21, 100, 12, 300, 22, 200, 13, 400, 23, 200],
      // Room around the two, so that their edges are not at the border of the view.
      [0, 'POINT', 8, '0', 10, 50, 20, 50],
      [0, 'POINT', 8, '0', 10, 450, 20, 250],
    ]));
    expect(await bright(150, 100, 2)).toBeGreaterThan(BRIGHT);
    expect(await bright(150, 150, 3)).toBeLessThan(DARK);
    expect(await bright(350, 150, 3)).toBeGreaterThan(BRIGHT);
  });

  it('fills a polyline of constant width', async () => {
    await open(dxf([[0, 'LWPOLYLINE', 8, '0', 90, 2, 70, 0, 43, 20, 10, 100, 20, 100, 10, 300, 20, 100]]));
    expect(await bright(200, 108)).toBeGreaterThan(BRIGHT);
    expect(await bright(200, 92)).toBeGreaterThan(BRIGHT);
    expect(await bright(200, 115)).toBeLessThan(DARK);
  });

  it('places RIGHT text left of its point and underlines %%u text without showing the code', async () => {
    await open(dxf([
      [0, 'TEXT', 8, '0', 10, 0, 20, 0, 40, 20, 1, 'HHHH', 72, 2, 11, 300, 21, 100],
      [0, 'TEXT', 8, '0', 10, 100, 20, 200, 40, 20, 1, '%%uHHHH'],
    ]));
    expect(await bright(290, 110, 2)).toBeGreaterThan(BRIGHT);
    expect(await bright(310, 110, 3)).toBeLessThan(DARK);
    // The underline runs unbroken below the letters, from the first to the last.
    for (const x of [102, 115, 130, 145]) expect(await bright(x, 196, 2)).toBeGreaterThan(BRIGHT);
  });

  it('draws an attribute of a scaled reference at its own stored height', async () => {
    await open(dxf(
      [
        [0, 'INSERT', 8, '0', 66, 1, 2, 'TAG', 10, 100, 20, 100, 41, 2, 42, 2],
        [0, 'ATTRIB', 8, '0', 10, 100, 20, 100, 40, 20, 1, 'HHHH', 2, 'NO', 70, 0],
        [0, 'SEQEND', 8, '0'],
        [0, 'LINE', 8, '0', 10, 100, 20, 50, 11, 250, 21, 50],
        [0, 'LINE', 8, '0', 10, 100, 20, 170, 11, 250, 21, 170],
      ],
      [],
      [[0, 'BLOCK', 8, '0', 2, 'TAG', 70, 2, 10, 0, 20, 0, 3, 'TAG'],
        [0, 'ATTDEF', 8, '0', 10, 0, 20, 0, 40, 10, 1, '', 3, 'No?', 2, 'NO', 70, 0],
        [0, 'ENDBLK', 8, '0']],
    ));
    expect(await bright(102, 110, 2)).toBeGreaterThan(BRIGHT);  // the H's upright
    expect(await bright(102, 128, 3)).toBeLessThan(DARK);  // twice the height would reach here
  });

  it('zooms to extents around a turned text whole', async () => {
    await open(dxf([[0, 'TEXT', 8, '0', 10, 100, 20, 100, 40, 20, 50, 90, 1, 'HHHHHHHHHH']]));
    // Ten H's of height 20 in the drawing face run about 144 units up from y = 100: the last
    // one's strokes must be on the page.
    const end = await worldToPage(page, 90, 244);
    expect(end.cy).toBeGreaterThan(0);
    let last = 0;
    for (let y = 228; y <= 244; y += 2) last = Math.max(last, await bright(90, y, 2));
    expect(last).toBeGreaterThan(BRIGHT);
  });

  it('keeps paper-space titles, borders and viewport frames out of model space', async () => {
    await page.locator('[data-testid=file-input]').setInputFiles(join(FIXTURES, 'dxf', 'r2004_layouts_viewports.dxf'));
    await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe('r2004_layouts_viewports.dxf');
    const types: string[] = await page.evaluate(() => (window as any).__cad_test_hooks.getDisplayList().map((e: any) => e.type));
    expect(types.length).toBeGreaterThan(0);
    expect(types).not.toContain('Viewport');
    expect(pageErrors).toEqual([]);
  });
});
