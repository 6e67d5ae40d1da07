// Test drawings of other programs against ezdxf's pictures of them, on both drawing paths: the
// arrowheads of their dimensions (arrow blocks inside each dimension's picture block) and the
// filled square with a hole that an MPOLYGON record draws.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { FIXTURES } from '../support/fixtures';
import { openPage, renderSync, typeLines, worldToPage } from '../support/page_ui';

let h: PageHarness;
const pages: [string, Page][] = [];
const pageErrors: string[] = [];

beforeAll(async () => {
  h = await openHarness();
  for (const [name, query] of [['GPU', ''], ['Canvas 2D', '?renderBackend=canvas']] as const) {
    const page = await h.browser.newPage({ viewport: { width: 1400, height: 900 } });
    page.on('pageerror', (e) => pageErrors.push(e.message));
    await openPage(page, `${h.url}${query}`);
    pages.push([name, page]);
  }
});

afterAll(async () => {
  await h?.close();
});

async function open(page: Page, file: string): Promise<void> {
  await page.locator('[data-testid=file-input]').setInputFiles(join(FIXTURES, 'dxf', file));
  await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe(file);
  await typeLines(page, 'ZOOM E');
  await renderSync(page);
}

/** The mean colour of the composed picture within `half` CSS pixels of a world point. */
async function colourAt(page: Page, x: number, y: number, half = 0.5): Promise<[number, number, number]> {
  const at = await worldToPage(page, x, y);
  return page.evaluate(([cx, cy, r]) => {
    const canvas = document.querySelector('#canvas') as HTMLCanvasElement;
    const dpr = canvas.width / canvas.getBoundingClientRect().width;
    const px = Math.round((cx - r) * dpr), py = Math.round((cy - r) * dpr), side = Math.max(1, Math.round(2 * r * dpr));
    const data = (window as any).__cad_test_hooks.snapshotCanvas().getContext('2d')!.getImageData(px, py, side, side).data;
    const sum = [0, 0, 0];
    for (let i = 0; i < data.length; i += 4) for (let k = 0; k < 3; k++) sum[k] += data[i + k]!;
    const n = data.length / 4;
    return sum.map((v) => Math.round(v / n)) as [number, number, number];
  }, [at.cx, at.cy, half] as const);
}

const green = ([r, g, b]: number[]) => g! > 120 && g! > r! + 60 && g! > b! + 60;

describe('test drawings against their reference pictures', () => {
  it.each(['r12_mechanical_part.dxf', 'r2010_floor_plan.dxf'])('%s: every dimension shows its arrowheads filled, in the dimension layer\'s green', async (file) => {
    for (const [name, page] of pages) {
      await open(page, file);
      const dims = await page.evaluate(() =>
        (window as any).__cad_test_hooks.getDisplayList().filter((e: any) => e.type === 'Dimension'));
      expect(dims.length, name).toBeGreaterThanOrEqual(4);
      for (const dim of dims) {
        const f = dim.picFills as number[];
        expect(f.length, `${name} ${dim.id}`).toBeGreaterThanOrEqual(6);
        for (let i = 0; i + 5 < f.length; i += 6) {
          // Nearer the back than the tip, where the triangle is widest.
          const x = 0.2 * f[i]! + 0.4 * (f[i + 2]! + f[i + 4]!), y = 0.2 * f[i + 1]! + 0.4 * (f[i + 3]! + f[i + 5]!);
          const c = await colourAt(page, x, y);
          expect(green(c), `${name} ${dim.id} arrowhead ${i / 6} at (${x}, ${y}): ${c}`).toBe(true);
        }
      }
    }
    expect(pageErrors).toEqual([]);
  });

  it('r2007_hatches.dxf: the MPOLYGON is a green square with an empty hole and red outlines', async () => {
    for (const [name, page] of pages) {
      await open(page, 'r2007_hatches.dxf');
      // The square runs from (400, 0) to (460, 60), the hole from (420, 20) to (440, 40).
      await expect.poll(async () => green(await colourAt(page, 410, 10, 2)), { timeout: 3000 }).toBe(true);
      expect(green(await colourAt(page, 450, 50, 2)), name).toBe(true);
      const hole = await colourAt(page, 430, 30, 2);
      expect(hole[0] + hole[1] + hole[2], `${name} hole ${hole}`).toBeLessThan(150);
      for (const [x, y] of [[400, 30], [420, 30]] as const) {
        const [r, g] = await colourAt(page, x, y, 0.5);
        expect(r, `${name} outline at (${x}, ${y})`).toBeGreaterThan(g);
        expect(r).toBeGreaterThan(120);
      }
    }
    expect(pageErrors).toEqual([]);
  });
});
