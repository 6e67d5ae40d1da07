// Hatching in a real browser: HATCH started from the command line, the pattern chosen by typed
// options and the region picked by a real click inside two nested outlines; the pattern lines are
// painted in the band and the island stays empty. A fixture full of hatches paints its patterns
// with the lines the kernel gives for each. A hatch in a reference that stretches its arcs into
// ellipses is filled up to the true curve when zoomed in far, on both drawers.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { dxfDrawing } from '../support/dxf_drawing';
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

// A block whose solid hatch is a square with a half circle round (10, 5) for its right side,
// placed twice as wide: the half circle becomes the right half of the ellipse round (20, 5) with
// half-axes 10 and 5. The file's own points for the loop cut the arc into 24 chords, which at
// this zoom stand up to 8 pixels inside the curve.
const STRETCHED_HATCH = dxfDrawing(
  [[0, 'INSERT', 8, '0', 2, 'H', 10, 0, 20, 0, 30, 0, 41, 2, 42, 1, 43, 1]],
  [],
  [[0, 'BLOCK', 8, '0', 2, 'H', 70, 0, 10, 0, 20, 0, 30, 0, 3, 'H',
    0, 'HATCH', 8, '0', 62, 7, 10, 0, 20, 0, 30, 0, 210, 0, 220, 0, 230, 1, 2, 'SOLID', 70, 1, 71, 0, 91, 1,
    92, 1, 93, 4,
    72, 1, 10, 0, 20, 0, 11, 10, 21, 0,
    72, 2, 10, 10, 20, 5, 40, 5, 50, -90, 51, 90, 73, 1,
    72, 1, 10, 10, 20, 10, 11, 0, 21, 10,
    72, 1, 10, 0, 20, 10, 11, 0, 21, 0,
    97, 0, 75, 0, 76, 1, 98, 0,
    0, 'ENDBLK', 8, '0']],
);

describe('a hatch in a stretched reference, zoomed in', () => {
  it.each([
    ['the GPU path', ''],
    ['Canvas 2D', '?renderBackend=canvas'],
  ])('on %s is filled up to the true ellipse', async (_what, query) => {
    const p = await h.browser.newPage({ viewport: { width: 900, height: 640 } });
    const errors: string[] = [];
    p.on('pageerror', (e) => errors.push(e.message));
    await openPage(p, `${h.url}${query}`);
    await p.locator('[data-testid=file-input]').setInputFiles({ name: 'stretched_hatch.dxf', mimeType: 'application/dxf', buffer: Buffer.from(STRETCHED_HATCH) });
    await expect.poll(() => p.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe('stretched_hatch.dxf');
    // Round the point of the curve at 45°, (20 + 10·cos 45°, 5 + 5·sin 45°), half a unit each way.
    await typeLines(p, 'GRIDMODE', '0', 'ZOOM W', '26.57,8.04', '27.57,9.04');
    await p.mouse.move(1, 1);
    // What a zoom shows at once may be the kept frame of the view before it, cut for that view's
    // scale; the frame drawn once the view rests is the one measured.
    const measure = async () => {
      await renderSync(p);
      // World to device pixels, from two points (the view neither turns nor shears).
      const a = await worldToPage(p, 26, 8), b = await worldToPage(p, 28, 9);
      const shot = await p.evaluate(() => {
        const canvas = document.querySelector('#canvas') as HTMLCanvasElement;
        const c = (window as any).__cad_test_hooks.snapshotCanvas() as HTMLCanvasElement;
        const data = Array.from(c.getContext('2d')!.getImageData(0, 0, c.width, c.height).data);
        return { width: c.width, height: c.height, dpr: c.width / canvas.getBoundingClientRect().width, data };
      });
      const sx = ((b.cx - a.cx) / 2) * shot.dpr, sy = ((b.cy - a.cy) / 1) * shot.dpr;
      const toPx = (x: number, y: number) => ({ x: (a.cx + (x - 26) * (b.cx - a.cx) / 2) * shot.dpr, y: (a.cy + (y - 8) * (b.cy - a.cy)) * shot.dpr });
      expect(sx).toBeGreaterThan(300);
      expect(sy).toBeLessThan(-300);
      // Where the 24 chords of the file's points would end the fill in a row at world height wy.
      const chordX = (wy: number) => {
        const t = Math.asin((wy - 5) / 5), step = Math.PI / 24;
        const k = Math.floor((t + Math.PI / 2) / step), t0 = -Math.PI / 2 + k * step, t1 = t0 + step;
        const y0 = 5 + 5 * Math.sin(t0), y1 = 5 + 5 * Math.sin(t1);
        const x0 = 20 + 10 * Math.cos(t0), x1 = 20 + 10 * Math.cos(t1);
        return x0 + ((wy - y0) / (y1 - y0)) * (x1 - x0);
      };
      const bright = (x: number, y: number) => {
        const i = 4 * (y * shot.width + x);
        return shot.data[i]! + shot.data[i + 1]! + shot.data[i + 2]! > 383;
      };
      // Along each row of the middle of the view, the fill ends where the ellipse passes.
      let worst = 0, rows = 0, chords = 0;
      for (let y = Math.round(shot.height * 0.2); y < shot.height * 0.8; y += 3) {
        const wy = 8 + (y / shot.dpr - a.cy) / (b.cy - a.cy);
        const t = (wy - 5) / 5;
        if (!(Math.abs(t) < 1)) continue;
        const want = toPx(20 + 10 * Math.sqrt(1 - t * t), wy).x;
        if (want < 20 || want > shot.width - 20) continue;
        let edge = -1;
        for (let x = 10; x < shot.width - 10; x++) {
          if (bright(x, y) && !bright(x + 1, y)) { edge = x + 0.5; break; }
        }
        expect(edge, `row ${y}`).toBeGreaterThan(0);
        worst = Math.max(worst, Math.abs(edge - want));
        chords = Math.max(chords, Math.abs(toPx(chordX(wy), wy).x - want));
        rows++;
      }
      expect(rows).toBeGreaterThan(50);
      // The zoom shows what the points would get wrong.
      expect(chords).toBeGreaterThan(5 * shot.dpr);
      return worst / shot.dpr;
    };
    // The fill follows the curve instead.
    await expect.poll(measure, { timeout: 15000, interval: 500 }).toBeLessThan(2);
    expect(errors).toEqual([]);
    await p.close();
  });
});
