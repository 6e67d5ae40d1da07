// The page's main road in a real browser against the real kernel: typed commands draw, clicks
// select, ERASE and Ctrl+Z edit, the wheel and the middle button move the view. A screenshot of
// the page after the flows is left in build/test-results/ for a person to look at.
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import {
  blurInputs, brightnessNear, commandState, displayList, openPage, outputText, renderSync, selectionIds, typeLines, view,
  worldToPage,
} from '../support/page_ui';

const artefacts = fileURLToPath(new URL('../../../../build/test-results/', import.meta.url));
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
  if (page) {
    mkdirSync(artefacts, { recursive: true });
    await page.screenshot({ path: `${artefacts}page-after-flows.png` });
  }
  await h?.close();
});

/**
 * Starts a new drawing and draws the line (0, 0)-(100, 100) in it, filling the canvas; the bare
 * Enter after the second point ends LINE.
 */
async function drawLine(): Promise<string> {
  await typeLines(page, 'NEW');
  const before = new Set((await displayList(page)).map((e) => e.id));
  await typeLines(page, 'LINE', '0,0', '100,100', '');
  expect(await commandState(page)).toMatchObject({ status: 'idle' });
  await typeLines(page, 'ZOOM E');
  await renderSync(page);
  const added = (await displayList(page)).filter((e) => e.type === 'Line' && !before.has(e.id));
  expect(added).toHaveLength(1);
  return added[0]!.id;
}

describe('command line in the browser', () => {
  it('prints what it cannot run as text, never as markup', async () => {
    await typeLines(page, '<img src=x onerror=window.__pwned=1>');
    expect(await outputText(page)).toContain('未知命令: <IMG');
    expect(await page.locator('[data-testid=command-output] img').count()).toBe(0);
    expect(await page.evaluate(() => (window as any).__pwned)).toBeUndefined();
  });

  it('runs page commands typed in any case', async () => {
    await typeLines(page, 'options', 'getvar tilemode');
    const text = await outputText(page);
    expect(text).toContain('选项：使用状态栏开关与捕捉设置面板');
    expect(text).toContain('TILEMODE = 1');
    expect(pageErrors).toEqual([]);
  });
});

describe('drawing from the command line', () => {
  it('LINE 0,0 100,100 draws a line on the canvas', async () => {
    await drawLine();
    const mid = await worldToPage(page, 50, 50);
    expect(await brightnessNear(page, mid.cx, mid.cy)).toBeGreaterThan(BRIGHT);
    // A point 20 pixels across the line is still background.
    expect(await brightnessNear(page, mid.cx + 14, mid.cy + 14)).toBeLessThan(DARK);
  });

  it('a bare Enter ends LINE', async () => {
    await typeLines(page, 'NEW', 'LINE', '0,0', '100,100', '');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    expect((await displayList(page)).filter((e) => e.type === 'Line')).toHaveLength(1);
  });

  it('CIRCLE with a centre and a radius draws a circle', async () => {
    await typeLines(page, 'CIRCLE', '200,50', '25', 'ZOOM E');
    await renderSync(page);
    const rim = await worldToPage(page, 225, 50);
    const inside = await worldToPage(page, 200, 50);
    expect(await brightnessNear(page, rim.cx, rim.cy)).toBeGreaterThan(BRIGHT);
    expect(await brightnessNear(page, inside.cx, inside.cy)).toBeLessThan(DARK);
  });
});

describe('selecting and editing with the mouse and keys', () => {
  it('a click on a line selects it and Escape clears the selection', async () => {
    const id = await drawLine();
    const mid = await worldToPage(page, 50, 50);
    await page.mouse.click(mid.x, mid.y);
    expect(await selectionIds(page)).toEqual([id]);
    await renderSync(page);
    expect(await page.evaluate(() => (window as any).__cad_test_hooks.overlay().grips.length)).toBeGreaterThan(0);
    await blurInputs(page);
    await page.keyboard.press('Escape');
    expect(await selectionIds(page)).toEqual([]);
  });

  it('ERASE removes the selected line and Ctrl+Z brings it back', async () => {
    const id = await drawLine();
    const mid = await worldToPage(page, 50, 50);
    await page.mouse.click(mid.x, mid.y);
    expect(await selectionIds(page)).toContain(id);
    // Away from the pick box that the cursor leaves at the click point.
    const onLine = await worldToPage(page, 25, 25);
    await typeLines(page, 'ERASE');
    await renderSync(page);
    expect((await displayList(page)).map((e) => e.id)).not.toContain(id);
    expect(await brightnessNear(page, onLine.cx, onLine.cy)).toBeLessThan(DARK);
    await blurInputs(page);
    await page.keyboard.press('Control+z');
    await renderSync(page);
    expect((await displayList(page)).map((e) => e.id)).toContain(id);
    expect(await brightnessNear(page, onLine.cx, onLine.cy)).toBeGreaterThan(BRIGHT);
  });
});

describe('command words resolved by the kernel', () => {
  it('aliases run their commands: L draws, Z E zooms, E erases the selection', async () => {
    await typeLines(page, 'NEW');
    await typeLines(page, 'l', '0,0', '100,100', '');
    await page.locator('[data-testid=command-input]').press('Escape');
    await typeLines(page, 'z e');
    await renderSync(page);
    const lines = (await displayList(page)).filter((e) => e.type === 'Line');
    expect(lines).toHaveLength(1);
    // Away from the pick box that the cursor may have left over the middle of the view.
    const onLine = await worldToPage(page, 25, 25);
    expect(await brightnessNear(page, onLine.cx, onLine.cy)).toBeGreaterThan(BRIGHT);
    const mid = await worldToPage(page, 50, 50);
    await page.mouse.click(mid.x, mid.y);
    expect(await selectionIds(page)).toEqual([lines[0]!.id]);
    await typeLines(page, 'E');
    await renderSync(page);
    expect(await displayList(page)).toEqual([]);
    expect(await outputText(page)).toContain('ERASE 完成: 删除 1 个对象');
    expect(pageErrors).toEqual([]);
  });
});

describe('moving the view', () => {
  const worldUnder = (v: { scale: number; offsetX: number; offsetY: number }, dx: number, dy: number) => ({
    x: (dx - v.offsetX) / v.scale,
    y: (v.offsetY - dy) / v.scale,
  });

  it('Ctrl+wheel zooms about the cursor and a plain wheel pans', async () => {
    const box = (await page.locator('#canvas').boundingBox())!;
    const at = { x: box.x + 300, y: box.y + 200 };
    const dpr = await page.evaluate(() => window.devicePixelRatio);
    await page.mouse.move(at.x, at.y);
    const before = await view(page);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -120);
    await page.keyboard.up('Control');
    await expect.poll(async () => (await view(page)).scale).toBeCloseTo(before.scale * 1.1, 6);
    const after = await view(page);
    const w0 = worldUnder(before, 300 * dpr, 200 * dpr);
    const w1 = worldUnder(after, 300 * dpr, 200 * dpr);
    expect(w1.x).toBeCloseTo(w0.x, 6);
    expect(w1.y).toBeCloseTo(w0.y, 6);
    await page.mouse.wheel(0, 50);
    await expect.poll(async () => (await view(page)).offsetY).toBeCloseTo(after.offsetY - 50 * dpr, 6);
  });

  it('a middle-button drag pans the view with the pointer', async () => {
    const box = (await page.locator('#canvas').boundingBox())!;
    const dpr = await page.evaluate(() => window.devicePixelRatio);
    const before = await view(page);
    await page.mouse.move(box.x + 400, box.y + 300);
    await page.mouse.down({ button: 'middle' });
    await page.mouse.move(box.x + 460, box.y + 340, { steps: 4 });
    // The pan follows the pointer in the next frame, before the button comes up.
    await expect.poll(async () => (await view(page)).offsetX).toBeCloseTo(before.offsetX + 60 * dpr, 6);
    await page.mouse.up({ button: 'middle' });
    expect((await view(page)).offsetX).toBeCloseTo(before.offsetX + 60 * dpr, 6);
    expect((await view(page)).offsetY).toBeCloseTo(before.offsetY + 40 * dpr, 6);
    expect((await view(page)).scale).toBe(before.scale);
  });
});

describe('LISP typed on the command line', () => {
  const lines = async () => (await displayList(page)).filter((e) => e.type === 'Line').length;

  it('runs a command-driven routine and answers its point input with a canvas click', async () => {
    await typeLines(page, 'NEW');
    await typeLines(page, '(setq pts \'((0 0) (100 0) (100 100))) (command "LINE") (foreach p pts (command p)) (command "")');
    expect(await outputText(page)).toContain('LISP 执行成功，创建 2 个对象');
    expect(await lines()).toBe(2);
    expect(await commandState(page)).toMatchObject({ status: 'idle' });

    await typeLines(page, 'ZOOM E');
    await typeLines(page, '(setq p (getpoint "圆心: ")) (entmake (list \'(0 . "CIRCLE") (cons 10 p) \'(40 . 10.0)))');
    expect(await page.locator('[data-testid=command-prompt]').textContent()).toBe('圆心: ');
    const at = await worldToPage(page, 50, 50);
    await page.mouse.click(at.x, at.y);
    expect(await outputText(page)).toContain('LISP 执行成功，创建 1 个对象');
    const circle = await page.evaluate(() =>
      (window as any).__cad_test_hooks.getDisplayList().find((e: any) => e.type === 'Circle'));
    expect(circle.cx).toBeCloseTo(50, 0);
    expect(circle.cy).toBeCloseTo(50, 0);
  });

  it('ends a waiting program with Escape and leaves the drawing as it was', async () => {
    const before = (await displayList(page)).length;
    await typeLines(page, '(entmake \'((0 . "LINE") (10 0 0) (11 7 7))) (getreal "数值: ")');
    expect((await displayList(page)).length).toBe(before + 1);
    await page.locator('[data-testid=command-input]').press('Escape');
    expect(await outputText(page)).toContain('LISP 错误: 求值错误: 函数已取消');
    expect((await displayList(page)).length).toBe(before);
    expect(await page.locator('[data-testid=command-prompt]').textContent()).toBe('命令: ');
  });
});

