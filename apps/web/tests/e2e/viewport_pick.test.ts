// Selecting model entities through a paper-space viewport in a real browser, by clicks, drags
// and typed commands: a line drawn in the model, a layout with a 1:10 viewport, then MSPACE.
// A click where the viewport shows the line selects the model line; a click off the window
// selects nothing; a drag across the viewport selects it by window; PSPACE ends it, and in
// paper space a click there picks the viewport, never the model line.
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { sharedPage } from '../support/browser';
import { blurInputs, outputText, selectionIds, typeLines, worldToPage } from '../support/page_ui';

const shared = sharedPage({ viewport: { width: 1200, height: 800 } });
let page: Page;
beforeAll(() => {
  page = shared.page;
});

async function clickPaper(x: number, y: number): Promise<void> {
  const at = await worldToPage(page, x, y);
  await page.mouse.click(at.x, at.y);
}

describe('model space through a viewport', () => {
  let lineId = '';
  let viewportId = '';

  it('sets up a layout whose viewport shows the model line at 1:10', async () => {
    await typeLines(page, 'LINE', '0,0', '1000,500', '');
    lineId = await page.evaluate(() => (window as any).__cad_test_hooks.getDisplayList()
      .find((e: any) => e.type === 'Line').id);
    await page.locator('[data-testid=layout-tab-add]').click();
    await page.locator('[data-testid=layout-tab-Layout1]').click();
    // The layout opens with a default viewport; this test looks through one of its own.
    const first = await page.locator('[data-testid=viewport-0]').getAttribute('data-viewport-id');
    await typeLines(page, `MVIEW DELETE ${first}`);
    await typeLines(page, 'MVIEW CREATE 20 20 200 100');
    const made = /已创建视口: ([0-9a-f-]{36})/.exec(await outputText(page));
    expect(made).not.toBeNull();
    viewportId = made![1]!;
    await typeLines(page, `VIEWPORT SCALE ${viewportId} 1:10`, 'ZOOM E');
    // The window's centre (120, 70) shows the model's (500, 250): the line runs on the paper
    // from (70, 45) to (170, 95).
  });

  it('in paper space a click where the full-size model line lies picks the viewport', async () => {
    await blurInputs(page);
    await clickPaper(60, 30);
    expect(await selectionIds(page)).toEqual([viewportId]);
    await page.keyboard.press('Escape');
    expect(await selectionIds(page)).toEqual([]);
  });

  it('after MSPACE a click on the line seen through the viewport selects the model line', async () => {
    await typeLines(page, 'MSPACE');
    expect(await outputText(page)).toContain('MSPACE - 模型空间编辑模式');
    await expect(page.locator('[data-testid=layout-tab-Layout1]').getAttribute('aria-selected')).resolves.toBe('true');
    await blurInputs(page);
    await clickPaper(100, 60);
    expect(await selectionIds(page)).toEqual([lineId]);
    await page.keyboard.press('Escape');
    expect(await selectionIds(page)).toEqual([]);

    // Off the window, where the paper shows no model, nothing is picked.
    await clickPaper(203, 60);
    expect(await selectionIds(page)).toEqual([]);
  });

  it('a window dragged over the viewport selects the model line inside it', async () => {
    const from = await worldToPage(page, 15, 15);
    const to = await worldToPage(page, 205, 105);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 4 });
    await page.mouse.move(to.x, to.y, { steps: 4 });
    await page.mouse.up();
    expect(await selectionIds(page)).toEqual([lineId]);
    await page.keyboard.press('Escape');
  });

  it('PSPACE ends it: the same click picks the viewport again', async () => {
    await typeLines(page, 'PSPACE');
    await blurInputs(page);
    await clickPaper(100, 60);
    expect(await selectionIds(page)).toEqual([viewportId]);
    await page.keyboard.press('Escape');
    expect(shared.errors).toEqual([]);
  });
});
