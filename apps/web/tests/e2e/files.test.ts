// Opening and saving in a real browser against the real kernel: a drawing from another program
// comes in through the page's file input and shows in a tab of its own, the tabs keep their
// drawings apart, and SAVE downloads DXF text that the kernel reads back.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { FIXTURES } from '../support/fixtures';
import { loadNodeKernel } from '../support/node_kernel';
import { brightPixels as brightPixelsOf, openPage, outputText, typeLines } from '../support/page_ui';

/** A floor plan written by an independent program. */
const FIXTURE_NAME = 'r2010_floor_plan.dxf';
const FIXTURE = join(FIXTURES, 'dxf', FIXTURE_NAME);
/** R2000 drawings written by an independent program, and a later version the kernel does not read. */
const R2000_DWG = join(FIXTURES, 'dwg', 'r2000', 'layers_colors.dwg');
const NEWER_DWG = join(FIXTURES, 'dwg', 'other-versions', 'synthetic_AC1018_version_string_only.dwg');

let h: PageHarness;
let page: Page;
const pageErrors: string[] = [];

beforeAll(async () => {
  h = await openHarness();
  page = await h.browser.newPage({ viewport: { width: 1100, height: 760 }, acceptDownloads: true });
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

const brightPixels = (): Promise<number> => brightPixelsOf(page);

async function clickTab(title: string): Promise<void> {
  await page.locator('.mdi-tab', { has: page.locator('.mdi-tab-title', { hasText: title }) }).first().click();
}

describe('files in the browser', () => {
  it('starts with one "Drawing1" tab', async () => {
    expect(await mdiState()).toEqual({ count: 1, titles: ['Drawing1'], active: 'Drawing1' });
    expect(await page.locator('#mdi-tab-container .mdi-tab.active').textContent()).toContain('Drawing1');
  });

  it('OPEN shows the browser file chooser for DXF and DWG files', async () => {
    const chooser = page.waitForEvent('filechooser');
    await typeLines(page, 'OPEN');
    const c = await chooser;
    expect(await c.element().getAttribute('accept')).toBe('.dxf,.dwg');
    expect(await outputText(page)).toContain('请选择 DXF/DWG 文件…');
  });

  it('reports a DWG file chosen in a browser that the kernel cannot read, and changes nothing', async () => {
    await page.locator('[data-testid=file-input]').setInputFiles({
      name: 'plan.dwg', mimeType: 'application/octet-stream', buffer: Buffer.from('AC1015'),
    });
    await expect.poll(() => outputText(page)).toContain('═══ DWG 导入失败 ═══');
    expect(await outputText(page)).toContain('文件损坏或格式不正确');
    expect((await mdiState()).count).toBe(1);
  });

  it('answers a later DWG version chosen in a browser with the converter advice', async () => {
    await page.locator('[data-testid=file-input]').setInputFiles(NEWER_DWG);
    await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.dwgGuideVisible())).toBe(true);
    expect(await outputText(page)).toContain('不支持的 DWG 版本: Unsupported DWG version: AC1018');
    expect((await mdiState()).count).toBe(1);
    await page.locator('[data-testid=dwg-guide-dismiss]').click();
  });

  it('opens and closes the DWG converter guide', async () => {
    await page.evaluate(() => (window as any).__cad_test_hooks.showDwgConverterGuide());
    expect(await page.evaluate(() => (window as any).__cad_test_hooks.dwgGuideVisible())).toBe(true);
    await page.locator('[data-testid=dwg-guide-dismiss]').click();
    expect(await page.evaluate(() => (window as any).__cad_test_hooks.dwgGuideVisible())).toBe(false);
  });

  it('SAVE of a new drawing downloads DXF text under its name', async () => {
    await typeLines(page, 'NEW');
    const download = page.waitForEvent('download');
    await typeLines(page, 'SAVE');
    const d = await download;
    expect(d.suggestedFilename()).toBe('Drawing1.dxf');
    const text = readFileSync((await d.path())!, 'utf8');
    expect(text.startsWith('  0\nSECTION\n  2\nHEADER\n')).toBe(true);
    expect(text).toContain('AC1027');
    expect(text.trimEnd().endsWith('EOF')).toBe(true);
    expect(await outputText(page)).toContain('已下载 Drawing1.dxf（DXF R2013 (AC1027)）');
    expect(await mdiState()).toEqual({ count: 1, titles: ['Drawing1'], active: 'Drawing1' });
  });

  it('opens a real DXF file through the file input in a tab of its own and draws it', async () => {
    const before = await brightPixels();
    await page.locator('[data-testid=file-input]').setInputFiles(FIXTURE);
    await expect.poll(async () => (await mdiState()).count).toBe(2);
    expect(await mdiState()).toEqual({ count: 2, titles: ['Drawing1', FIXTURE_NAME], active: FIXTURE_NAME });
    expect(await entityCount()).toBeGreaterThan(0);
    expect(await outputText(page)).toContain(`已打开 ${FIXTURE_NAME}（`);
    expect(await brightPixels()).toBeGreaterThan(Math.max(200, before * 2));
    expect(pageErrors).toEqual([]);
  });

  it('keeps both drawings when switching tabs', async () => {
    const opened = await entityCount();
    await clickTab('Drawing1');
    await expect.poll(mdiState).toMatchObject({ active: 'Drawing1' });
    expect(await entityCount()).toBe(0);
    await clickTab(FIXTURE_NAME);
    await expect.poll(mdiState).toMatchObject({ active: FIXTURE_NAME });
    expect(await entityCount()).toBe(opened);
    expect(await brightPixels()).toBeGreaterThan(200);
  });

  it('SAVE downloads the DXF text, which the kernel reads back whole', async () => {
    const count = await entityCount();
    const download = page.waitForEvent('download');
    await typeLines(page, 'SAVE');
    const d = await download;
    expect(d.suggestedFilename()).toBe(FIXTURE_NAME);
    const text = readFileSync((await d.path())!, 'utf8');
    expect(text.startsWith('  0\nSECTION\n  2\nHEADER\n')).toBe(true);
    expect(text).toContain('AC1027');
    expect(text.trimEnd().endsWith('EOF')).toBe(true);
    expect(await outputText(page)).toContain(`已下载 ${FIXTURE_NAME}（DXF R2013 (AC1027)）`);

    const module = await loadNodeKernel();
    const engine = new module.CadEngine();
    try {
      const reply = JSON.parse(String(engine.load_dxf!(text))) as { status?: string };
      expect(reply.status).toBe('ok');
      expect(Number(engine.entity_count!())).toBe(count);
    } finally {
      engine.delete?.();
    }
  });

  it('OPEN of an R2000 DWG in a browser reads it with the kernel and draws its entities in a tab of its own', async () => {
    const chooser = page.waitForEvent('filechooser');
    await typeLines(page, 'OPEN');
    await (await chooser).setFiles(R2000_DWG);
    await expect.poll(async () => (await mdiState()).count).toBe(3);
    expect(await mdiState()).toEqual({
      count: 3, titles: ['Drawing1', FIXTURE_NAME, 'layers_colors.dxf'], active: 'layers_colors.dxf',
    });
    expect(await entityCount()).toBe(16);
    const out = await outputText(page);
    expect(out).toContain('IMPORTDWG: layers_colors.dwg version=AC1015 entities_ok=16 skipped=0 merge=false');
    expect(await brightPixels()).toBeGreaterThan(200);
    expect(pageErrors).toEqual([]);
  });
});
