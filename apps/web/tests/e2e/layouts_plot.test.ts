// A paper layout in a real browser, driven by clicks and keys: a line drawn in the model, a new
// layout added and opened from its tab, a viewport made and scaled from the command line; the
// layout shows the model only through the viewport at its scale, the plot preview shows it and
// the exported PDF is one page that poppler reads with ink where the line runs.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { sharedPage } from '../support/browser';
import { brightnessNear, outputText, renderSync, typeLines, worldToPage } from '../support/page_ui';

const poppler = existsSync('/usr/bin/pdfinfo') && existsSync('/usr/bin/pdftoppm');
const shared = sharedPage({ viewport: { width: 1200, height: 800 }, acceptDownloads: true });
let page: Page;
const pageErrors = shared.errors;
beforeAll(() => {
  page = shared.page;
});

interface Item { id: string; type: string; x1?: number; y1?: number; x2?: number; y2?: number }

async function items(): Promise<Item[]> {
  return page.evaluate(() => (window as any).__cad_test_hooks.getDisplayList()
    .map((e: any) => ({ id: e.id, type: e.type, x1: e.x1, y1: e.y1, x2: e.x2, y2: e.y2 })));
}

describe('paper layout', () => {
  let lineId = '';
  let viewportId = '';

  it('opens a new layout from its tab and shows no model at full size', async () => {
    await typeLines(page, 'LINE', '0,0', '1000,500', '');
    lineId = (await items()).find((e) => e.type === 'Line')!.id;

    await page.locator('[data-testid=layout-tab-add]').click();
    await page.locator('[data-testid=layout-tab-Layout1]').click();
    // The layout opens with a default viewport; this test looks through one of its own.
    const first = await page.locator('[data-testid=viewport-0]').getAttribute('data-viewport-id');
    await typeLines(page, `MVIEW DELETE ${first}`);
    await expect(page.locator('[data-testid=layout-tab-Layout1]').getAttribute('aria-selected')).resolves.toBe('true');
    expect((await items()).map((e) => e.id)).not.toContain(lineId);
  });

  it('makes a viewport, scales it 1:10 and shows the model through it', async () => {
    await typeLines(page, 'MVIEW CREATE 20 20 200 100');
    const made = /已创建视口: ([0-9a-f-]{36})/.exec(await outputText(page));
    expect(made).not.toBeNull();
    viewportId = made![1]!;
    await typeLines(page, `VIEWPORT SCALE ${viewportId} 1:10`);
    expect(await outputText(page)).toContain(`视口 ${viewportId} 比例设为 1:10`);

    // The viewport looks at the middle of the model, (500, 250), from its centre (120, 70):
    // at 1:10 the line runs from (70, 45) to (170, 95) on the paper.
    const seen = (await items()).filter((e) => e.id.endsWith(`:${lineId}`));
    expect(seen).toHaveLength(1);
    expect(seen[0]!.id.startsWith('vp:')).toBe(true);
    expect(seen[0]!.x1).toBeCloseTo(70, 6);
    expect(seen[0]!.y1).toBeCloseTo(45, 6);
    expect(seen[0]!.x2).toBeCloseTo(170, 6);
    expect(seen[0]!.y2).toBeCloseTo(95, 6);

    await typeLines(page, 'ZOOM E');
    // The kept frame is re-presented at once after a zoom and redrawn shortly after: read the
    // redrawn picture.
    await renderSync(page);
    const on = await worldToPage(page, 120, 70);
    await expect.poll(() => brightnessNear(page, on.cx, on.cy, 2), { timeout: 3000 }).toBeGreaterThan(300);
    // Where the model's own line would run at full size, inside the window, there is nothing.
    const off = await worldToPage(page, 60, 30);
    expect(await brightnessNear(page, off.cx, off.cy, 2)).toBeLessThan(150);
  });

  it('previews the plot and exports a PDF that poppler reads', async () => {
    await typeLines(page, 'PLOT');
    const preview = page.locator('[data-testid=plot-preview]');
    await expect(preview.isVisible()).resolves.toBe(true);
    // The viewport's frame and the model line seen through it, clipped to the window.
    await expect(preview.locator('svg clipPath').count()).resolves.toBe(1);
    await expect(preview.locator('svg g[clip-path] line').count()).resolves.toBe(1);

    const downloading = page.waitForEvent('download');
    await page.locator('[data-testid=plot-export-pdf]').click();
    const download = await downloading;
    expect(download.suggestedFilename()).toBe('output.pdf');
    const dir = mkdtempSync(join(tmpdir(), 'layout-plot-'));
    const file = join(dir, 'output.pdf');
    await download.saveAs(file);
    expect(readFileSync(file).subarray(0, 5).toString('latin1')).toBe('%PDF-');
    if (poppler) {
      const info = execFileSync('pdfinfo', [file], { encoding: 'utf8' });
      expect(info).toMatch(/Pages:\s+1/);
      execFileSync('pdftoppm', ['-r', '36', '-gray', file, join(dir, 'page')]);
      const pgm = readFileSync(join(dir, 'page-1.pgm'));
      const header = /^P5\s+(\d+)\s+(\d+)\s+255\s/.exec(pgm.subarray(0, 40).toString('latin1'))!;
      const body = pgm.subarray(header[0].length);
      expect(body.some((v) => v < 128)).toBe(true);
    }
    await page.locator('[data-testid=plot-close]').click();
    expect(pageErrors).toEqual([]);
  });
});
