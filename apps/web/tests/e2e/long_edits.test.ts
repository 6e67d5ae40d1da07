// An edit of a large selection in a real browser: the kernel works through it between frames, the
// status bar shows how far it is, Escape half way leaves the drawing as it was, and an edit let
// run ends moved and undoes as one step. The kernel is told to go in small steps, so that a
// drawing of a few hundred lines takes many frames.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { blurInputs, openPage, outputText, typeLines, worldToPage } from '../support/page_ui';

const LINES = 400;

function linesDxf(count: number): string {
  const parts = ['0\nSECTION\n2\nENTITIES\n'];
  for (let i = 0; i < count; i++) {
    const x = (i % 20) * 5;
    const y = Math.floor(i / 20) * 5;
    parts.push(`0\nLINE\n8\n0\n10\n${x}\n20\n${y}\n11\n${x + 3}\n21\n${y + 2}\n`);
  }
  parts.push('0\nENDSEC\n0\nEOF\n');
  return parts.join('');
}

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

/** Every line's ends as the kernel holds them, in drawing order. */
async function lineEnds(): Promise<string> {
  return page.evaluate(() => {
    const bridge = (window as any).__cad_test_hooks.bridge;
    return JSON.stringify(bridge.displayList().map((e: { id: string }) => {
      const j = bridge.entityJson(e.id) ?? {};
      const g = j.geometry && typeof j.geometry === 'object' ? { ...j, ...j.geometry } : j;
      return [g.x1, g.y1, g.x2, g.y2];
    }));
  });
}

const progressText = () => page.evaluate(() => {
  const bar = document.querySelector<HTMLElement>('[data-testid=status-progress]');
  return bar && !bar.hidden ? bar.textContent ?? '' : '';
});

/** Opens the drawing in a tab of its own, selects all with Ctrl+A and starts MOVE on it in slices of `slice` lines. */
async function moveAllInSteps(name: string, slice: number): Promise<string> {
  await page.locator('[data-testid=file-input]').setInputFiles({
    name, mimeType: 'application/dxf', buffer: Buffer.from(linesDxf(LINES)),
  });
  await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe(name);
  await page.evaluate((n) => (window as any).__cad_test_hooks.bridge.setSteppedEditLimits(100, n, 1), slice);
  const before = await lineEnds();
  await blurInputs(page);
  await page.keyboard.press('Control+a');
  await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.selectionCount())).toBe(LINES);
  await typeLines(page, 'MOVE', '0,0', '@20,0');
  return before;
}

/**
 * What the page draws, without the ids that a drawing opened afresh gives its objects anew, in
 * one form whichever road brought an item: a list read whole leaves out the geometry the item
 * carries at its top and a default linetype scale, a delta's items spell both out.
 */
async function picture(): Promise<string> {
  return page.evaluate(() => JSON.stringify((window as any).__cad_test_hooks.getDisplayList().map((e: any) => {
    const { id: _id, insert_id: _insert, geometry, ...drawn } = e;
    const item: Record<string, unknown> = { linetype_scale: 1, ...geometry, ...drawn };
    return Object.fromEntries(Object.keys(item).sort().map((k) => [k, item[k]]));
  })));
}

/** Whether the last frame drew the kernel's drawing as it is now. */
const drawnNow = () => page.evaluate(() => {
  const hooks = (window as any).__cad_test_hooks;
  return hooks.drawnDataVersion() === hooks.bridge.dataVersion();
});

describe('long edits', () => {
  it('shows the progress and Escape half way leaves every line where it was', async () => {
    const before = await moveAllInSteps('escape.dxf', 2);
    await expect.poll(progressText).toMatch(/^正在处理… \d+%$/);
    expect(await page.evaluate(() => document.documentElement.dataset.working)).toBe('1');
    await page.keyboard.press('Escape');
    await expect.poll(progressText).toBe('');
    expect(await page.evaluate(() => document.documentElement.dataset.working)).toBeUndefined();
    expect(await lineEnds()).toBe(before);
    expect(await outputText(page)).toContain('命令已取消');
    expect(await page.evaluate(() => (window as any).__cad_test_hooks.undoRedoState())).toEqual({ undo: false, redo: false });
  });

  it('lets an edit run to its end, then undoes it as one step', async () => {
    const before = await moveAllInSteps('finish.dxf', 8);
    const seen: string[] = [];
    await expect.poll(async () => {
      const text = await progressText();
      if (text) seen.push(text);
      return text;
    }, { timeout: 60_000, interval: 50 }).toBe('');
    expect(seen.length).toBeGreaterThan(1);
    expect(seen.every((text) => /^正在处理… \d+%$/.test(text))).toBe(true);
    expect(await outputText(page)).toContain(`MOVE 完成: ${LINES} 个对象`);
    const after = await lineEnds();
    expect(after).not.toBe(before);
    expect(JSON.parse(after)[0]).toEqual([20, 0, 23, 2]);
    await blurInputs(page);
    await page.keyboard.press('Control+z');
    await expect.poll(lineEnds).toBe(before);
    expect(await page.evaluate(() => (window as any).__cad_test_hooks.undoRedoState())).toEqual({ undo: false, redo: true });
    await page.evaluate(() => (window as any).__cad_test_hooks.bridge.setSteppedEditLimits(0, 0, 0));
    expect(pageErrors).toEqual([]);
  });

  it('moves a whole selection by two clicks in steps, draws what the saved file opens to, and undoes it', async () => {
    await page.locator('[data-testid=file-input]').setInputFiles({
      name: 'clicked.dxf', mimeType: 'application/dxf', buffer: Buffer.from(linesDxf(LINES)),
    });
    await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe('clicked.dxf');
    await page.evaluate(() => (window as any).__cad_test_hooks.bridge.setSteppedEditLimits(100, 8, 1));
    const before = await picture();
    await blurInputs(page);
    await page.keyboard.press('Control+a');
    await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.selectionCount())).toBe(LINES);
    await typeLines(page, 'MOVE');
    const from = await worldToPage(page, 10, 10);
    const to = await worldToPage(page, 30, 25);
    await page.mouse.click(from.x, from.y);
    // The second point as a quick hand gives it: the move to it and the click within one frame,
    // so that the move is still to be answered when the click has started the edit.
    await page.evaluate(([x, y]) => {
      const canvas = document.querySelector('#canvas')!;
      const at = { clientX: x, clientY: y, button: 0, bubbles: true };
      canvas.dispatchEvent(new MouseEvent('mousemove', at));
      canvas.dispatchEvent(new MouseEvent('mousedown', at));
      window.dispatchEvent(new MouseEvent('mouseup', at));
    }, [to.x, to.y] as const);
    // The click that ends the command leaves the edit to its steps: progress shows between them.
    await expect.poll(progressText).toMatch(/^正在处理… \d+%$/);
    await expect.poll(progressText, { timeout: 60_000 }).toBe('');
    expect(await outputText(page)).toContain(`MOVE 完成: ${LINES} 个对象`);
    await expect.poll(drawnNow).toBe(true);
    const moved = await picture();
    expect(moved).not.toBe(before);
    const saved = await page.evaluate(() => (window as any).__cad_test_hooks.bridge.saveDxfToString() as string);

    await blurInputs(page);
    await page.keyboard.press('Control+z');
    await expect.poll(picture).toBe(before);
    await expect.poll(drawnNow).toBe(true);
    await page.evaluate(() => (window as any).__cad_test_hooks.bridge.setSteppedEditLimits(0, 0, 0));

    await page.locator('[data-testid=file-input]').setInputFiles({
      name: 'clicked-saved.dxf', mimeType: 'application/dxf', buffer: Buffer.from(saved),
    });
    await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe('clicked-saved.dxf');
    expect(await picture()).toBe(moved);
    expect(pageErrors).toEqual([]);
  });
});
