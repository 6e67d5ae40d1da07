// A large drawing opened through the file input in a real browser: the kernel reads it in steps
// between frames, so the page keeps drawing frames while the status bar shows how far it is, and
// the drawing then shows in a tab of its own.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { brightPixels, openPage } from '../support/page_ui';

const VERTICES = 300_000;

function polylineDxf(count: number): string {
  const parts = [`0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\n0\n90\n${count}\n70\n0\n`];
  for (let i = 0; i < count; i++) parts.push(`10\n${i * 0.01}\n20\n${Math.sin(i * 0.001) * 50}\n`);
  parts.push('0\nENDSEC\n0\nEOF\n');
  return parts.join('');
}

/** The same polyline as an old-style POLYLINE, a VERTEX record per vertex. */
function vertexPolylineDxf(count: number): string {
  const parts = ['0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n8\n0\n66\n1\n70\n0\n'];
  for (let i = 0; i < count; i++) parts.push(`0\nVERTEX\n8\n0\n10\n${i * 0.01}\n20\n${Math.sin(i * 0.001) * 50}\n`);
  parts.push('0\nSEQEND\n8\n0\n0\nENDSEC\n0\nEOF\n');
  return parts.join('');
}

let h: PageHarness;
let page: Page;
const pageErrors: string[] = [];

beforeAll(async () => {
  h = await openHarness();
});

// Each file opens in a page of its own, which shows no drawing until it is in.
beforeEach(async () => {
  await page?.close();
  pageErrors.length = 0;
  page = await h.browser.newPage({ viewport: { width: 1100, height: 760 } });
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await openPage(page, h.url);
});

afterAll(async () => {
  await h?.close();
});

describe('opening a large drawing', () => {
  it.each([
    ['long_polyline.dxf', polylineDxf],
    ['vertex_polyline.dxf', vertexPolylineDxf],
  ])('shows progress in the status bar, keeps drawing frames, then shows the drawing: %s', async (name, dxf) => {
    // Every text the progress line shows, and the frames the page draws, while the file opens.
    await page.evaluate(() => {
      const w = window as any;
      w.__progressTexts = [];
      w.__frames = 0;
      const bar = document.querySelector('[data-testid=status-progress]')!;
      new MutationObserver(() => {
        if (!(bar as HTMLElement).hidden) w.__progressTexts.push(bar.textContent);
      }).observe(bar, { childList: true, characterData: true, subtree: true, attributes: true });
      const count = () => {
        w.__frames++;
        if (w.__cad_test_hooks.entityCount() === 0) requestAnimationFrame(count);
      };
      requestAnimationFrame(count);
    });
    await page.locator('[data-testid=file-input]').setInputFiles({
      name, mimeType: 'application/dxf', buffer: Buffer.from(dxf(VERTICES)),
    });
    await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.entityCount()), { timeout: 60_000 }).toBe(1);

    const progress: string[] = await page.evaluate(() => (window as any).__progressTexts);
    expect(progress.length).toBeGreaterThan(2);
    expect(progress[0]).toBe(`正在打开 ${name} … 0%`);
    const percents = progress.map((p) => Number(/(\d+)%$/.exec(p)?.[1]));
    expect(percents).toEqual([...percents].sort((a, b) => a - b));
    // Frames went on while the kernel read: the opening did not hold the page's thread throughout.
    expect(await page.evaluate(() => (window as any).__frames)).toBeGreaterThan(3);

    await expect.poll(() => page.locator('[data-testid=status-progress]').isHidden()).toBe(true);
    await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe(name);
    await expect.poll(() => brightPixels(page)).toBeGreaterThan(200);
    expect(pageErrors).toEqual([]);
  });
});
