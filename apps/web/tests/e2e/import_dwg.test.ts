// DWG import in a real browser against the real kernel: the menu's "导入 DWG..." and the
// IMPORTDWG command open the import dialog, which reads an R2000 file with the kernel's own
// reader into a new tab and draws it, or reports a file it cannot read.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { FIXTURES } from '../support/fixtures';
import { brightPixels as brightPixelsOf, openPage, outputText, typeLines } from '../support/page_ui';

const LAYERS = join(FIXTURES, 'dwg', 'r2000', 'layers_colors.dwg');
const NEWER = join(FIXTURES, 'dwg', 'other-versions', 'synthetic_AC1018_version_string_only.dwg');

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

const mdiTitles = (): Promise<string[]> => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().titles);
const entityCount = (): Promise<number> => page.evaluate(() => (window as any).__cad_engine.entityCount());
const dialog = () => page.locator('[data-testid=import-dwg-dialog]');

const brightPixels = (): Promise<number> => brightPixelsOf(page);

describe('DWG import dialog', () => {
  it('opens from the file menu, keeps Import disabled until a file is chosen, and closes', async () => {
    await page.locator('.menu-title', { hasText: '文件' }).click();
    await page.locator('.menu-item[data-command=IMPORTDWG]').click();
    await expect.poll(() => dialog().count()).toBe(1);
    expect(await dialog().textContent()).toContain('R2000 (AC1015)');
    expect(await page.locator('[data-testid=import-dwg-submit]').isDisabled()).toBe(true);
    await page.locator('[data-testid=import-dwg-cancel]').click();
    await expect.poll(() => dialog().count()).toBe(0);
  });

  it('IMPORTDWG loads an R2000 file into a new tab and draws it', async () => {
    const before = await brightPixels();
    await typeLines(page, 'IMPORTDWG');
    await expect.poll(() => dialog().count()).toBe(1);
    await page.locator('[data-testid=import-dwg-file]').setInputFiles(LAYERS);
    await page.locator('[data-testid=import-dwg-submit]').click();
    await expect.poll(mdiTitles).toEqual(['Drawing1', 'layers_colors.dxf']);
    expect(await dialog().count()).toBe(0);
    expect(await entityCount()).toBe(16);
    const out = await outputText(page);
    expect(out).toContain('IMPORTDWG: layers_colors.dwg version=AC1015 entities_ok=16 skipped=0 merge=false');
    expect(out).toContain('═══ DWG 导入报告 ═══');
    expect(await brightPixels()).toBeGreaterThan(Math.max(200, before * 2));
    expect(pageErrors).toEqual([]);
  });

  it('a newer version is refused with the advice to convert, and nothing changes', async () => {
    await typeLines(page, 'IMPORTDWG');
    await page.locator('[data-testid=import-dwg-file]').setInputFiles(NEWER);
    await page.locator('[data-testid=import-dwg-mode-merge]').check();
    await page.locator('[data-testid=import-dwg-submit]').click();
    await expect.poll(() => outputText(page)).toContain('═══ DWG 导入失败 ═══');
    const out = await outputText(page);
    expect(out).toContain('不支持的 DWG 版本: Unsupported DWG version: AC1018');
    expect(out).toContain('建议使用其他 CAD 软件或转换工具将文件转为 R2000 格式后再导入');
    expect(await mdiTitles()).toEqual(['Drawing1', 'layers_colors.dxf']);
    expect(await entityCount()).toBe(16);
  });
});
