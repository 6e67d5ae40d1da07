// An open dialog keeps its keys even when the focus stayed on the command line that opened it,
// and the status bar's current layer follows whatever set it: a kernel command, LISP or a load.
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { sharedPage } from '../support/browser';
import { FIXTURES } from '../support/fixtures';
import { outputText, renderSync, typeLines } from '../support/page_ui';

const shared = sharedPage();

const statusLayer = () => shared.page.locator('[data-setting=layer] .status-setting-value').textContent();

describe('a dialog keeps its keys', () => {
  it('Enter, Tab and Escape typed while the focus is still on the command line go to the plot preview', async () => {
    const { page } = shared;
    await typeLines(page, 'LINE', '0,0', '100,50', '', 'ZOOM E', 'PLOT');
    const preview = page.locator('[data-testid=plot-preview]');
    await expect.poll(() => preview.count()).toBe(1);
    // The preview takes the focus to its print button; a click back on the command line leaves it
    // behind the dialog, where Enter used to repeat PLOT.
    expect(await page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('plot-print');
    await page.locator('[data-testid=command-input]').focus();
    const before = await outputText(page);

    // Enter would repeat PLOT (or start the last command) behind the dialog.
    await page.keyboard.press('Enter');
    await renderSync(page);
    expect(await outputText(page)).toBe(before);
    expect(await preview.count()).toBe(1);
    expect(await page.evaluate(() => (window as any).__cad_test_hooks.bridge.commandState().status)).not.toBe('active');

    await page.locator('[data-testid=command-input]').focus();
    await page.keyboard.press('Tab');
    expect(await page.evaluate(() => document.activeElement?.closest('[data-testid=plot-preview]') !== null)).toBe(true);

    await page.locator('[data-testid=command-input]').focus();
    await page.keyboard.type('L');
    expect(await page.locator('[data-testid=command-input]').inputValue()).toBe('');
    await page.keyboard.press('Escape');
    await expect.poll(() => preview.count()).toBe(0);
    expect(shared.errors).toEqual([]);
  });
});

describe('the status bar shows the current layer', () => {
  it.each([
    ['-LAYER Make', ['-LAYER', 'M', 'WALLS', ''], 'WALLS'],
    ['-LAYER Set', ['-LAYER', 'S', '0', ''], '0'],
    ['LISP setvar', ['(command "-LAYER" "M" "DOORS" "")', '(setvar "CLAYER" "WALLS")'], 'WALLS'],
  ])('after %s', async (_what, lines, want) => {
    await typeLines(shared.page, ...lines);
    await expect.poll(statusLayer).toBe(want);
  });

  it('after loading a drawing whose current layer is not 0', async () => {
    const { page } = shared;
    expect(await statusLayer()).toBe('WALLS');
    await page.locator('[data-testid=file-input]').setInputFiles(join(FIXTURES, 'dxf', 'r2010_floor_plan.dxf'));
    await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe('r2010_floor_plan.dxf');
    await expect.poll(statusLayer).toBe('0');
    expect(shared.errors).toEqual([]);
  });
});
