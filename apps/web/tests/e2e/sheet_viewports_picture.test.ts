// Paper layouts of drawings written by another program, on both drawing paths: each viewport
// that is on shows the model at its place, scale and twist, cut to its clip boundary and without
// the layers it freezes. The points are paper points worked out from the files' own numbers.
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { FIXTURES } from '../support/fixtures';
import { brightnessNear, openPage, renderSync, typeLines, worldToPage } from '../support/page_ui';

let h: PageHarness;
const pages: [string, Page][] = [];
const pageErrors: string[] = [];

beforeAll(async () => {
  h = await openHarness();
  for (const [name, query] of [['GPU', ''], ['Canvas 2D', '?renderBackend=canvas']] as const) {
    const page = await h.browser.newPage({ viewport: { width: 1400, height: 900 } });
    page.on('pageerror', (e) => pageErrors.push(e.message));
    await openPage(page, `${h.url}${query}`);
    pages.push([name, page]);
  }
});

afterAll(async () => {
  await h?.close();
});

async function openLayout(page: Page, file: string, layout: string): Promise<void> {
  await page.locator('[data-testid=file-input]').setInputFiles(join(FIXTURES, 'dxf', file));
  await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe(file);
  const answer = await page.evaluate((name) => (window as any).__cad_test_hooks.executeCommand('LAYOUT-ACTIVATE', { name }), layout);
  expect(answer).toEqual({ success: true });
  await typeLines(page, 'ZOOM E');
  await renderSync(page);
}

/** The brightest pixel (r + g + b) near a paper point: ink is well above the background's 64. */
async function inkAt(page: Page, x: number, y: number): Promise<number> {
  const at = await worldToPage(page, x, y);
  return brightnessNear(page, at.cx, at.cy, 1.5);
}

const INK = 120;
const deg = Math.PI / 180;

describe('paper layouts show the model through their viewports', () => {
  it('r2004_layouts_viewports: the gear shows in both viewports of the A3 sheet', async () => {
    for (const [name, page] of pages) {
      await openLayout(page, 'r2004_layouts_viewports.dxf', 'A3 Sheet');
      // The bore (radius 12 at the origin) at 1:1 through the viewport at (120, 150), and at
      // 4:1 through the one at (320, 180) that looks at (0, 13).
      for (const [x, y] of [[108, 150], [132, 150], [120, 162], [320, 176]] as const) {
        expect(await inkAt(page, x, y), `${name} (${x}, ${y})`).toBeGreaterThan(INK);
      }
      // Inside the bore nothing is drawn.
      expect(await inkAt(page, 120, 150), name).toBeLessThan(INK);
    }
    expect(pageErrors).toEqual([]);
  });

  it('r2010_sheet_viewports: scale, twist, clip boundary and frozen layers', async () => {
    for (const [name, page] of pages) {
      await openLayout(page, 'r2010_sheet_viewports.dxf', 'Sheet');
      const hub = (cx: number, cy: number, r: number, a: number) => [cx + r * Math.cos(a * deg), cy + r * Math.sin(a * deg)] as const;
      const inked: (readonly [number, number, string])[] = [
        // 1:1 at (100, 160): the hub, and the centre line that crosses the bore.
        [...hub(100, 160, 20, 90), 'hub 1:1'], [110, 160, 'centre line 1:1'],
        // 4:1 looking at (22, 0): the hub (radius 80) inside the paper circle that clips it.
        [...hub(182, 200, 80, 30), 'hub 4:1'],
        // 1:2 twisted 30 degrees at (300, 70): the hub (radius 10) and the turned tooth.
        [...hub(300, 70, 10, 90), 'hub 1:2'], [...hub(300, 70, 11.25, 30), 'tooth 1:2'],
      ];
      for (const [x, y, what] of inked) expect(await inkAt(page, x, y), `${name} ${what}`).toBeGreaterThan(INK);
      const clear: (readonly [number, number, string])[] = [
        // Inside the window but outside the clip circle.
        [...hub(182, 200, 80, 40), 'hub 4:1 cut by the clip circle'],
        // CENTER is frozen in the detail: its line inside the hub does not show.
        [250, 200, 'centre line in the detail'],
        // Without the twist a tooth would lie along +x.
        [312, 70, 'an untwisted tooth'],
      ];
      for (const [x, y, what] of clear) expect(await inkAt(page, x, y), `${name} ${what}`).toBeLessThan(INK);
    }
    expect(pageErrors).toEqual([]);
  });

  it('r2010_sheet_viewports: the plotted sheet shows each viewport at its scale, twist and clip', async () => {
    const page = pages[1]![1];
    await openLayout(page, 'r2010_sheet_viewports.dxf', 'Sheet');
    const hub = (cx: number, cy: number, r: number, a: number) => [cx + r * Math.cos(a * deg), cy + r * Math.sin(a * deg)] as const;
    const points: [number, number][] = [
      [...hub(100, 160, 20, 90)], [...hub(182, 200, 80, 30)], [...hub(300, 70, 10, 90)], [...hub(300, 70, 11.25, 30)],
      [...hub(182, 200, 80, 40)], [250, 200], [312, 70],
    ];
    // The sheet at 1:1 on A3 (millimetres are paper units), drawn at 8 pixels a millimetre; the
    // darkest pixel within a third of a millimetre of each paper point.
    const ink = await page.evaluate(async (pts) => {
      const engine = (window as any).__cad_test_hooks.plotEngine();
      engine.activateLayoutPageSetup(null);
      engine.setPageSetup({
        paperSize: 'A3', orientation: 'landscape', plotArea: 'window', scale: 1, plotToFit: false, plotCentered: false,
        offsetX: 0, offsetY: 0, margins: { left: 0, right: 0, top: 0, bottom: 0 },
      });
      engine.setPlotWindow({ minX: 0, minY: 0, maxX: 420, maxY: 297 });
      const preview = engine.generatePreview();
      if (!preview.ok) throw new Error(preview.message);
      const { svg, widthMm: W, heightMm: H, placement: p } = preview.value;
      const k = 8;
      const url = URL.createObjectURL(new Blob([new XMLSerializer().serializeToString(svg)], { type: 'image/svg+xml' }));
      const img = new Image();
      await new Promise((resolve, reject) => { img.onload = resolve; img.onerror = reject; img.src = url; });
      const canvas = document.createElement('canvas');
      canvas.width = Math.round(W * k);
      canvas.height = Math.round(H * k);
      const ctx = canvas.getContext('2d')!;
      ctx.fillStyle = '#ffffff';
      ctx.fillRect(0, 0, canvas.width, canvas.height);
      ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
      URL.revokeObjectURL(url);
      return pts.map(([x, y]) => {
        const px = (p.x0 + p.scale * (x - p.minX)) * k, py = (H - (p.y0 + p.scale * (y - p.minY))) * k;
        const data = ctx.getImageData(Math.round(px) - 3, Math.round(py) - 3, 7, 7).data;
        let darkest = 255;
        for (let i = 0; i < data.length; i += 4) darkest = Math.min(darkest, (data[i]! + data[i + 1]! + data[i + 2]!) / 3);
        return 255 - darkest;
      });
    }, points);
    const [hub11, hub41, hub12, tooth12, clipped, frozen, untwisted] = ink;
    for (const [value, what] of [[hub11, 'hub 1:1'], [hub41, 'hub 4:1'], [hub12, 'hub 1:2'], [tooth12, 'tooth 1:2']] as const) {
      expect(value, what).toBeGreaterThan(100);
    }
    for (const [value, what] of [[clipped, 'hub 4:1 cut by the clip circle'], [frozen, 'frozen centre line'], [untwisted, 'untwisted tooth']] as const) {
      expect(value, what).toBeLessThan(60);
    }
    expect(pageErrors).toEqual([]);
  });
});
