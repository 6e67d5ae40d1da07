// What a drawing's own data says about its picture, checked by pixels of the composed picture
// (GPU canvas and overlay) in a real browser: an entity naming a linetype only the file defines
// is dashed by that pattern, a 3D face hides the edges its flags mark invisible, the text of a
// paper layout shows on that layout's tab, and kept TRACE records show in their paper layout.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { dxfDrawing } from '../support/dxf_drawing';
import { FIXTURES } from '../support/fixtures';
import { brightnessNear, openPage, renderSync, typeLines, worldToPage } from '../support/page_ui';

const ezdxf = existsSync('/usr/bin/python3')
  && (() => { try { execFileSync('/usr/bin/python3', ['-c', 'import ezdxf']); return true; } catch { return false; } })();

const BRIGHT = 400;
const DARK = 250;

let h: PageHarness;
let page: Page;
const pageErrors: string[] = [];

beforeAll(async () => {
  h = await openHarness();
  page = await h.browser.newPage({ viewport: { width: 1100, height: 760 } });
  page.on('pageerror', (e) => pageErrors.push(e.message));
  await openPage(page, h.url);
});

afterAll(async () => {
  await h?.close();
});

async function activeName(): Promise<string> {
  return page.evaluate(() => (window as any).__cad_test_hooks.mdiState().active);
}

/** Zooms to the extents and reads the picture redrawn after the zoom. */
async function zoomExtents(): Promise<void> {
  await typeLines(page, 'ZOOM E');
  await renderSync(page);
}

let opened = 0;

/** Opens the drawing in a tab of its own and zooms to its extents. */
async function open(text: string): Promise<void> {
  const name = `file_data_${++opened}.dxf`;
  await page.locator('[data-testid=file-input]').setInputFiles({ name, mimeType: 'application/dxf', buffer: Buffer.from(text) });
  await expect.poll(activeName).toBe(name);
  await zoomExtents();
}

/** The brightest composed pixel near a world point. */
async function bright(x: number, y: number, radius = 1): Promise<number> {
  const p = await worldToPage(page, x, y);
  return brightnessNear(page, p.cx, p.cy, radius);
}

/** Composed pixels clearly brighter than the background in a world box. */
async function brightInBox(x0: number, y0: number, x1: number, y1: number): Promise<number> {
  const a = await worldToPage(page, x0, y0);
  const b = await worldToPage(page, x1, y1);
  return page.evaluate(([ax, ay, bx, by]) => {
    const canvas = document.querySelector('#canvas') as HTMLCanvasElement;
    const dpr = canvas.width / canvas.getBoundingClientRect().width;
    const left = Math.round(Math.min(ax, bx) * dpr), top = Math.round(Math.min(ay, by) * dpr);
    const w = Math.max(1, Math.round(Math.abs(bx - ax) * dpr)), hgt = Math.max(1, Math.round(Math.abs(by - ay) * dpr));
    const data = (window as any).__cad_test_hooks.snapshotCanvas().getContext('2d')!.getImageData(left, top, w, hgt).data;
    let n = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i]! + data[i + 1]! + data[i + 2]! > 300) n++;
    return n;
  }, [a.cx, a.cy, b.cx, b.cy] as const);
}

const FENCE = [
  [0, 'TABLE', 2, 'LTYPE', 70, 1],
  [0, 'LTYPE', 2, 'FENCE', 70, 0, 3, 'Own', 72, 65, 73, 2, 40, 20.0, 49, 10.0, 49, -10.0],
  [0, 'ENDTAB'],
];

describe('the picture a drawing\'s own data asks for', () => {
  it('dashes an entity by a linetype only the file defines', async () => {
    // Layer 0 is continuous; the line itself names FENCE: dash 10, gap 10 from x = 100.
    await open(dxfDrawing([[0, 'LINE', 8, '0', 6, 'FENCE', 10, 100, 20, 100, 11, 300, 21, 100]], FENCE));
    for (const x of [105, 125, 145, 265]) expect(await bright(x, 100)).toBeGreaterThan(BRIGHT);
    for (const x of [115, 135, 155, 275]) expect(await bright(x, 100)).toBeLessThan(DARK);
  });

  it('draws a 3D face with edge flags 5 as its two side edges only', async () => {
    // Flags 1 + 4: the first edge (bottom) and the third (top) are invisible.
    await open(dxfDrawing([
      [0, '3DFACE', 8, '0', 70, 5, 10, 100, 20, 100, 11, 200, 21, 100, 12, 200, 22, 200, 13, 100, 23, 200],
      [0, 'POINT', 8, '0', 10, 50, 20, 50],
      [0, 'POINT', 8, '0', 10, 250, 20, 250],
    ]));
    for (const y of [120, 150, 180]) {
      expect(await bright(100, y, 2)).toBeGreaterThan(BRIGHT);
      expect(await bright(200, y, 2)).toBeGreaterThan(BRIGHT);
    }
    for (const x of [120, 150, 180]) {
      expect(await bright(x, 100, 2)).toBeLessThan(DARK);
      expect(await bright(x, 200, 2)).toBeLessThan(DARK);
    }
  });

  it('shows the text of the "A4 Detail" layout on its own tab', async () => {
    await page.locator('[data-testid=file-input]').setInputFiles(join(FIXTURES, 'dxf', 'r2004_layouts_viewports.dxf'));
    await expect.poll(activeName).toBe('r2004_layouts_viewports.dxf');
    const tab = page.locator('[data-testid="layout-tab-A4 Detail"]');
    await tab.click();
    await expect.poll(() => tab.getAttribute('aria-selected')).toBe('true');
    await zoomExtents();
    // "sheet 2/2", 5 high at (10, 10), a few pixels high beside the whole sheet: ink where its
    // letters run, none to its right.
    await expect.poll(() => brightInBox(10, 10, 40, 15), { timeout: 3000 }).toBeGreaterThan(8);
    expect(await brightInBox(60, 10, 90, 15)).toBe(0);
    await page.screenshot({ path: join(process.env.TMPDIR ?? '/tmp', 'vexlora_a4_detail.png') });
  });

  it.skipIf(!ezdxf)('draws a kept paper-space TRACE in its layout and not in the model', async () => {
    // Written by ezdxf: a TRACE and a line on the paper of Layout1, a line in the model.
    const text = execFileSync('/usr/bin/python3', ['-c', [
      'import ezdxf, io, sys',
      "d = ezdxf.new('R2000')",
      "p = d.layout('Layout1')",
      'p.add_trace([(10, 10), (60, 10), (10, 30), (60, 30)])',
      'p.add_line((0, 0), (100, 60))',
      'd.modelspace().add_line((0, 0), (1000, 0))',
      's = io.StringIO()',
      'd.write(s)',
      'sys.stdout.write(s.getvalue())',
    ].join('\n')], { encoding: 'utf8' });
    await open(text);
    const kept = () => page.evaluate(() => (window as any).__cad_test_hooks.getDisplayList()
      .filter((e: any) => String(e.id).startsWith('kept-')).length);
    expect(await kept()).toBe(0);
    const tab = page.locator('[data-testid=layout-tab-Layout1]');
    await tab.click();
    await expect.poll(() => tab.getAttribute('aria-selected')).toBe('true');
    expect(await kept()).toBe(1);
    await zoomExtents();
    // Filled between its corners, nothing beyond them.
    await expect.poll(() => bright(35, 20, 2), { timeout: 3000 }).toBeGreaterThan(BRIGHT);
    expect(await bright(35, 40, 2)).toBeLessThan(DARK);
    expect(pageErrors).toEqual([]);
  });
});
