// The page's panels and menus in a real browser against the real kernel, driven by real mouse and
// key events: the property panel edits a picked circle and Ctrl+Z takes each edit back, the snap
// panel switches a mode off and the marker changes, the context menu and the one-shot snap menu
// run their commands, F7 draws and hides the grid, and Tab completes a command word.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { blurInputs, outputText, openPage, renderSync, selectionIds, typeLines, worldToPage } from '../support/page_ui';

let h: PageHarness;
let page: Page;
const pageErrors: string[] = [];

beforeAll(async () => {
  h = await openHarness();
  page = await h.browser.newPage({ viewport: { width: 1200, height: 800 } });
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await openPage(page, h.url);
});

afterAll(async () => {
  await h?.close();
});

const DXF = [
  '0', 'SECTION', '2', 'TABLES', '0', 'TABLE', '2', 'LAYER',
  '0', 'LAYER', '2', '0', '70', '0', '62', '7', '6', 'CONTINUOUS',
  '0', 'LAYER', '2', 'Walls', '70', '0', '62', '1', '6', 'CONTINUOUS',
  '0', 'ENDTAB', '0', 'ENDSEC',
  '0', 'SECTION', '2', 'ENTITIES',
  '0', 'CIRCLE', '8', '0', '10', '50', '20', '50', '30', '0', '40', '10',
  '0', 'LINE', '8', '0', '10', '0', '20', '0', '30', '0', '11', '100', '21', '0', '31', '0',
  '0', 'ENDSEC', '0', 'EOF', '',
].join('\n');

async function openDrawing(): Promise<void> {
  const before = await page.evaluate(() => (window as any).__cad_test_hooks.mdiState().count);
  await page.locator('[data-testid=file-input]').setInputFiles({
    name: 'panels.dxf', mimeType: 'application/dxf', buffer: Buffer.from(DXF),
  });
  await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().count)).toBe(before + 1);
  await typeLines(page, 'ZOOM E');
  await renderSync(page);
}

async function entity(type: string): Promise<Record<string, any>> {
  return page.evaluate((kind) => {
    const b = (window as any).__cad_test_hooks.bridge;
    const [id] = b.getEntitiesByType(kind);
    const e = b.entityJson(id);
    return { ...e, ...(e.geometry ?? {}) };
  }, type);
}

async function clickWorld(x: number, y: number, opts: { button?: 'left' | 'right'; shift?: boolean } = {}): Promise<void> {
  const p = await worldToPage(page, x, y);
  await page.mouse.move(p.x, p.y);
  if (opts.shift) await page.keyboard.down('Shift');
  await page.mouse.click(p.x, p.y, { button: opts.button ?? 'left' });
  if (opts.shift) await page.keyboard.up('Shift');
}

async function escapeAll(): Promise<void> {
  await blurInputs(page);
  await page.keyboard.press('Escape');
  await page.keyboard.press('Escape');
}

describe('panels and menus', () => {
  it('edits a picked circle\'s radius and layer in the property panel, and Ctrl+Z takes each back', async () => {
    await openDrawing();
    await clickWorld(60, 50);
    await expect.poll(() => selectionIds(page)).toHaveLength(1);
    const radius = page.locator('[data-testid=property-r]');
    await expect.poll(() => radius.inputValue()).toBe('10');

    await radius.fill('15');
    await radius.press('Enter');
    await expect.poll(async () => (await entity('Circle')).r).toBe(15);
    await page.locator('[data-testid=property-layer]').selectOption('Walls');
    await expect.poll(async () => (await entity('Circle')).layer).toBe('Walls');

    await blurInputs(page);
    await page.keyboard.press('Control+z');
    await expect.poll(async () => (await entity('Circle')).layer).toBe('0');
    expect((await entity('Circle')).r).toBe(15);
    await page.keyboard.press('Control+z');
    await expect.poll(async () => (await entity('Circle')).r).toBe(10);
    await expect.poll(() => page.locator('[data-testid=property-layer]').inputValue()).toBe('0');
    await expect.poll(() => radius.inputValue()).toBe('10');
    await escapeAll();
  });

  it('switching the midpoint mode off in the snap panel changes the marker', async () => {
    await escapeAll();
    await page.locator('[data-testid=snap-mode-midpoint]').check();
    const marker = async () => {
      const near = await worldToPage(page, 50.3, 0.3);
      await page.mouse.move(near.x - 40, near.y - 40);
      await page.mouse.move(near.x, near.y, { steps: 4 });
      await page.waitForTimeout(120);
      await page.mouse.move(near.x + 1, near.y);
      return page.evaluate(() => (window as any).__cad_test_hooks.overlay()?.snap?.type ?? 'none');
    };
    await expect.poll(marker).toMatch(/mid/i);
    await page.locator('[data-testid=snap-mode-midpoint]').uncheck();
    expect(await page.evaluate(() => (window as any).__cad_test_hooks.sysvar('OSMODE')) & 2).toBe(0);
    await expect.poll(marker).not.toMatch(/mid/i);
    // The status bar's object-snap switch and the panel's stay together.
    await page.locator('[data-toggle=osnap]').click();
    await expect.poll(() => page.locator('[data-testid=snap-enable]').isChecked()).toBe(false);
    expect(await page.evaluate(() => (window as any).__cad_test_hooks.sysvar('OSMODE'))).toBe(0);
    await page.locator('[data-testid=snap-enable]').check();
    await expect.poll(() => page.locator('[data-toggle=osnap]').getAttribute('aria-pressed')).toBe('true');
  });

  it('runs the context menu\'s items: zoom without a selection, erase with one', async () => {
    await escapeAll();
    await clickWorld(20, 60, { button: 'right' });
    const menu = page.locator('[data-testid=context-menu]');
    await expect.poll(() => menu.isVisible()).toBe(true);
    await menu.locator('[data-command="ZOOM E"]').click();
    await expect.poll(() => menu.isVisible()).toBe(false);

    await clickWorld(60, 50);
    await expect.poll(() => selectionIds(page)).toHaveLength(1);
    await clickWorld(60, 50, { button: 'right' });
    await expect.poll(() => menu.isVisible()).toBe(true);
    const before = await page.evaluate(() => (window as any).__cad_test_hooks.entityCount());
    await menu.locator('[data-command=ERASE]').click();
    await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.entityCount())).toBe(before - 1);
    await blurInputs(page);
    await page.keyboard.press('Control+z');
    await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.entityCount())).toBe(before);
  });

  // The picks stay well inside the drawing: with two documents open, each window's title bar lies
  // over the canvas's top strip and takes the clicks there.
  it('takes a one-shot snap for the next pick only', async () => {
    await escapeAll();
    const osmode = () => page.evaluate(() => (window as any).__cad_test_hooks.sysvar('OSMODE'));
    const modes = await osmode();
    expect(modes & 2).toBe(0); // the snap panel switched midpoints off above
    await typeLines(page, 'LINE');
    await clickWorld(30, 30, { button: 'right', shift: true });
    const menu = page.locator('.osnap-override');
    await expect.poll(() => menu.isVisible()).toBe(true);
    await menu.getByText(/^中点/).click();
    expect(await osmode()).toBe(2);
    await clickWorld(50.4, 0.4);
    expect(await osmode()).toBe(modes);
    await clickWorld(30, 30);
    await page.keyboard.press('Escape');
    const lines = await page.evaluate(() => {
      const b = (window as any).__cad_test_hooks.bridge;
      return b.getEntitiesByType('Line').map((id: string) => b.entityJson(id));
    });
    expect(lines.filter((l: any) => l.x1 === 50 && l.y1 === 0)).toHaveLength(1);
  });

  it('F7, GRID and SETVAR GRIDMODE draw and hide the grid', async () => {
    await escapeAll();
    await typeLines(page, 'NEW');
    await page.mouse.move(5, 5);
    const gridPixels = async () => {
      await renderSync(page);
      return page.evaluate(() => {
        const canvas = document.querySelector('#canvas') as HTMLCanvasElement;
        const data = (window as any).__cad_test_hooks.snapshotCanvas().getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
        // Pixels other than the background "#12121c": the grid's lines and axes, the overlay.
        let n = 0;
        for (let i = 0; i < data.length; i += 4) {
          if (data[i] !== 0x12 || data[i + 1] !== 0x12 || data[i + 2] !== 0x1c) n++;
        }
        return n;
      });
    };
    await typeLines(page, 'SETVAR GRIDMODE 0');
    const off = await gridPixels();
    await blurInputs(page);
    await page.keyboard.press('F7');
    expect(await gridPixels()).toBeGreaterThan(off + 5000);
    expect(await outputText(page)).toContain('栅格 开');
    await typeLines(page, 'GRID');
    expect(await gridPixels()).toBe(off);
    await typeLines(page, 'SETVAR GRIDMODE 1');
    expect(await gridPixels()).toBeGreaterThan(off + 5000);
  });

  it('Tab completes a command word at the command line', async () => {
    const input = page.locator('[data-testid=command-input]');
    await input.click();
    await input.pressSequentially('circ');
    await input.press('Tab');
    expect(await input.inputValue()).toBe('CIRCLE');
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('command-input');
    await input.fill('');
    expect(pageErrors).toEqual([]);
  });
});

describe('English interface', () => {
  it('shows no Chinese text under ?lang=en, dialogs and kernel prompts included', async () => {
    const context = await h.browser.newContext({ viewport: { width: 1200, height: 800 } });
    const en = await context.newPage();
    await openPage(en, `${h.url}?lang=en`);
    const input = en.locator('[data-testid=command-input]');
    await input.click();
    await input.pressSequentially('CIRCLE');
    await input.press('Enter');
    const texts = () => en.evaluate(() => {
      const out: string[] = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const el = n.parentElement;
        if (el && el.closest('[hidden]') === null && n.textContent?.trim()) out.push(n.textContent.trim());
      }
      for (const e of document.querySelectorAll('[placeholder], [title]')) {
        out.push(e.getAttribute('placeholder') ?? '', e.getAttribute('title') ?? '');
      }
      return out.filter((s) => /[\u3000-\u303f\u3400-\u9fff\uff00-\uffef]/.test(s));
    });
    expect(await en.locator('[data-testid=command-prompt]').textContent()).toBe('Specify center point: ');
    expect(await texts()).toEqual([]);
    await en.screenshot({ path: '/tmp/vexlora-en.png' });
    await input.press('Escape');
    for (const word of ['COLOR', 'DIMSTYLE', 'CUI']) {
      await input.click();
      await input.pressSequentially(word);
      await input.press('Enter');
      expect(await texts()).toEqual([]);
      await en.keyboard.press('Escape');
    }
    await context.close();
  });
});
