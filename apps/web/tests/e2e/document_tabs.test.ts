// Several drawings open in tabs in a real browser against the real kernel: two files opened
// through the browser's file chooser, each edited with the mouse and keys, tabs switched with
// clicks, and undo in each tab taking back only that drawing's own edits. Every tab's drawing is
// a live kernel document: switching writes no drawing out, and closing a tab frees its drawing.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { FIXTURES } from '../support/fixtures';
import { blurInputs, openPage, typeLines, view } from '../support/page_ui';

const FIRST = 'r2000_mechanical_part.dxf';
const SECOND = 'r2010_floor_plan.dxf';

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

interface MdiState {
  count: number;
  titles: string[];
  active: string | null;
}

const mdiState = (): Promise<MdiState> => page.evaluate(() => (window as any).__cad_test_hooks.mdiState());
const entityCount = (): Promise<number> => page.evaluate(() => (window as any).__cad_engine.entityCount());
/** The kernel's open documents, oldest first. */
const kernelDocuments = (): Promise<{ id: number; name: string | null; active: boolean }[]> =>
  page.evaluate(() => (window as any).__cad_test_hooks.bridge.openDocuments());
const memoryInUse = (): Promise<number> => page.evaluate(() => (window as any).__cad_test_hooks.bridge.memoryInUse());
/** DXF texts the kernel wrote or read since the counters were set up. */
const dxfTraffic = (): Promise<{ saves: number; loads: number }> => page.evaluate(() => (window as any).__tabs_traffic);

async function countDxfTraffic(): Promise<void> {
  await page.evaluate(() => {
    const engine = (window as any).__cad_test_hooks.bridge.eng();
    const traffic = { saves: 0, loads: 0 };
    (window as any).__tabs_traffic = traffic;
    for (const [name, key] of [['save_dxf_to_string', 'saves'], ['load_dxf', 'loads']] as const) {
      const original = engine[name].bind(engine);
      engine[name] = (...args: unknown[]) => {
        traffic[key] += 1;
        return original(...args);
      };
    }
  });
}

async function openFile(name: string, tabs: number): Promise<void> {
  const chooser = page.waitForEvent('filechooser');
  await typeLines(page, 'OPEN');
  await (await chooser).setFiles(join(FIXTURES, 'dxf', name));
  await expect.poll(async () => (await mdiState()).count).toBe(tabs);
  expect((await mdiState()).active).toBe(name);
}

async function clickTab(title: string): Promise<void> {
  await page.locator('.mdi-tab', { has: page.locator('.mdi-tab-title', { hasText: title }) }).first().click();
  await expect.poll(async () => (await mdiState()).active).toBe(title);
}

/** A canvas point, as a fraction of the canvas's width and height, in page coordinates. */
async function canvasAt(fx: number, fy: number): Promise<{ x: number; y: number }> {
  const box = (await page.locator('#canvas').boundingBox())!;
  return { x: box.x + box.width * fx, y: box.y + box.height * fy };
}

async function press(keys: string): Promise<void> {
  await blurInputs(page);
  await page.keyboard.press(keys);
}

describe('drawings open in tabs', () => {
  const counts = { first: 0, second: 0 };

  it('opens two drawings in tabs of their own, each a kernel document', async () => {
    await openFile(FIRST, 2);
    counts.first = await entityCount();
    await openFile(SECOND, 3);
    counts.second = await entityCount();
    expect(counts.first).toBeGreaterThan(0);
    expect(counts.second).toBeGreaterThan(0);
    expect((await kernelDocuments()).map((d) => [d.name, d.active])).toEqual([
      [null, false], [FIRST, false], [SECOND, true],
    ]);
    expect(pageErrors).toEqual([]);
  });

  it('keeps each edit, view and undo history with its own drawing across switches, writing nothing out', async () => {
    await countDxfTraffic();
    // A line drawn with two clicks in the second drawing.
    await typeLines(page, 'LINE');
    for (const [fx, fy] of [[0.3, 0.3], [0.6, 0.5]] as const) {
      const p = await canvasAt(fx, fy);
      await page.mouse.click(p.x, p.y);
    }
    await typeLines(page, '');
    expect(await entityCount()).toBe(counts.second + 1);
    // Ctrl and the wheel zoom this drawing's view only.
    const before = await view(page);
    const mid = await canvasAt(0.5, 0.5);
    await page.mouse.move(mid.x, mid.y);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -120);
    await page.keyboard.up('Control');
    await expect.poll(async () => (await view(page)).scale).not.toBe(before.scale);
    const secondView = await view(page);

    // A circle in the first: its centre clicked, its radius typed.
    await clickTab(FIRST);
    expect(await entityCount()).toBe(counts.first);
    const firstView = await view(page);
    await typeLines(page, 'CIRCLE');
    const centre = await canvasAt(0.5, 0.5);
    await page.mouse.click(centre.x, centre.y);
    await typeLines(page, '5');
    expect(await entityCount()).toBe(counts.first + 1);

    await clickTab(SECOND);
    expect(await entityCount()).toBe(counts.second + 1);
    expect(await view(page)).toMatchObject({ scale: secondView.scale, offsetX: secondView.offsetX, offsetY: secondView.offsetY });
    await press('Control+z');
    expect(await entityCount()).toBe(counts.second);

    // The second drawing's undo took nothing from the first.
    await clickTab(FIRST);
    expect(await entityCount()).toBe(counts.first + 1);
    expect(await view(page)).toMatchObject({ scale: firstView.scale, offsetX: firstView.offsetX, offsetY: firstView.offsetY });
    await press('Control+z');
    expect(await entityCount()).toBe(counts.first);
    // Opening the file is no step of its history.
    await press('Control+z');
    expect(await entityCount()).toBe(counts.first);

    await clickTab(SECOND);
    await press('Control+y');
    expect(await entityCount()).toBe(counts.second + 1);
    expect(await dxfTraffic()).toEqual({ saves: 0, loads: 0 });
    expect(pageErrors).toEqual([]);
  });

  it('closing a tab closes its kernel document and frees what its drawing held', async () => {
    await clickTab(FIRST);
    const open = await memoryInUse();
    page.once('dialog', (d) => void d.accept());
    await page.locator('.mdi-tab', { has: page.locator('.mdi-tab-title', { hasText: SECOND }) }).locator('.mdi-tab-close').click();
    await expect.poll(async () => (await mdiState()).titles).toEqual(['Drawing1', FIRST]);
    expect((await kernelDocuments()).map((d) => [d.name, d.active])).toEqual([[null, false], [FIRST, true]]);
    expect(await memoryInUse()).toBeLessThan(open);
    expect(await entityCount()).toBe(counts.first);
    expect(pageErrors).toEqual([]);
  });
});
