// The layer panel in a real browser, driven by clicks and keys: LAYER opens it, a new layer is
// made current, a line drawn on it lands on that layer, freezing the layer makes the line vanish
// from the drawing and thawing brings it back; the status bar's layer button opens the panel too.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { brightPixels, commandState, displayList, openPage, outputText, typeLines } from '../support/page_ui';

let h: PageHarness;
let page: Page;
const pageErrors: string[] = [];

beforeAll(async () => {
  h = await openHarness();
  page = await h.browser.newPage({ viewport: { width: 1200, height: 800 } });
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await openPage(page, h.url);
});

afterAll(async () => {
  await h?.close();
});

const panel = () => page.locator('[data-testid=layer-manager]');
const row = (name: string) => panel().locator(`tr[data-layer="${name}"]`);

async function layers(): Promise<{ name: string; current?: boolean; frozen?: boolean }[]> {
  return page.evaluate(() => (window as any).__cad_test_hooks.bridge.layers());
}

describe('layer panel', () => {
  it('creates a layer, makes it current, draws on it, freezes and thaws it', async () => {
    await typeLines(page, 'NEW');
    await typeLines(page, 'LAYER');
    await expect(panel().isVisible()).resolves.toBe(true);
    expect(await outputText(page)).toContain('LAYER: 已打开图层管理面板（命令行用 -LAYER）');

    await panel().locator('[data-testid=layer-new]').click();
    await expect(row('图层1').count()).resolves.toBe(1);
    await row('图层1').locator('[data-action=current]').click();
    expect((await layers()).find((l) => l.current)?.name).toBe('图层1');
    await expect(page.locator('.status-setting[data-setting=layer] .status-setting-value').textContent())
      .resolves.toBe('图层1');

    await typeLines(page, 'LINE', '0,0', '100,100', '');
    expect(await commandState(page)).toMatchObject({ status: 'idle' });
    await typeLines(page, 'ZOOM E');
    const lineIds = (await displayList(page)).filter((e) => e.type === 'Line').map((e) => e.id);
    const onLayers = await page.evaluate((ids) => ids.map((id) => (window as any).__cad_test_hooks.bridge.entityJson(id)?.layer), lineIds);
    expect(onLayers).toEqual(['图层1']);
    const lit = await brightPixels(page);
    expect(lit).toBeGreaterThan(50);

    // The current layer cannot be frozen: make 0 current first, then freeze 图层1.
    await row('0').locator('[data-action=current]').click();
    await row('图层1').locator('[data-action=frozen]').click();
    expect((await layers()).find((l) => l.name === '图层1')?.frozen).toBe(true);
    expect((await displayList(page)).filter((e) => e.type === 'Line')).toHaveLength(0);
    expect(await brightPixels(page)).toBeLessThan(lit / 4);

    await row('图层1').locator('[data-action=frozen]').click();
    expect((await layers()).find((l) => l.name === '图层1')?.frozen).toBe(false);
    expect((await displayList(page)).filter((e) => e.type === 'Line')).toHaveLength(1);
    expect(await brightPixels(page)).toBeGreaterThan(lit / 2);
  });

  it('renames by double click and refuses to delete a layer that holds objects', async () => {
    await row('图层1').locator('.layer-name').dblclick();
    const input = panel().locator('input[data-action=rename]');
    await input.fill('墙');
    await input.press('Enter');
    await expect(row('墙').count()).resolves.toBe(1);
    await row('墙').locator('[data-action=delete]').click();
    await expect(row('墙').count()).resolves.toBe(1);
    expect(await outputText(page)).toContain('图层上有对象: 墙');
  });

  it('follows the drawing when a new layer is taken back with UNDO', async () => {
    await panel().locator('[data-testid=layer-new]').click();
    await expect(row('图层1').count()).resolves.toBe(1);
    await typeLines(page, 'UNDO');
    await page.waitForFunction(() => !document.querySelector('[data-testid=layer-manager] tr[data-layer="图层1"]'));
    expect((await layers()).map((l) => l.name)).not.toContain('图层1');
  });

  it('the status bar layer button opens a closed panel', async () => {
    await panel().locator('[data-testid=layer-manager-close]').click();
    await expect(panel().count()).resolves.toBe(0);
    await page.locator('.status-setting[data-setting=layer]').click();
    await expect(panel().isVisible()).resolves.toBe(true);
    expect(pageErrors).toEqual([]);
  });
});
