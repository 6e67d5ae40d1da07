// An edit of a large selection in a real browser: the kernel works through it between frames, the
// status bar shows how far it is, Escape half way leaves the drawing as it was, and an edit let
// run ends moved and undoes as one step. The kernel is told to go in small steps, so that a
// drawing of a few hundred lines takes many frames.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { blurInputs, openPage, outputText, typeLines } from '../support/page_ui';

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
});
