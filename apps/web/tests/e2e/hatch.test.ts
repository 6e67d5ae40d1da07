// Hatching in a real browser: HATCH started from the command line, the pattern chosen by typed
// options and the region picked by a real click inside two nested outlines; the pattern lines are
// painted in the band and the island stays empty. A fixture full of hatches paints its patterns
// with the lines the kernel gives for each.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { FIXTURES } from '../support/fixtures';
import { brightPixels, commandState, displayList, openPage, renderSync, typeLines, worldToPage } from '../support/page_ui';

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

/** Bright canvas pixels inside a box of CSS pixels centred on a world point. */
async function brightInBox(x: number, y: number, half: number): Promise<number> {
  const at = await worldToPage(page, x, y);
  return page.evaluate(([cx, cy, r]) => {
    const canvas = document.querySelector('#canvas') as HTMLCanvasElement;
    const dpr = canvas.width / canvas.getBoundingClientRect().width;
    const px = Math.round((cx - r) * dpr), py = Math.round((cy - r) * dpr), side = Math.round(2 * r * dpr);
    // The composed picture: the GPU canvas and the Canvas 2D overlay together.
    const data = (window as any).__cad_test_hooks.snapshotCanvas().getContext('2d')!.getImageData(px, py, side, side).data;
    let n = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i]! + data[i + 1]! + data[i + 2]! > 300) n++;
    return n;
  }, [at.cx, at.cy, half] as const);
}

describe('HATCH with the mouse', () => {
  it('fills the band between two outlines with ANSI31 and leaves the island empty', async () => {
    await typeLines(page, 'NEW');
    await typeLines(page, 'RECTANGLE', '0,0', '100,100');
    await typeLines(page, 'RECTANGLE', '30,30', '70,70');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    await typeLines(page, 'ZOOM E');
    await renderSync(page);
    const emptyBand = await brightInBox(15, 50, 20);
    const emptyIsland = await brightInBox(50, 50, 20);

    await typeLines(page, 'HATCH');
    expect(await commandState(page)).toMatchObject({ status: 'active', command: 'HATCH' });
    await typeLines(page, 'P', 'ANSI31', 'SC', '20');
    const at = await worldToPage(page, 15, 50);
    await page.mouse.click(at.x, at.y);
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    expect((await displayList(page)).filter((e) => e.type === 'Hatch')).toHaveLength(1);

    await renderSync(page);
    expect(await brightInBox(15, 50, 20)).toBeGreaterThan(emptyBand + 100);
    expect(await brightInBox(50, 50, 20)).toBe(emptyIsland);
    await page.screenshot({ path: join(process.env.TMPDIR ?? '/tmp', 'vexlora_hatch_band.png') });

    // Undo takes the hatch away again; the outlines stay.
    await typeLines(page, 'U');
    expect((await displayList(page)).filter((e) => e.type === 'Hatch')).toHaveLength(0);
    expect(pageErrors).toEqual([]);
  });

  it('paints the patterns of a drawing full of hatches', async () => {
    await page.locator('[data-testid=file-input]').setInputFiles(join(FIXTURES, 'dxf', 'r2007_hatches.dxf'));
    await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe('r2007_hatches.dxf');
    const hatches = (await displayList(page)).filter((e) => e.type === 'Hatch');
    expect(hatches.length).toBeGreaterThan(10);
    // The kernel's pattern table is the only one: every hatch but a solid fill arrives with the
    // lines it is drawn with.
    const patterns: { pattern: string; lines: number }[] = await page.evaluate(() =>
      (window as any).__cad_test_hooks.getDisplayList()
        .filter((e: any) => e.type === 'Hatch')
        .map((e: any) => {
          const g = e.geometry && Object.keys(e.geometry).length ? e.geometry : e;
          const defs = Array.isArray(g.patternDefs) ? g.patternDefs : e.patternDefs;
          return { pattern: String(g.pattern ?? e.pattern), lines: Array.isArray(defs) ? defs.length : 0 };
        }));
    for (const p of patterns) expect(p.lines > 0, p.pattern).toBe(p.pattern.toUpperCase() !== 'SOLID');
    await typeLines(page, 'ZOOM E');
    expect(await brightPixels(page)).toBeGreaterThan(5000);
    await page.screenshot({ path: join(process.env.TMPDIR ?? '/tmp', 'vexlora_hatch_fixture.png') });
    expect(pageErrors).toEqual([]);
  });
});
