// Editing in a real browser against the real kernel: objects selected with the mouse, MOVE by a
// typed displacement, ERASE with the Delete key and as a command picking in its own step, and
// Ctrl+Z giving the drawing back; the canvas and the kernel's entities are checked to agree.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import {
  blurInputs, brightnessNear, commandState, displayList, openPage, outputText, renderSync, selectionIds, typeLines,
  worldToPage,
} from '../support/page_ui';

const BRIGHT = 400;
const DARK = 250;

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

/** The circle's centre and radius as the kernel holds them. */
async function circle(id: string): Promise<{ cx: number; cy: number; r: number }> {
  return page.evaluate((cid) => {
    const e = (window as any).__cad_test_hooks.bridge.entityJson(cid) ?? {};
    const g = e.geometry && typeof e.geometry === 'object' ? { ...e, ...e.geometry } : e;
    return { cx: Number(g.cx), cy: Number(g.cy), r: Number(g.r) };
  }, id);
}

/** Two horizontal lines and a circle between them, zoomed to fill the canvas. */
async function drawScene(): Promise<string> {
  await typeLines(page, 'NEW');
  for (const [a, b] of [['0,0', '100,0'], ['0,50', '100,50']]) {
    await typeLines(page, 'LINE', a!, b!);
    // Ends the chained next segment, whether or not Enter already did.
    await page.locator('[data-testid=command-input]').press('Escape');
  }
  await typeLines(page, 'CIRCLE', '30,25', '10');
  await typeLines(page, 'ZOOM E');
  await renderSync(page);
  const circles = (await displayList(page)).filter((e) => e.type === 'Circle');
  expect(circles).toHaveLength(1);
  return circles[0]!.id;
}

/** Drags a selection window between two world points with the mouse. */
async function drag(from: [number, number], to: [number, number], p: Page = page): Promise<void> {
  const a = await worldToPage(p, ...from);
  const b = await worldToPage(p, ...to);
  await p.mouse.move(a.x, a.y);
  await p.mouse.down();
  await p.mouse.move((a.x + b.x) / 2, (a.y + b.y) / 2, { steps: 4 });
  await p.mouse.move(b.x, b.y, { steps: 4 });
  await p.mouse.up();
}

describe('editing with the mouse and the keyboard', () => {
  it('a crossing window selects, MOVE by a typed displacement moves, Delete erases, Ctrl+Z restores', async () => {
    const id = await drawScene();
    expect((await displayList(page)).length).toBe(3);
    // Right to left: a crossing window over the middle that meets both lines and the circle.
    await drag([40, 52], [20, -3]);
    expect((await selectionIds(page)).length).toBe(3);

    await typeLines(page, 'MOVE', '0,0', '@20,0');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    expect(await outputText(page)).toContain('MOVE 完成: 3 个对象');
    expect(await circle(id)).toEqual({ cx: 50, cy: 25, r: 10 });
    // Escape drops the selection, whose grips the page still shows where the objects were.
    await blurInputs(page);
    await page.keyboard.press('Escape');
    await renderSync(page);
    const oldLeft = await worldToPage(page, 20, 25);
    const newRight = await worldToPage(page, 60, 25);
    expect(await brightnessNear(page, oldLeft.cx, oldLeft.cy)).toBeLessThan(DARK);
    expect(await brightnessNear(page, newRight.cx, newRight.cy)).toBeGreaterThan(BRIGHT);

    // Pick the circle alone and erase it with the Delete key.
    const onCircle = await worldToPage(page, 50, 35);
    await page.mouse.click(onCircle.x, onCircle.y);
    expect(await selectionIds(page)).toEqual([id]);
    await page.keyboard.press('Delete');
    await renderSync(page);
    expect((await displayList(page)).map((e) => e.id)).not.toContain(id);
    expect(await brightnessNear(page, newRight.cx, newRight.cy)).toBeLessThan(DARK);

    await blurInputs(page);
    await page.keyboard.press('Control+z');
    await renderSync(page);
    expect((await displayList(page)).map((e) => e.id)).toContain(id);
    expect(await circle(id)).toEqual({ cx: 50, cy: 25, r: 10 });
    expect(await brightnessNear(page, newRight.cx, newRight.cy)).toBeGreaterThan(BRIGHT);
    expect(pageErrors).toEqual([]);
  });

  it('ERASE as a command picks in its own step, where an end point does not pull the click', async () => {
    await drawScene();
    await blurInputs(page);
    await page.keyboard.press('Escape');
    await typeLines(page, 'ERASE');
    expect(await commandState(page)).toMatchObject({ status: 'active', command: 'ERASE' });
    // Close to the lower line's end at (100, 0), but on the line itself.
    const nearEnd = await worldToPage(page, 97, 0);
    await page.mouse.click(nearEnd.x, nearEnd.y);
    expect((await commandState(page)).prompt).toContain('已选 1 个');
    await typeLines(page, '');
    await renderSync(page);
    const lines = (await displayList(page)).filter((e) => e.type === 'Line');
    expect(lines).toHaveLength(1);
    expect(await outputText(page)).toContain('ERASE 完成: 删除 1 个对象');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    expect(pageErrors).toEqual([]);
  });
});

describe('a window in a command\'s selection step', () => {
  it('ends MOVE\'s step in either interface language, switched as a user switches it', async () => {
    const p = await h.browser.newPage({ viewport: { width: 1100, height: 760 } });
    p.on('pageerror', (e) => pageErrors.push(e.message));
    await openPage(p, h.url);
    const lineAt = async (y: number) => {
      await typeLines(p, 'LINE', `0,${y}`, `100,${y}`);
      await p.locator('[data-testid=command-input]').press('Escape');
      await typeLines(p, 'ZOOM E');
      await renderSync(p);
    };
    const lineYs = () => p.evaluate(() => (window as any).__cad_test_hooks.getDisplayList()
      .filter((e: any) => e.type === 'Line').map((e: any) => [e.y1, e.y2]));
    await lineAt(0);
    await typeLines(p, 'MOVE');
    await drag([-5, -5], [105, 5], p);
    expect(await commandState(p)).toMatchObject({ command: 'MOVE', prompt: 'MOVE: 指定基点: ' });
    await p.locator('[data-testid=command-input]').press('Escape');

    await p.locator('.menu-title', { hasText: '语言' }).click();
    await Promise.all([p.waitForEvent('load'), p.locator('.menu-item[data-command=__LANG_EN__]').click()]);
    await p.waitForFunction(() => document.documentElement.dataset.kernelReady === '1');
    expect(await p.locator('[data-testid=command-prompt]').textContent()).toBe('Command: ');
    await typeLines(p, 'NEW');
    await lineAt(20);
    await typeLines(p, 'MOVE');
    expect((await commandState(p)).prompt).toBe('MOVE: Select objects (click to add, right click/Enter to confirm): ');
    await drag([-5, 15], [105, 25], p);
    expect(await commandState(p)).toMatchObject({ command: 'MOVE', prompt: 'MOVE: Specify base point: ' });
    expect(await p.locator('[data-testid=command-prompt]').textContent()).toBe('MOVE: Specify base point: ');
    await typeLines(p, '0,0', '@0,10');
    expect(await lineYs()).toEqual([[30, 30]]);
    await p.evaluate(() => localStorage.removeItem('vexlora.locale'));
    await p.close();
    expect(pageErrors).toEqual([]);
  });
});
