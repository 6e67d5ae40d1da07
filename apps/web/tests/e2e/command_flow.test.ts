// Running commands as a user drives them in a real browser, only by keys and the mouse: Enter,
// Space and a right click end the point-collecting commands, U and the other options act inside
// the running command, snaps land where their marker showed, damaged files say what they lost,
// and the window title follows the active drawing.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { commandState, openPage, outputText, typeLines, worldToPage } from '../support/page_ui';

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

interface Item { id: string; type: string; [key: string]: unknown }

async function items(type: string): Promise<Item[]> {
  return page.evaluate((t) => (window as any).__cad_test_hooks.getDisplayList().filter((e: Item) => e.type === t), type);
}

async function clickAt(x: number, y: number, button: 'left' | 'right' = 'left'): Promise<void> {
  const p = await worldToPage(page, x, y);
  await page.mouse.move(p.x, p.y, { steps: 2 });
  await page.mouse.click(p.x, p.y, { button });
}

/** A fresh drawing with object snap off, so that clicks land where they are made. */
async function freshDrawing(): Promise<void> {
  await typeLines(page, 'NEW', 'SETVAR OSMODE 0');
}

/** Types a word on the keyboard wherever the focus is and ends it with Enter. */
async function keyWord(word: string): Promise<void> {
  await page.keyboard.type(word);
  await page.keyboard.press('Enter');
}

const ENDERS: Record<string, () => Promise<void>> = {
  'Enter on the canvas': () => page.keyboard.press('Enter'),
  Space: () => page.keyboard.press(' '),
  'a right click': () => clickAt(300, 300, 'right'),
};

describe('ending a command', () => {
  it.each(Object.keys(ENDERS))('%s ends LINE after chained segments and ends POLYLINE with its points', async (ender) => {
    await freshDrawing();
    await keyWord('LINE');
    for (const [x, y] of [[0, 0], [100, 0], [100, 80]] as const) await clickAt(x, y);
    await ENDERS[ender]!();
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    expect(await items('Line')).toHaveLength(2);

    await keyWord('PL');
    for (const [x, y] of [[0, 100], [50, 150], [100, 100]] as const) await clickAt(x, y);
    await ENDERS[ender]!();
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    const [polyline] = await items('Polyline');
    expect(polyline?.vertices).toHaveLength(3);
    expect(pageErrors).toEqual([]);
  });
});

describe('zoom window', () => {
  /** The drawing rectangle's corners on the canvas, in CSS pixels, and the canvas size. */
  async function framed(x1: number, y1: number, x2: number, y2: number) {
    const a = await worldToPage(page, x1, y1);
    const b = await worldToPage(page, x2, y2);
    const box = await page.evaluate(() => document.querySelector('#canvas')!.getBoundingClientRect().toJSON());
    return { w: Math.abs(b.cx - a.cx), h: Math.abs(b.cy - a.cy), cw: box.width, ch: box.height };
  }

  it.each([
    ['typed corners after W', ['ZOOM', 'W', '0,0', '200,100']],
    ['a typed first corner at the ZOOM prompt, the second relative', ['ZOOM', '0,0', '@200,100']],
  ])('%s fill the canvas with the window', async (_name, lines) => {
    await freshDrawing();
    await typeLines(page, 'ZOOM C 5000,5000 100000');
    await typeLines(page, ...lines);
    const f = await framed(0, 0, 200, 100);
    // The window fits the canvas: one side spans it (less a small margin), neither exceeds it.
    expect(Math.max(f.w / f.cw, f.h / f.ch)).toBeGreaterThan(0.8);
    expect(f.w).toBeLessThanOrEqual(f.cw + 1);
    expect(f.h).toBeLessThanOrEqual(f.ch + 1);
    expect(await outputText(page)).not.toContain('未知命令');
    expect(pageErrors).toEqual([]);
  });

  it('takes two clicks as corners, and Escape drops a half-given window', async () => {
    await freshDrawing();
    await typeLines(page, 'ZOOM E');
    await typeLines(page, 'ZOOM W');
    await clickAt(-50, -50);
    await page.keyboard.press('Escape');
    const before = await framed(0, 0, 100, 100);
    await clickAt(50, 50);
    expect(await framed(0, 0, 100, 100)).toEqual(before);

    await typeLines(page, 'ZOOM W');
    const c = await page.evaluate(() => document.querySelector('#canvas')!.getBoundingClientRect().toJSON());
    const first = { x: c.left + c.width * 0.4, y: c.top + c.height * 0.4 };
    const second = { x: c.left + c.width * 0.6, y: c.top + c.height * 0.6 };
    await page.mouse.click(first.x, first.y);
    await page.mouse.click(second.x, second.y);
    const after = await framed(0, 0, 100, 100);
    // A window a fifth of the canvas each way magnifies about five times.
    expect(after.w / before.w).toBeGreaterThan(3.5);
    expect(after.w / before.w).toBeLessThan(6);
    expect(pageErrors).toEqual([]);
  });
});

describe('options inside a running command', () => {
  it('U inside LINE takes back the last segment and the next one starts where it started', async () => {
    await freshDrawing();
    for (const word of ['LINE', '0,0', '100,0', '100,80', 'U']) await keyWord(word);
    expect(await commandState(page)).toMatchObject({ status: 'active', command: 'LINE' });
    expect(await items('Line')).toHaveLength(1);
    await keyWord('50,60');
    await keyWord('C');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    const ends = (await items('Line')).map((l) => [l.x1, l.y1, l.x2, l.y2]);
    expect(ends).toEqual([[0, 0, 100, 0], [100, 0, 50, 60], [50, 60, 0, 0]]);
    expect(await outputText(page)).not.toContain('未知命令');
  });
});

describe('options and snap overrides typed into a running command', () => {
  it('POLYGON takes its side count and C; CIRCLE takes 2P; another command word is refused', async () => {
    await freshDrawing();
    await keyWord('POL');
    await keyWord('5');
    expect(await page.locator('[data-testid=command-prompt]').textContent()).toContain('（5 边形）');
    await keyWord('100,100');
    await keyWord('C');
    await keyWord('140,100');
    const [polygon] = await items('Polyline');
    const vertices = polygon!.vertices as { x: number; y: number }[];
    expect(vertices).toHaveLength(5);
    // Circumscribed about radius 40: the corners lie at 40 / cos 36°.
    expect(Math.hypot(vertices[0]!.x - 100, vertices[0]!.y - 100)).toBeCloseTo(40 / Math.cos(Math.PI / 5), 6);

    await keyWord('C');
    await keyWord('2P');
    await keyWord('0,0');
    await keyWord('CIRCLE');
    expect(await commandState(page)).toMatchObject({ status: 'active', command: 'CIRCLE' });
    expect(await outputText(page)).toContain('无效输入: CIRCLE');
    await keyWord('60,0');
    const [circle] = await items('Circle');
    expect([circle!.cx, circle!.cy, circle!.r]).toEqual([30, 0, 30]);

    // POLYLINE: A turns to a tangent arc, L back to lines, Enter ends it.
    for (const word of ['PL', '0,200', '10,200', 'A', '20,210', 'L', '20,220']) await keyWord(word);
    await page.keyboard.press('Enter');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    const polylines = await items('Polyline');
    const bulges = (polylines.at(-1)!.vertices as { bulge: number }[]).map((v) => v.bulge);
    expect(bulges[0]).toBe(0);
    expect(bulges[1]).toBeCloseTo(Math.tan(Math.PI / 8), 12);
    expect(bulges[2]).toBe(0);
  });

  it('MID typed at a point prompt snaps the next pick to a midpoint, once', async () => {
    await freshDrawing();
    await typeLines(page, 'LINE', '0,0', '100,0', '');
    await keyWord('LINE');
    await keyWord('MID');
    // A few pixels off the midpoint, where no running snap is on.
    const mid = await worldToPage(page, 50, 0);
    await page.mouse.move(mid.x - 3, mid.y - 2, { steps: 2 });
    expect(await page.evaluate(() => (window as any).__cad_test_hooks.overlay().snap)).toMatchObject({ x: 50, y: 0 });
    await page.mouse.click(mid.x - 3, mid.y - 2);
    await keyWord('46,40');
    await page.keyboard.press('Enter');
    const drawn = (await items('Line')).map((l) => [l.x1, l.y1, l.x2, l.y2]);
    expect(drawn[1]).toEqual([50, 0, 46, 40]);
    expect(await page.evaluate(() => Number((window as any).__cad_test_hooks.sysvar('OSMODE')))).toBe(0);
  });
});

describe('snaps land where their marker is', () => {
  it('the aperture is measured in screen pixels and a click takes the marked point', async () => {
    await typeLines(page, 'NEW', 'SETVAR OSMODE 2', 'LINE', '0,0', '100,120', '', 'ZOOM E');
    const mid = await worldToPage(page, 50, 60);
    await page.mouse.move(mid.x, mid.y);
    await page.keyboard.down('Control');
    for (let i = 0; i < 30; i++) await page.mouse.wheel(0, -100);
    await page.keyboard.up('Control');
    const scale = (await page.evaluate(() => (window as any).__cad_test_hooks.bridge.view().scale)) as number;
    // Twelve drawing units, the old fixed aperture, are now far more than 280 pixels.
    expect(12 * scale).toBeGreaterThan(400);
    const near = await worldToPage(page, 50, 60);
    await page.mouse.move(near.x + 200, near.y - 200, { steps: 3 });
    await page.waitForTimeout(120);
    await page.mouse.move(near.x + 198, near.y - 198);
    expect(await page.evaluate(() => (window as any).__cad_test_hooks.overlay().snap)).toBeNull();

    await keyWord('LINE');
    await page.mouse.move(near.x + 3, near.y + 2, { steps: 3 });
    expect(await page.evaluate(() => (window as any).__cad_test_hooks.overlay().snap)).toMatchObject({ x: 50, y: 60 });
    await page.mouse.click(near.x + 3, near.y + 2);
    await page.mouse.move(near.x + 200, near.y - 200, { steps: 3 });
    await page.mouse.click(near.x + 200, near.y - 200);
    await page.keyboard.press('Escape');
    const second = (await items('Line'))[1]!;
    expect([second.x1, second.y1]).toEqual([50, 60]);
  });
});

describe('damaged files', () => {
  const whole = ['0', 'SECTION', '2', 'ENTITIES',
    '0', 'LINE', '8', '0', '10', '0', '20', '0', '11', '10', '21', '0',
    '0', 'LINE', '8', '0', '10', '0', '20', '5', '11', '10', '21', '5',
    '0', 'ENDSEC', '0', 'EOF', ''].join('\n');

  it('a cut-off DXF opens with a warning naming what was lost; junk bytes give one short error line', async () => {
    await freshDrawing();
    const cut = whole.slice(0, whole.indexOf('0\nENDSEC'));
    await page.locator('input[type=file]').setInputFiles({ name: 'cut.dxf', mimeType: 'application/dxf', buffer: Buffer.from(cut) });
    await expect.poll(() => outputText(page)).toContain('ENTITIES 段在文件末尾中断');
    expect(await items('Line')).toHaveLength(2);

    const junk = Buffer.alloc(6000);
    for (let i = 0; i < junk.length; i++) junk[i] = (i * 7919 + 13) % 256;
    await page.locator('input[type=file]').setInputFiles({ name: 'junk.dxf', mimeType: 'application/dxf', buffer: junk });
    await expect.poll(() => outputText(page)).toContain('DXF 加载失败');
    const newest = (await page.locator('[data-testid=command-output] > *').first().textContent()) ?? '';
    expect(newest).toContain('DXF 加载失败');
    expect(newest.length).toBeLessThan(120);
    expect(pageErrors).toEqual([]);
  });
});

describe('document windows', () => {
  it('the window title follows the active tab through switches and closes', async () => {
    const p = await h.browser.newPage({ viewport: { width: 1100, height: 760 } });
    await openPage(p, h.url);
    const lineDxf = (n: number) => Buffer.from(['0', 'SECTION', '2', 'ENTITIES', '0', 'LINE', '8', '0', '10', '0', '20', '0',
      '11', String(n), '21', '0', '0', 'ENDSEC', '0', 'EOF', ''].join('\n'));
    for (const n of [1, 2, 3]) {
      await p.locator('input[type=file]').setInputFiles({ name: `d${n}.dxf`, mimeType: 'application/dxf', buffer: lineDxf(n) });
      await expect.poll(() => p.locator('.mdi-tab').count()).toBe(n + 1);
    }
    const activeTitle = async () => ((await p.locator('.mdi-tab.active .mdi-tab-title').textContent()) ?? '').replace(' •', '');
    const check = async () => {
      const tab = await activeTitle();
      await expect.poll(() => p.title()).toMatch(new RegExp(`^${tab.replace('.', '\\.')}( \\*)? - `));
    };
    await check();
    for (const name of ['d1.dxf', 'Drawing1', 'd3.dxf', 'd2.dxf']) {
      await p.locator('.mdi-tab', { hasText: name }).first().click();
      expect(await activeTitle()).toBe(name);
      await check();
    }
    await p.locator('.mdi-tab.active .mdi-tab-close').click();
    await expect.poll(() => p.locator('.mdi-tab').count()).toBe(3);
    await check();
    await p.close();
  });
});

describe('object tracking', () => {
  it('tracks from an acquired point while the cursor is still within its aperture', async () => {
    await typeLines(page, 'NEW', 'SETVAR OSMODE 1', 'LINE', '0,0', '100,0', '', 'ZOOM E');
    await keyWord('LINE');
    const end = await worldToPage(page, 100, 0);
    await page.mouse.move(end.x - 20, end.y - 20, { steps: 2 });
    await page.mouse.move(end.x, end.y, { steps: 2 });
    expect(await page.evaluate(() => (window as any).__cad_test_hooks.overlay().snap)).toMatchObject({ x: 100, y: 0 });
    // Seven pixels straight above the end point: inside its aperture, off its marker.
    await page.mouse.move(end.x, end.y - 7, { steps: 3 });
    await page.mouse.click(end.x, end.y - 7);
    await keyWord('@0,50');
    await page.keyboard.press('Enter');
    const [, tracked] = await items('Line');
    const scale = (await page.evaluate(() => (window as any).__cad_test_hooks.bridge.view().scale)) as number;
    expect(tracked!.x1).toBeCloseTo(100, 9);
    expect(tracked!.y1 as number).toBeGreaterThan(5 / scale);
  });
});

describe('system variables typed as commands', () => {
  const value = (name: string) => page.evaluate((n) => (window as any).__cad_test_hooks.bridge.getSysvarValue(n), name);

  it('a name alone asks for the new value, a name with a value sets it, and Enter keeps it', async () => {
    await freshDrawing();
    await typeLines(page, 'GRIDMODE');
    expect(await outputText(page)).toMatch(/GRIDMODE 的新值 <\d>:/);
    await typeLines(page, '1');
    expect(await value('GRIDMODE')).toBe(1);
    await typeLines(page, 'GRIDMODE 0');
    expect(await value('GRIDMODE')).toBe(0);
    await typeLines(page, 'GRIDMODE', '');
    expect(await value('GRIDMODE')).toBe(0);
    await typeLines(page, 'NOSUCHWORD');
    expect(await outputText(page)).toContain('未知命令: NOSUCHWORD');
    expect(pageErrors).toEqual([]);
  });
});
