// Cutting back with the mouse in a real browser: TRIM started from the command line, the cutting
// edge and the piece to remove picked by real clicks on the canvas, Enter typed to move on.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { commandState, openPage, renderSync, typeLines, worldToPage } from '../support/page_ui';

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

interface LineGeometry {
  start: number[];
  end: number[];
}

async function lines(): Promise<LineGeometry[]> {
  return page.evaluate(() => {
    const bridge = (window as any).__cad_test_hooks.bridge;
    return bridge.getEntitiesByType('Line').map((id: string) => {
      const e = bridge.entityJson(id);
      return { start: [e.x1, e.y1], end: [e.x2, e.y2] };
    });
  });
}

async function clickWorld(x: number, y: number): Promise<void> {
  const at = await worldToPage(page, x, y);
  await page.mouse.click(at.x, at.y);
}

describe('TRIM with the mouse', () => {
  it('cuts a line back to the edge it crosses, on the side clicked', async () => {
    await typeLines(page, 'NEW');
    await typeLines(page, 'LINE', '0,0', '200,0', '');
    await page.locator('[data-testid=command-input]').press('Escape');
    await typeLines(page, 'LINE', '100,-50', '100,50', '');
    await page.locator('[data-testid=command-input]').press('Escape');
    await typeLines(page, 'ZOOM E');
    await renderSync(page);
    expect(await lines()).toHaveLength(2);

    await typeLines(page, 'TRIM');
    expect(await commandState(page)).toMatchObject({ status: 'active', command: 'TRIM' });
    await clickWorld(100, 30);
    await typeLines(page, '');
    expect((await commandState(page)).prompt).toBe('选择要修剪的对象 (点击被剪对象, 右键结束): ');
    await clickWorld(160, 0);
    await typeLines(page, '');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });

    const after = await lines();
    expect(after).toHaveLength(2);
    const cut = after.find((l) => Math.abs(l.start[1]!) < 1e-9 && Math.abs(l.end[1]!) < 1e-9)!;
    expect(cut.start[0]).toBeCloseTo(0, 9);
    expect(cut.end[0]).toBeCloseTo(100, 9);
    expect(pageErrors).toEqual([]);
  });
});
