// Picking a block reference by what it draws, in a real browser with real clicks and drags:
// a reference whose lines lie far from its insertion point is found by a click on a line and
// by a crossing window over it, and not by a click beside it; once picked, its line is drawn in
// the selection colour.
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { sharedPage } from '../support/browser';
import { commandState, displayList, renderSync, selectionIds, typeLines, worldToPage } from '../support/page_ui';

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

/**
 * Whether a pixel in the selection colour lies within 3 CSS pixels of a world point (away from
 * the grips, which the overlay draws over the line's ends and middle).
 */
async function highlightedNear(x: number, y: number): Promise<boolean> {
  // The cursor's pick box and crosshair leave the canvas with it.
  await page.mouse.move(2, 2);
  await renderSync(page);
  const p = await worldToPage(page, x, y);
  return page.evaluate(([cx, cy]) => {
    const canvas = document.querySelector('#canvas') as HTMLCanvasElement;
    const dpr = canvas.width / canvas.getBoundingClientRect().width;
    const r = Math.ceil(3 * dpr);
    const data = (window as any).__cad_test_hooks.snapshotCanvas().getContext('2d')!
      .getImageData(Math.round(cx * dpr) - r, Math.round(cy * dpr) - r, 2 * r + 1, 2 * r + 1).data;
    for (let i = 0; i < data.length; i += 4) {
      // Cyan, however thinly blended into the background; the unselected line is white.
      if (data[i + 1]! - data[i]! > 50 && data[i + 2]! - data[i]! > 50) return true;
    }
    return false;
  }, [p.cx, p.cy] as const);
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
    expect(await highlightedNear(1125, 1000)).toBe(true);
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
    expect(await highlightedNear(1125, 1000)).toBe(false);
    expect(shared.errors).toEqual([]);
  });
});
