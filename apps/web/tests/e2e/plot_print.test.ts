// Printing from the plot preview in a real browser, with keys and the mouse: a line is drawn and
// the page set up from the command line, PLOT shows the preview, and its print button hands the
// browser's print the plotted sheet alone at its paper size; then the page looks as before.
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { sharedPage } from '../support/browser';
import { outputText, typeLines } from '../support/page_ui';

const shared = sharedPage({ viewport: { width: 1200, height: 800 } });
let page: Page;
beforeAll(async () => {
  page = shared.page;
  // The print dialog cannot be answered headless: the page's print is observed instead, as the
  // print style shows the page at that moment.
  await page.evaluate(() => {
    const w = window as any;
    w.__prints = [];
    window.print = () => {
      const shown = [...document.body.children].filter((e) => {
        const style = getComputedStyle(e);
        return style.display !== 'none';
      }).map((e) => e.id || e.className);
      const sheet = document.getElementById('plot-print-sheet');
      w.__prints.push({
        shownOnScreen: shown,
        svgWidth: sheet?.querySelector('svg')?.getAttribute('width') ?? null,
        svgHeight: sheet?.querySelector('svg')?.getAttribute('height') ?? null,
        lines: sheet?.querySelectorAll('svg line, svg path').length ?? 0,
        pageRules: [...document.styleSheets].flatMap((s) => {
          try { return [...s.cssRules].map((r) => r.cssText); } catch { return []; }
        }).filter((t) => t.startsWith('@page')),
      });
      window.dispatchEvent(new Event('afterprint'));
    };
  });
});

describe('plot preview print', () => {
  it('prints the plotted sheet from the preview\'s print button', async () => {
    await typeLines(page, 'LINE', '0,0', '100,50', '', 'PAGESETUP PAPER A3', 'PAGESETUP ORIENTATION portrait', 'PLOT');
    const dialog = page.locator('.plot-preview-dialog');
    await expect(dialog.count()).resolves.toBe(1);
    expect(await dialog.locator('.preview-info').textContent()).toMatch(/^尺寸: 297×420mm — \d+ entities$/);
    expect(await outputText(page)).toContain('PLOT: 输出 SVG/PDF');

    const button = dialog.locator('.print-btn');
    const box = (await button.boundingBox())!;
    await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);

    const prints = await page.evaluate(() => (window as any).__prints);
    expect(prints).toHaveLength(1);
    expect(prints[0]).toMatchObject({ svgWidth: '297mm', svgHeight: '420mm' });
    expect(prints[0].lines).toBeGreaterThan(0);
    expect(prints[0].pageRules.join()).toMatch(/size: 297mm 420mm/);
    // After printing the preview is closed and no print sheet is left in the page.
    await expect(page.locator('.plot-preview-dialog').count()).resolves.toBe(0);
    await expect(page.locator('#plot-print-sheet').count()).resolves.toBe(0);
  });

  it('shows the printer only the sheet, printing with Enter on the focused button', async () => {
    await typeLines(page, 'PLOT');
    // This time the print stays open, as the browser's dialog would keep it, to look at the page.
    await page.evaluate(() => {
      (window as any).__printing = 0;
      window.print = () => { (window as any).__printing++; };
    });
    await page.keyboard.press('Enter');
    expect(await page.evaluate(() => (window as any).__printing)).toBe(1);
    await page.emulateMedia({ media: 'print' });
    const shown = await page.evaluate(() => [...document.body.children]
      .filter((e) => getComputedStyle(e).display !== 'none').map((e) => e.id || e.className));
    expect(shown).toEqual(['plot-print-sheet']);
    await page.emulateMedia({ media: 'screen' });
    await page.evaluate(() => window.dispatchEvent(new Event('afterprint')));
    await expect(page.locator('#plot-print-sheet').count()).resolves.toBe(0);
    expect(await page.evaluate(() => getComputedStyle(document.querySelector('#canvas')!).display)).not.toBe('none');
  });
});
