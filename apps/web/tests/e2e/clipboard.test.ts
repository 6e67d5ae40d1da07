// Copy, cut and paste of drawn entities with the real keys, in a real browser: Ctrl+C keeps the
// selected records, Ctrl+V adds them again 10 units right and up as one undo step, Ctrl+X takes
// the selection away after keeping it.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { blurInputs, commandState, openPage, selectionIds, typeLines, worldToPage } from '../support/page_ui';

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

interface LineItem { x1: number; y1: number; x2: number; y2: number }

async function lines(): Promise<LineItem[]> {
  return page.evaluate(() => (window as any).__cad_test_hooks.getDisplayList()
    .filter((e: any) => e.type === 'Line')
    .map((e: any) => ({ x1: e.x1, y1: e.y1, x2: e.x2, y2: e.y2 })));
}

async function clickWorld(x: number, y: number): Promise<void> {
  const p = await worldToPage(page, x, y);
  await page.mouse.click(p.x, p.y);
}

describe('clipboard keys', () => {
  it('Ctrl+C then Ctrl+V pastes a moved copy; Ctrl+Z takes the paste back; Ctrl+X cuts', async () => {
    await typeLines(page, 'NEW', 'LINE', '0,0', '100,0', '');
    await page.keyboard.press('Escape');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    expect(await lines()).toEqual([{ x1: 0, y1: 0, x2: 100, y2: 0 }]);

    await clickWorld(50, 0);
    expect(await selectionIds(page)).toHaveLength(1);
    await blurInputs(page);
    await page.keyboard.press('Control+c');
    await page.keyboard.press('Control+v');
    await expect.poll(lines).toEqual([
      { x1: 0, y1: 0, x2: 100, y2: 0 },
      { x1: 10, y1: 10, x2: 110, y2: 10 },
    ]);

    await page.keyboard.press('Control+z');
    await expect.poll(lines).toEqual([{ x1: 0, y1: 0, x2: 100, y2: 0 }]);

    await clickWorld(50, 0);
    expect(await selectionIds(page)).toHaveLength(1);
    await blurInputs(page);
    await page.keyboard.press('Control+x');
    await expect.poll(lines).toEqual([]);
    await page.keyboard.press('Control+v');
    await expect.poll(lines).toEqual([{ x1: 10, y1: 10, x2: 110, y2: 10 }]);
    expect(pageErrors).toEqual([]);
  });
});
