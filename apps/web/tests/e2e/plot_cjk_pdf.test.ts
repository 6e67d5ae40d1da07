// Chinese drawing text in the exported PDF, in a real browser: a text typed through TEXT is
// plotted, exported as PDF from the preview window, and poppler finds the TrueType CJK face
// embedded and the text itself extractable.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { sharedPage } from '../support/browser';
import { outputText, typeLines } from '../support/page_ui';

const poppler = existsSync('/usr/bin/pdftotext') && existsSync('/usr/bin/pdffonts');
const shared = sharedPage({ viewport: { width: 1200, height: 800 }, acceptDownloads: true });
let page: Page;
beforeAll(() => {
  page = shared.page;
});

describe('PDF export of Chinese text', () => {
  it.runIf(poppler)('embeds the CJK face and keeps the text extractable', async () => {
    await typeLines(page, 'LINE', '0,0', '200,0', '');
    await typeLines(page, 'TEXT', '10,20', '10', '0', '图纸标题 A1');
    await typeLines(page, 'ZOOM E', 'PLOT');
    await expect(page.locator('[data-testid=plot-preview] svg text').count()).resolves.toBe(1);

    const downloading = page.waitForEvent('download');
    await page.locator('[data-testid=plot-export-pdf]').click();
    const download = await downloading;
    const file = join(mkdtempSync(join(tmpdir(), 'cjk-pdf-')), 'output.pdf');
    await download.saveAs(file);
    expect(await outputText(page)).not.toContain('DroidSansFallbackFull.ttf');

    expect(execFileSync('pdffonts', [file], { encoding: 'utf8' })).toMatch(/DroidSansFallback/);
    const text = execFileSync('pdftotext', [file, '-'], { encoding: 'utf8' });
    expect(text.replace(/\s+/g, '')).toContain('图纸标题A1');
    await page.locator('[data-testid=plot-close]').click();
    expect(shared.errors).toEqual([]);
  });
});
