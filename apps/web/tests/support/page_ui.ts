// Small helpers that drive the page like a user: type into the command line, press keys, read
// pixels of the drawing canvas, and read the kernel's state through the page's automation hooks.
import type { Page } from 'playwright-core';

/** The page's address with the automation switch, which the hooks these tests read need. */
export function automationUrl(url: string): string {
  return `${url}${url.includes('?') ? '&' : '?'}automation=1`;
}

export async function openPage(page: Page, url: string): Promise<void> {
  await page.goto(automationUrl(url));
  await page.waitForFunction(() => document.documentElement.dataset.kernelReady !== undefined);
  if ((await page.evaluate(() => document.documentElement.dataset.kernelReady)) !== '1') {
    throw new Error('the kernel did not load');
  }
}

/** Types lines into the command line, each ended by Enter ("" is a bare Enter). */
export async function typeLines(page: Page, ...lines: string[]): Promise<void> {
  const input = page.locator('[data-testid=command-input]');
  await input.click();
  for (const line of lines) {
    if (line) await input.pressSequentially(line);
    await input.press('Enter');
  }
}

export async function outputText(page: Page): Promise<string> {
  return (await page.locator('[data-testid=command-output]').textContent()) ?? '';
}

/** Moves the keyboard focus out of any text field, as a click elsewhere would. */
export async function blurInputs(page: Page): Promise<void> {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
}

/** Draws one frame at once, so that pixels can be read without waiting for a frame. */
export async function renderSync(page: Page): Promise<void> {
  await page.evaluate(() => (window as any).__cad_test_hooks.renderSync());
}

/** Canvas pixels clearly brighter than the dark background, after a synchronous render. */
export async function brightPixels(page: Page): Promise<number> {
  await renderSync(page);
  return page.evaluate(() => {
    const canvas = document.querySelector('#canvas') as HTMLCanvasElement;
    const data = (window as any).__cad_test_hooks.snapshotCanvas().getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
    let n = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i]! + data[i + 1]! + data[i + 2]! > 300) n++;
    return n;
  });
}

export interface View {
  scale: number;
  offsetX: number;
  offsetY: number;
}

export async function view(page: Page): Promise<View> {
  return page.evaluate(() => (window as any).__cad_test_hooks.bridge.view());
}

/** CSS point of a world point relative to the canvas, and the same in page coordinates. */
export async function worldToPage(page: Page, x: number, y: number): Promise<{ x: number; y: number; cx: number; cy: number }> {
  return page.evaluate(([wx, wy]) => {
    const r = (window as any).__cad_renderer;
    r.refreshViewSnapshot();
    const p = r.worldToCss(wx, wy);
    const box = document.querySelector('#canvas')!.getBoundingClientRect();
    return { cx: p.x, cy: p.y, x: box.left + p.x, y: box.top + p.y };
  }, [x, y] as const);
}

/** The brightest pixel (r + g + b) within `radius` CSS pixels of a canvas CSS point. */
export async function brightnessNear(page: Page, cssX: number, cssY: number, radius = 2): Promise<number> {
  return page.evaluate(([x, y, rad]) => {
    const canvas = document.querySelector('#canvas') as HTMLCanvasElement;
    const dpr = canvas.width / canvas.getBoundingClientRect().width;
    const px = Math.round(x * dpr), py = Math.round(y * dpr), r = Math.ceil(rad * dpr);
    const data = (window as any).__cad_test_hooks.snapshotCanvas().getContext('2d')!.getImageData(px - r, py - r, 2 * r + 1, 2 * r + 1).data;
    let best = 0;
    for (let i = 0; i < data.length; i += 4) best = Math.max(best, data[i]! + data[i + 1]! + data[i + 2]!);
    return best;
  }, [cssX, cssY, radius] as const);
}

export async function selectionIds(page: Page): Promise<string[]> {
  return page.evaluate(() => (window as any).__cad_test_hooks.selectionIds());
}

export async function displayList(page: Page): Promise<{ id: string; type: string }[]> {
  return page.evaluate(() => (window as any).__cad_test_hooks.getDisplayList().map((e: any) => ({ id: e.id, type: e.type })));
}

/** The kernel's command state: status "idle" when no command runs, "active" with its name when one does. */
export async function commandState(page: Page): Promise<{ status?: string; command?: string; prompt?: string }> {
  return page.evaluate(() => (window as any).__cad_test_hooks.bridge.commandState());
}
