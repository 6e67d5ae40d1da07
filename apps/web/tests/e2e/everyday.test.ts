// Everyday mechanics as a user meets them in a real browser, driven only by keys and the mouse:
// typing goes to the command line wherever the focus is, a new drawing shows its origin, the
// selection windows are drawn while dragging, grips take click-move-click, unsaved work is never
// dropped silently, the window title and tabs follow the drawings, and the DWG converter guide
// speaks of this system. The host is stood in for by a small script where a flow needs one.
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
  page = await newPage();
});

afterAll(async () => {
  await h?.close();
});

async function newPage(init?: string): Promise<Page> {
  const p = await h.browser.newPage({ viewport: { width: 1100, height: 760 } });
  p.on('pageerror', (e) => pageErrors.push(e.message));
  if (init) await p.addInitScript(init);
  await openPage(p, h.url);
  return p;
}

const commandInput = (p: Page = page) => p.locator('[data-testid=command-input]');

async function canvasBox(p: Page = page) {
  return (await p.locator('#canvas').boundingBox())!;
}

/** A click on an empty spot of the canvas near its top right corner (no drawing there). */
async function clickEmptyCanvas(p: Page = page): Promise<void> {
  const box = await canvasBox(p);
  await p.mouse.click(box.x + box.width - 30, box.y + 30);
}

interface LineItem { id: string; type: string; x1: number; y1: number; x2: number; y2: number }

async function lines(p: Page = page): Promise<LineItem[]> {
  return p.evaluate(() => (window as any).__cad_test_hooks.getDisplayList()
    .filter((e: any) => e.type === 'Line')
    .map((e: any) => ({ id: e.id, type: e.type, x1: e.x1, y1: e.y1, x2: e.x2, y2: e.y2 })));
}

/** Types text with the keyboard wherever the focus is, each line ended by Enter. */
async function keyLines(p: Page, ...texts: string[]): Promise<void> {
  for (const text of texts) {
    if (text) await p.keyboard.type(text);
    await p.keyboard.press('Enter');
  }
}

describe('keyboard focus', () => {
  it('keys typed on the canvas go to the command line; a letter alias runs only on Enter or Space', async () => {
    await typeLines(page, 'NEW');
    await clickEmptyCanvas();
    await blurInputs(page);
    await page.keyboard.type('REC');
    expect(await commandInput().inputValue()).toBe('REC');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    await page.keyboard.press('Enter');
    expect(await commandState(page)).toMatchObject({ status: 'active', command: 'RECTANGLE' });
    await page.keyboard.press('Escape');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });

    await clickEmptyCanvas();
    await page.keyboard.type('l');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    await page.keyboard.press(' ');
    expect(await commandState(page)).toMatchObject({ status: 'active', command: 'LINE' });
    await page.keyboard.type('0,0 100,100 ');
    await page.keyboard.press('Escape');
    expect(await lines()).toHaveLength(1);
    expect(pageErrors).toEqual([]);
  });

  it('after a toolbar click, typed keys still reach the command line and Space does not press the button again', async () => {
    await typeLines(page, 'NEW');
    await page.locator('[data-testid=tool-zoom-extents]').click();
    await page.keyboard.type('C');
    expect(await commandInput().inputValue()).toBe('C');
    await page.keyboard.press(' ');
    expect(await commandState(page)).toMatchObject({ status: 'active', command: 'CIRCLE' });
    await page.keyboard.press('Escape');
  });

  it('Delete erases the selection at once and Ctrl+Z in the empty command line undoes it', async () => {
    await typeLines(page, 'NEW', 'LINE', '0,0', '100,100');
    await commandInput().press('Escape');
    const [line] = await lines();
    const mid = await worldToPage(page, 50, 50);
    await page.mouse.click(mid.x, mid.y);
    expect(await selectionIds(page)).toEqual([line!.id]);
    await page.keyboard.press('Delete');
    expect(await lines()).toHaveLength(0);
    await commandInput().focus();
    await page.keyboard.press('Control+z');
    expect(await lines()).toHaveLength(1);
  });
});

describe('first view', () => {
  it('a new drawing shows the origin near the lower left, so LINE 10,10 100,100 is in view', async () => {
    await typeLines(page, 'NEW');
    const box = await canvasBox();
    const origin = await worldToPage(page, 0, 0);
    expect(origin.cx).toBeGreaterThan(0);
    expect(origin.cx).toBeLessThan(box.width * 0.2);
    expect(origin.cy).toBeGreaterThan(box.height * 0.8);
    expect(origin.cy).toBeLessThan(box.height);
    await clickEmptyCanvas();
    await keyLines(page, 'LINE', '10,10', '100,100');
    await page.keyboard.press('Escape');
    await renderSync(page);
    const mid = await worldToPage(page, 55, 55);
    expect(mid.cx).toBeGreaterThan(0);
    expect(mid.cy).toBeLessThan(box.height);
    expect(await brightnessNear(page, mid.cx, mid.cy)).toBeGreaterThan(BRIGHT);
  });

  it('an opened drawing fills the view with its extents', async () => {
    const dxf = lineDxf(1000, 2000, 1400, 2150);
    await page.locator('input[type=file]').setInputFiles({ name: 'far.dxf', mimeType: 'application/dxf', buffer: Buffer.from(dxf) });
    await expect.poll(async () => (await lines()).length).toBe(1);
    const box = await canvasBox();
    const a = await worldToPage(page, 1000, 2000);
    const b = await worldToPage(page, 1400, 2150);
    for (const p of [a, b]) {
      expect(p.cx).toBeGreaterThanOrEqual(0);
      expect(p.cx).toBeLessThanOrEqual(box.width);
      expect(p.cy).toBeGreaterThanOrEqual(0);
      expect(p.cy).toBeLessThanOrEqual(box.height);
    }
    expect(Math.abs(b.cx - a.cx)).toBeGreaterThan(box.width * 0.5);
  });
});

/** A minimal DXF with one line, as another program writes it. */
function lineDxf(x1: number, y1: number, x2: number, y2: number): string {
  return ['0', 'SECTION', '2', 'ENTITIES', '0', 'LINE', '8', '0', '10', x1, '20', y1, '30', 0, '11', x2, '21', y2, '31', 0,
    '0', 'ENDSEC', '0', 'EOF', ''].join('\n');
}

describe('selection windows and grips', () => {
  /**
   * The share of lit pixels along a horizontal edge at CSS height y between two CSS x positions:
   * the best of the device rows around y, wherever the one-pixel stroke fell.
   */
  async function litShare(y: number, x1: number, x2: number): Promise<number> {
    return page.evaluate(([yy, a, b]) => {
      const canvas = document.querySelector('#canvas') as HTMLCanvasElement;
      const dpr = canvas.width / canvas.getBoundingClientRect().width;
      let best = 0;
      for (const dy of [-1, 0, 1]) {
        const row = (window as any).__cad_test_hooks.snapshotCanvas().getContext('2d')!.getImageData(Math.round(a * dpr), Math.round(yy * dpr) + dy, Math.round((b - a) * dpr), 1).data;
        let lit = 0;
        for (let i = 0; i < row.length; i += 4) if (row[i]! + row[i + 1]! + row[i + 2]! > 200) lit++;
        best = Math.max(best, lit / (row.length / 4));
      }
      return best;
    }, [y, x1, x2] as const);
  }

  it('draws a solid window to the right and a dashed crossing window to the left while dragging', async () => {
    await typeLines(page, 'NEW', 'LINE', '0,0', '100,0');
    await commandInput().press('Escape');
    await typeLines(page, 'LINE', '0,50', '300,50');
    await commandInput().press('Escape');
    const from = await worldToPage(page, -20, 80);
    const to = await worldToPage(page, 150, -20);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(to.x, to.y, { steps: 5 });
    await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.overlay().windowRect?.crossing)).toBe(false);
    await renderSync(page);
    // The top edge, away from the corners, the line at y = 50 and the crosshair at the pointer.
    expect(await litShare(from.cy, from.cx + 20, to.cx - 20)).toBeGreaterThan(0.95);
    await page.mouse.up();
    const [short] = (await lines()).filter((l) => l.x2 === 100);
    expect(await selectionIds(page)).toEqual([short!.id]);
    expect(await page.evaluate(() => (window as any).__cad_test_hooks.overlay().windowRect)).toBeNull();

    await page.keyboard.press('Escape');
    await page.mouse.move(to.x, to.y);
    await page.mouse.down();
    await page.mouse.move(from.x, from.y, { steps: 5 });
    await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.overlay().windowRect?.crossing)).toBe(true);
    await renderSync(page);
    // The bottom edge, away from the crosshair that now runs along the top one.
    const share = await litShare(to.cy, from.cx + 20, to.cx - 20);
    expect(share).toBeGreaterThan(0.3);
    expect(share).toBeLessThan(0.85);
    await page.mouse.up();
    expect((await selectionIds(page)).sort()).toEqual((await lines()).map((l) => l.id).sort());
  });

  it('click grip, move, click stretches by the whole movement and keeps the selection', async () => {
    await typeLines(page, 'NEW', 'SETVAR OSMODE 0', 'LINE', '0,0', '100,0');
    await commandInput().press('Escape');
    // No object snap may pull the placed grip: the movement is the pointer's alone.
    expect(await page.evaluate(() => Number((window as any).__cad_test_hooks.sysvar('OSMODE')))).toBe(0);
    const [line] = await lines();
    const mid = await worldToPage(page, 50, 0);
    await page.mouse.click(mid.x, mid.y);
    expect(await selectionIds(page)).toEqual([line!.id]);
    const grip = await worldToPage(page, 100, 0);
    await page.mouse.click(grip.x, grip.y);
    expect(await lines()).toEqual([line]);
    const target = await worldToPage(page, 150, 60);
    await page.mouse.move(target.x, target.y, { steps: 4 });
    await page.mouse.click(target.x, target.y);
    const [moved] = await lines();
    const scale = (await page.evaluate(() => (window as any).__cad_test_hooks.bridge.view().scale)) as number;
    const dpr = await page.evaluate(() => window.devicePixelRatio);
    const pixel = dpr / scale;
    expect(moved!.x2).toBeCloseTo(150, -Math.log10(pixel * 4));
    expect(Math.abs(moved!.x2 - 150)).toBeLessThan(pixel * 2);
    expect(Math.abs(moved!.y2 - 60)).toBeLessThan(pixel * 2);
    expect(moved!.x1).toBe(0);
    expect(await selectionIds(page)).toEqual([line!.id]);
  });
});

describe('no lost work in the browser', () => {
  it('asks before the page is left while a drawing has unsaved changes, and not otherwise', async () => {
    const clean = await newPage();
    const cleanDialogs: string[] = [];
    clean.on('dialog', (d) => { cleanDialogs.push(d.type()); void d.dismiss(); });
    await clickEmptyCanvas(clean);
    await clean.reload();
    expect(cleanDialogs).toEqual([]);
    await clean.close();

    const edited = await newPage();
    const dialogs: string[] = [];
    edited.on('dialog', (d) => { dialogs.push(d.type()); void d.dismiss(); });
    await clickEmptyCanvas(edited);
    await keyLines(edited, 'LINE', '0,0', '10,10');
    await edited.keyboard.press('Escape');
    // The user stays: the reload never happens and the drawing is still there.
    await edited.reload({ timeout: 2000 }).catch(() => undefined);
    expect(dialogs).toEqual(['beforeunload']);
    expect(await lines(edited)).toHaveLength(1);
    await edited.close();
  });

  it('switching the interface language keeps the open drawings and their unsaved marks', async () => {
    const p = await newPage();
    await clickEmptyCanvas(p);
    await keyLines(p, 'LINE', '0,0', '10,10');
    await p.keyboard.press('Escape');
    await p.locator('.menu-title', { hasText: '语言' }).click();
    await Promise.all([
      p.waitForEvent('load'),
      p.locator('.menu-item[data-command=__LANG_EN__]').click(),
    ]);
    await p.waitForFunction(() => document.documentElement.dataset.kernelReady === '1');
    expect(await p.evaluate(() => document.documentElement.lang)).toBe('en');
    expect(await lines(p)).toHaveLength(1);
    await expect.poll(() => p.locator('.mdi-tab.active').textContent()).toContain('•');
    expect(await p.evaluate(() => (window as any).__vexlora_unsaved())).toEqual(['Drawing1']);
    await p.evaluate(() => localStorage.removeItem('vexlora.locale'));
    await p.close();
  });
});

describe('document windows', () => {
  it('the window title follows the active drawing and its unsaved mark', async () => {
    await typeLines(page, 'NEW');
    expect(await page.title()).toBe('Drawing1 - Morvanta');
    await typeLines(page, 'LINE', '0,0', '10,10');
    await commandInput().press('Escape');
    await expect.poll(() => page.title()).toBe('Drawing1 * - Morvanta');
    await page.locator('input[type=file]').setInputFiles({ name: 'plan.dxf', mimeType: 'application/dxf', buffer: Buffer.from(lineDxf(0, 0, 5, 5)) });
    await expect.poll(() => page.title()).toBe('plan.dxf - Morvanta');
    await page.locator('.mdi-tab', { hasText: 'Drawing1' }).first().click();
    await expect.poll(() => page.title()).toBe('Drawing1 * - Morvanta');
    // The flow closes the drawing it opened, so the flows after it start from one window.
    await page.locator('.mdi-tab', { hasText: 'plan.dxf' }).locator('.mdi-tab-close').click();
    await expect.poll(() => page.locator('.mdi-tab', { hasText: 'plan.dxf' }).count()).toBe(0);
  });

  it('the tab strip scrolls when the tabs do not fit and keeps the active tab in view', async () => {
    const p = await newPage();
    const files = Array.from({ length: 14 }, (_, i) => ({
      name: `a-rather-long-drawing-name-${i + 1}.dxf`, mimeType: 'application/dxf', buffer: Buffer.from(lineDxf(0, 0, i + 1, 1)),
    }));
    for (const f of files) await p.locator('input[type=file]').setInputFiles(f);
    await expect.poll(() => p.locator('.mdi-tab').count()).toBe(15);
    const strip = p.locator('#mdi-tab-container');
    const sizes = await strip.evaluate((el) => ({ scroll: el.scrollWidth, client: el.clientWidth, height: el.clientHeight }));
    expect(sizes.scroll).toBeGreaterThan(sizes.client);
    expect(sizes.height).toBeGreaterThan(10);
    const stripBox = (await strip.boundingBox())!;
    const activeBox = (await p.locator('.mdi-tab.active').boundingBox())!;
    expect(activeBox.x).toBeGreaterThanOrEqual(stripBox.x - 1);
    expect(activeBox.x + activeBox.width).toBeLessThanOrEqual(stripBox.x + stripBox.width + 1);
    const before = await strip.evaluate((el) => el.scrollLeft);
    await p.mouse.move(stripBox.x + 50, stripBox.y + stripBox.height / 2);
    await p.mouse.wheel(0, -300);
    await expect.poll(() => strip.evaluate((el) => el.scrollLeft)).toBeLessThan(before);
    await p.locator('.mdi-tab').first().click();
    await expect.poll(() => p.title()).toBe('Drawing1 - Morvanta');
    await p.close();
  });
});

/** A stand-in for the desktop host: opens /d/plan.dxf from its "dialog", has no DWG converter. */
const FAKE_HOST = `
  window.__SHELL__ = {
    core: {
      invoke: async (cmd, args) => {
        if (cmd === 'native_open_dxf') {
          setTimeout(() => window.__vexlora_open_result('/tmp/open-1.dxf', '/d/plan.dxf', null), 10);
          return null;
        }
        if (cmd === 'read_dxf_file') return ${JSON.stringify(lineDxf(0, 0, 30, 20))};
        if (cmd === 'check_dwg_converter') return { available: false, candidates: ['dwg2dxf'] };
        return null;
      },
    },
    event: { listen: async () => () => undefined },
  };
`;

describe('with the desktop host', () => {
  it('opening a file that is already open switches to its tab', async () => {
    const p = await newPage(FAKE_HOST);
    await clickEmptyCanvas(p);
    await p.keyboard.press('Control+o');
    await expect.poll(() => p.title()).toBe('plan.dxf - Morvanta');
    await p.locator('.mdi-tab', { hasText: 'Drawing1' }).first().click();
    await expect.poll(() => p.title()).toBe('Drawing1 - Morvanta');
    await clickEmptyCanvas(p);
    await p.keyboard.press('Control+o');
    await expect.poll(() => p.title()).toBe('plan.dxf - Morvanta');
    expect(await p.locator('.mdi-tab').count()).toBe(2);
    expect(await outputText(p)).toContain('plan.dxf 已打开，已切换到该图形');
    await p.close();
  });

  it('the DWG converter guide gives this system its own steps', async () => {
    const p = await newPage(FAKE_HOST);
    await clickEmptyCanvas(p);
    await keyLines(p, 'DWGCONVERTER');
    const guide = p.locator('[data-testid=dwg-converter-guide]');
    await expect.poll(() => guide.count()).toBe(1);
    expect(await guide.getAttribute('data-platform')).toBe('linux');
    const text = (await guide.textContent()) ?? '';
    expect(text).toContain('dwg2dxf');
    expect(text).toContain('PATH');
    expect(text).not.toContain('brew');
    expect(text).not.toContain('Homebrew');
    expect(text).not.toContain('/Applications');
    expect(await p.locator('[data-testid=dwg-guide-command]').count() + await p.locator('.dwg-guide-command').count()).toBeGreaterThan(0);
    await p.locator('[data-testid=dwg-guide-close]').click();
    expect(await guide.count()).toBe(0);
    await p.close();
  });
});

describe('drawing commands', () => {
  it('POLYGON with twenty million sides is refused before the first pointer move builds it', async () => {
    await typeLines(page, 'NEW');
    await clickEmptyCanvas();
    // Pasted whole into the command line: typed, the space would end the line after POLYGON.
    await commandInput().fill('POLYGON 20000000');
    await commandInput().press('Enter');
    expect(await page.locator('[data-testid=command-prompt]').textContent()).toContain('（6 边形）');
    const c = await worldToPage(page, 100, 100);
    await page.mouse.click(c.x, c.y);
    const r = await worldToPage(page, 150, 100);
    await page.mouse.move(r.x, r.y, { steps: 3 });
    await page.mouse.click(r.x, r.y);
    await expect.poll(async () => (await displayList(page)).filter((e) => e.type === 'Polyline').length).toBe(1);
    const [polygon] = await page.evaluate(() => (window as any).__cad_test_hooks.getDisplayList());
    expect(polygon.vertices).toHaveLength(6);
    expect(pageErrors).toEqual([]);
  });

  it('DONUT draws a filled ring', async () => {
    // A page of its own: the flows before it leave several drawing windows open.
    const page = await newPage();
    await typeLines(page, 'NEW');
    await clickEmptyCanvas(page);
    await keyLines(page, 'DONUT', '20', '60');
    const c = await worldToPage(page, 100, 100);
    await page.mouse.click(c.x, c.y);
    await page.keyboard.press('Enter');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    const items = await page.evaluate(() => (window as any).__cad_test_hooks.getDisplayList());
    expect(items).toHaveLength(1);
    expect(items[0].type).toBe('Polyline');
    await typeLines(page, 'ZOOM E');
    // The crosshair follows the pointer: it goes to a corner, away from the ring.
    const box = await canvasBox(page);
    await page.mouse.move(box.x + box.width - 5, box.y + 5);
    await page.waitForTimeout(100);
    await renderSync(page);
    // Inside the band of the ring (radius 10..30) the pixels are filled; the hole and the outside are not.
    for (const [x, y] of [[120, 100], [100, 80], [78, 100], [100, 125]] as const) {
      const p = await worldToPage(page, x, y);
      expect(await brightnessNear(page, p.cx, p.cy, 1)).toBeGreaterThan(BRIGHT);
    }
    for (const [x, y] of [[100, 100], [104, 104], [135, 100]] as const) {
      const p = await worldToPage(page, x, y);
      expect(await brightnessNear(page, p.cx, p.cy, 1)).toBeLessThan(DARK);
    }
    await page.close();
  });
});
