import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { automationUrl } from '../support/page_ui';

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
    await page.goto(automationUrl(h.url));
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

  it('shows Chinese labels as glyphs, not missing-glyph boxes', async () => {
    const page = await h.browser.newPage();
    await page.goto(h.url);
    const output = page.locator('[data-testid=command-output]');
    await expect.poll(() => output.textContent()).toContain('引擎就绪');
    const m = await output.evaluate((el) => {
      // The label as laid out, against as many characters no font has, in the label's own font.
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
      let node: Text | null = null;
      while (!node && walker.nextNode()) if (walker.currentNode.textContent!.includes('引擎就绪')) node = walker.currentNode as Text;
      const range = document.createRange();
      const at = node!.textContent!.indexOf('引擎就绪');
      range.setStart(node!, at);
      range.setEnd(node!, at + 4);
      const label = range.getBoundingClientRect().width;
      const font = getComputedStyle(node!.parentElement!).font;
      const boxes = document.createElement('span');
      boxes.style.font = font;
      boxes.textContent = '\u0378'.repeat(4);
      node!.parentElement!.append(boxes);
      const missing = boxes.getBoundingClientRect().width;
      boxes.remove();
      // Missing-glyph boxes look alike; real glyphs of two different words do not.
      const canvas = document.createElement('canvas');
      canvas.width = 120;
      canvas.height = 40;
      const ctx = canvas.getContext('2d', { willReadFrequently: true })!;
      const pixels = (text: string) => {
        ctx.clearRect(0, 0, 120, 40);
        ctx.font = font;
        ctx.fillText(text, 4, 28);
        return Array.from(ctx.getImageData(0, 0, 120, 40).data).join();
      };
      return { label, missing, fontSize: parseFloat(getComputedStyle(node!.parentElement!).fontSize),
        distinct: pixels('图层') !== pixels('要求') };
    });
    expect(m.distinct).toBe(true);
    // CJK glyphs are a full em wide each; boxes of a Latin face are narrower.
    expect(m.label).toBeCloseTo(4 * m.fontSize, 0);
    expect(Math.abs(m.label - m.missing)).toBeGreaterThan(2);
    await page.screenshot({ path: fileURLToPath(new URL('../../../../build/test-results/chinese-labels.png', import.meta.url)) });
    await page.close();
  });
});

describe('automation hooks', () => {
  it('are offered only to a page started for automation', async () => {
    const page = await h.browser.newPage();
    await page.goto(h.url);
    await page.waitForFunction(() => document.documentElement.dataset.kernelReady !== undefined);
    await expect.poll(() => page.locator('[data-testid=command-output]').textContent()).toContain('引擎就绪');
    const hooks = ['__cad_test_hooks', '__cad_engine', '__cad_renderer', 'blockStore', 'handleINSERT', '__vexlora_attributes'];
    expect(await page.evaluate((names) => names.filter((k) => k in window), hooks)).toEqual([]);
    await page.close();
  });
});
