// Layout tabs and paper-space viewports in a real browser, by clicks, double clicks and keys: a
// new layout opens with its default viewport, is renamed on its tab and another is removed from
// its tab's menu; a second viewport is made, selected and deleted; a double click works the
// model through a viewport and Escape comes back; TILEMODE 2 is refused; and each drawing shows
// only its own layout tabs.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { sharedPage } from '../support/browser';
import { FIXTURES } from '../support/fixtures';
import { blurInputs, outputText, typeLines, worldToPage } from '../support/page_ui';

const shared = sharedPage({ viewport: { width: 1200, height: 800 } });
let page: Page;
beforeAll(() => {
  page = shared.page;
});

const tabNames = (): Promise<string[]> =>
  page.locator('[data-testid=layout-tabs] .layout-tab').evaluateAll((tabs) => tabs.map((t) => (t as HTMLElement).dataset.layoutName!));
const frames = () => page.locator('.viewport-entity');
const space = async () => (await page.locator('.status-space').textContent()) ?? '';
const lastLine = async () => (await outputText(page)).trim();

async function doubleClickPaper(x: number, y: number): Promise<void> {
  const at = await worldToPage(page, x, y);
  await page.mouse.dblclick(at.x, at.y);
}

describe('layout tabs and viewports', () => {
  let defaultId = '';

  it('opens a new layout with its default 400 by 400 viewport centred on the origin', async () => {
    await typeLines(page, 'LINE', '0,0', '100,50', '');
    await page.locator('[data-testid=layout-tab-add]').click();
    await page.locator('[data-testid=layout-tab-Layout1]').click();
    expect(await outputText(page)).toContain('切换到图纸空间: Layout1');
    expect(await space()).toBe('PSPACE');
    await expect(frames().count()).resolves.toBe(1);
    defaultId = (await page.locator('[data-testid=viewport-0]').getAttribute('data-viewport-id'))!;
    await typeLines(page, 'VIEWPORT LIST');
    expect(await outputText(page)).toContain(`${defaultId} (-200.0,-200.0) 400x400 *`);
  });

  it('renames the layout by a double click on its tab, and refuses a taken name', async () => {
    await page.locator('[data-testid=layout-tab-Layout1]').dblclick();
    const field = page.locator('[data-testid=layout-tab-rename]');
    await field.fill('Sheet A');
    await field.press('Enter');
    expect(await tabNames()).toEqual(['Model', 'Sheet A']);
    await expect(page.locator('[data-testid="layout-tab-Sheet A"]').getAttribute('aria-selected')).resolves.toBe('true');

    await page.locator('[data-testid="layout-tab-Sheet A"]').dblclick();
    await field.fill('Model');
    await field.press('Enter');
    expect(await outputText(page)).toContain('无法重命名布局: Model');
    expect(await tabNames()).toEqual(['Model', 'Sheet A']);
  });

  it('removes a layout from its tab\'s menu', async () => {
    await typeLines(page, 'LAYOUT NEW Plan');
    expect(await tabNames()).toEqual(['Model', 'Sheet A', 'Plan']);
    await page.locator('[data-testid=layout-tab-Plan]').click({ button: 'right' });
    await page.locator('[data-testid=layout-tab-menu-delete]').click();
    expect(await tabNames()).toEqual(['Model', 'Sheet A']);
    expect(await outputText(page)).toContain('已删除布局: Plan');
    // The layout removed was not the one shown: the paper layout stays.
    expect(await space()).toBe('PSPACE');
  });

  it('makes a second viewport with MVIEW, selects it and deletes it', async () => {
    await typeLines(page, 'MVIEW CREATE 250 -100 100 80');
    await expect(frames().count()).resolves.toBe(2);
    const second = (await page.locator('[data-testid=viewport-1]').getAttribute('data-viewport-id'))!;
    expect(second).not.toBe(defaultId);
    await typeLines(page, `VIEWPORT SELECT ${second}`);
    const out = await outputText(page);
    expect(out).toContain(`已选择视口: ${second}`);
    expect(out).toContain(`视口已激活: ${second}`);
    await expect(page.locator('[data-testid=viewport-1]').getAttribute('class')).resolves.toContain('active');

    await typeLines(page, `VIEWPORT DELETE ${second}`);
    expect(await outputText(page)).toContain(`已删除视口: ${second}`);
    await expect(frames().count()).resolves.toBe(1);
    await typeLines(page, `VIEWPORT DELETE ${second}`);
    expect(await lastLine()).toMatch(/^无法删除视口: /);
  });

  it('works the model through a viewport after a double click, and Escape returns to paper space', async () => {
    await blurInputs(page);
    await doubleClickPaper(50, 50);
    expect(await outputText(page)).toContain(`已进入视口 ${defaultId} 的模型空间`);
    expect(await space()).toBe('MSPACE');
    await expect(page.locator('[data-testid=viewport-0]').getAttribute('class')).resolves.toContain('mspace');
    await page.keyboard.press('Escape');
    expect(await space()).toBe('PSPACE');
    expect(await outputText(page)).toContain('PSPACE - 图纸空间');
    await expect(page.locator('[data-testid=viewport-0]').getAttribute('class')).resolves.not.toContain('mspace');

    // From the command line as well: MSPACE, then Escape in the line itself.
    await typeLines(page, 'MSPACE');
    expect(await space()).toBe('MSPACE');
    await page.locator('[data-testid=command-input]').press('Escape');
    expect(await space()).toBe('PSPACE');
    await expect(page.locator('[data-testid="layout-tab-Sheet A"]').getAttribute('aria-selected')).resolves.toBe('true');
  });

  it('refuses TILEMODE 2 and stays in the layout', async () => {
    await typeLines(page, 'TILEMODE 2');
    expect(await lastLine()).toMatch(/^TILEMODE 需要 0\(图纸空间\) 或 1\(模型空间\)/);
    await typeLines(page, 'SETVAR TILEMODE 2');
    expect(await lastLine()).toMatch(/^TILEMODE 需要 0\(图纸空间\) 或 1\(模型空间\)/);
    await typeLines(page, 'GETVAR TILEMODE');
    expect(await lastLine()).toMatch(/^TILEMODE = 0/);
    expect(await space()).toBe('PSPACE');
    await expect(page.locator('[data-testid="layout-tab-Sheet A"]').getAttribute('aria-selected')).resolves.toBe('true');
  });

  it('shows each drawing\'s own layout tabs', async () => {
    const titles = () => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().titles as string[]);
    const clickDocument = (title: string) =>
      page.locator('.mdi-tab', { has: page.locator('.mdi-tab-title', { hasText: title }) }).first().click();
    const [mine] = await titles();
    await page.locator('[data-testid=file-input]').setInputFiles(join(FIXTURES, 'dxf', 'r2004_layouts_viewports.dxf'));
    await expect.poll(async () => (await titles()).length).toBe(2);
    await expect.poll(tabNames).not.toEqual(['Model', 'Sheet A']);
    const theirs = await tabNames();
    expect(theirs).toContain('Model');
    expect(theirs).not.toContain('Sheet A');
    expect(await space()).toBe('MODEL');

    await clickDocument(mine!);
    await expect.poll(tabNames).toEqual(['Model', 'Sheet A']);
    await clickDocument('r2004_layouts_viewports.dxf');
    await expect.poll(tabNames).toEqual(theirs);

    // A new drawing in this tab has the Model layout alone.
    await typeLines(page, 'NEW');
    await expect.poll(tabNames).toEqual(['Model']);
    expect(await space()).toBe('MODEL');
    await expect(frames().count()).resolves.toBe(0);
    expect(shared.errors).toEqual([]);
  });
});
