import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';

let h: PageHarness;
beforeAll(async () => {
  h = await openHarness();
});
afterAll(async () => {
  await h?.close();
});

describe('page boot in Chromium', () => {
  it('loads the kernel module and creates the engine', async () => {
    const page = await h.browser.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(h.url);
    await page.waitForFunction(() => document.documentElement.dataset.kernelReady !== undefined);
    expect(await page.evaluate(() => document.documentElement.dataset.kernelReady)).toBe('1');
    expect(await page.locator('.canvas-loading, .canvas-error').count()).toBe(0);
    await expect.poll(() => page.locator('[data-testid=command-output]').textContent())
      .toContain('Morvanta 引擎就绪');
    // The built page starts without a method the bridge calls only to name it; there must be none.
    expect(await page.evaluate(() => (window as any).__cad_test_hooks.bridge.missingKernelMethods())).toEqual([]);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('shows the interface in English under ?lang=en', async () => {
    const page = await h.browser.newPage();
    await page.goto(`${h.url}?lang=en`);
    await page.waitForFunction(() => document.documentElement.dataset.kernelReady !== undefined);
    expect(await page.evaluate(() => document.documentElement.lang)).toBe('en');
    await expect.poll(() => page.locator('[data-testid=command-output]').textContent())
      .toContain('Morvanta engine ready.');
    expect(await page.locator('[data-testid=command-prompt]').textContent()).toBe('Command: ');
    await page.close();
  });
});
