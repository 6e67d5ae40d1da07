// Picking a block reference by what it draws, in a real browser with real clicks and drags:
// a reference whose lines lie far from its insertion point is found by a click on a line and
// by a crossing window over it, and not by a click beside it.
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { sharedPage } from '../support/browser';
import { commandState, displayList, selectionIds, typeLines, worldToPage } from '../support/page_ui';

const shared = sharedPage();
let page: Page;
beforeAll(() => {
  page = shared.page;
});

async function clickAt(x: number, y: number): Promise<void> {
  const p = await worldToPage(page, x, y);
  await page.mouse.move(p.x, p.y, { steps: 2 });
  await page.mouse.click(p.x, p.y);
}

async function drag(x1: number, y1: number, x2: number, y2: number): Promise<void> {
  const a = await worldToPage(page, x1, y1), b = await worldToPage(page, x2, y2);
  await page.mouse.move(a.x, a.y);
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
}

async function clearSelection(): Promise<void> {
  await page.locator('[data-testid=command-input]').press('Escape');
  await expect.poll(() => selectionIds(page)).toEqual([]);
}

describe('picking block references', () => {
  let reference = '';

  it('builds a block whose line lies far from the base point and inserts it', async () => {
    await typeLines(page, 'NEW', 'SETVAR OSMODE 0', 'LINE', '100,0', '200,0', '', 'ZOOM', 'E');
    await typeLines(page, 'BLOCK', 'far', '0,0');
    await drag(160, 5, 140, -5);  // right to left: crossing the line
    await typeLines(page, '', 'Delete');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    await typeLines(page, 'INSERT', 'far', '1000,1000', '1', '0');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    await typeLines(page, 'ZOOM', 'E');
    expect((await displayList(page)).length).toBeGreaterThan(0);
  });

  it('a click on the reference line selects the reference', async () => {
    await clearSelection();
    await clickAt(1150, 1000);
    const picked = await selectionIds(page);
    expect(picked).toHaveLength(1);
    reference = picked[0]!;
    const shown = await page.evaluate(() => (window as any).__cad_test_hooks.getDisplayList()
      .map((e: any) => ({ id: e.id, insert_id: e.insert_id })));
    expect(shown.some((e: { id: string; insert_id?: string }) => e.id === reference || e.insert_id === reference)).toBe(true);
  });

  it('a crossing window over the line selects the reference', async () => {
    await clearSelection();
    await drag(1170, 1015, 1130, 985);  // right to left: crossing
    await expect.poll(() => selectionIds(page)).toEqual([reference]);
  });

  it('a click beside the line, where the reference draws nothing, selects nothing', async () => {
    await clearSelection();
    await clickAt(1150, 1015);
    expect(await selectionIds(page)).toEqual([]);
    expect(shared.errors).toEqual([]);
  });
});
