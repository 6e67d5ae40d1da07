// Dimensions on the page in a real browser: DIMLINEAR typed on the command line shows its
// extension lines, dimension line, arrowheads and measured text where the kernel places them,
// all inside the box the kernel gives the drawing.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { brightnessNear, commandState, openPage, renderSync, typeLines, worldToPage } from '../support/page_ui';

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

interface Picture {
  picLines: number[];
  picFills: number[];
  picTexts: { text: string; x: number; y: number }[];
}

/** Bright when anything is drawn within `radius` CSS pixels of the world point. */
async function drawnAt(x: number, y: number, radius = 2): Promise<boolean> {
  const at = await worldToPage(page, x, y);
  return (await brightnessNear(page, at.cx, at.cy, radius)) > 300;
}

describe('dimensions on the page', () => {
  it('paints a DIMLINEAR typed on the command line where the kernel places its parts', async () => {
    await typeLines(page, 'NEW');
    await typeLines(page, 'DIMLINEAR', '0,0', '100,0', '50,30');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    await typeLines(page, 'ZOOM E');
    await renderSync(page);

    const dims = await page.evaluate(() =>
      (window as any).__cad_test_hooks.getDisplayList().filter((e: any) => e.type === 'Dimension'));
    expect(dims).toHaveLength(1);
    const pic = dims[0] as Picture;
    expect(pic.picTexts.map((t) => t.text)).toEqual(['100']);

    // Nothing is painted in the empty middle between the extension lines.
    expect(await drawnAt(50, 12)).toBe(false);
    // The dimension line, both extension lines and the arrowhead tips.
    for (const [x, y] of [[25, 30], [75, 30], [0, 15], [100, 15], [0, 30], [100, 30]] as const) {
      expect(await drawnAt(x, y), `(${x}, ${y})`).toBe(true);
    }
    // The arrowheads are filled: the middle of each triangle is lit too.
    for (let i = 0; i + 5 < pic.picFills.length; i += 6) {
      const f = pic.picFills;
      expect(await drawnAt((f[i]! + f[i + 2]! + f[i + 4]!) / 3, (f[i + 1]! + f[i + 3]! + f[i + 5]!) / 3)).toBe(true);
    }
    // The text stands where the kernel puts it, above the dimension line.
    const text = pic.picTexts[0]!;
    expect(text.y).toBeGreaterThan(30);
    expect(await drawnAt(text.x, text.y, 8)).toBe(true);

    // Every part lies inside the drawing's extents, which the kernel takes from the dimension.
    const ext = await page.evaluate(() => (window as any).__cad_test_hooks.bridge.extents());
    const xs = [...pic.picLines.filter((_, i) => i % 2 === 0), text.x];
    const ys = [...pic.picLines.filter((_, i) => i % 2 === 1), text.y];
    expect(Math.min(...xs)).toBeGreaterThanOrEqual(ext.minX);
    expect(Math.max(...xs)).toBeLessThanOrEqual(ext.maxX);
    expect(Math.min(...ys)).toBeGreaterThanOrEqual(ext.minY);
    expect(Math.max(...ys)).toBeLessThanOrEqual(ext.maxY);
    expect(pageErrors).toEqual([]);
  });
});
