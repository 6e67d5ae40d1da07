// Drawing texts laid out in a real browser against the real kernel: an MTEXT wrapped at its width
// shows the lines it should and stays inside the box the kernel gives it; formatted runs,
// stacked fractions and feature control frames draw ink where they should.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { dxfDrawing } from '../support/dxf_drawing';
import { openPage, renderSync, typeLines, worldToPage } from '../support/page_ui';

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

const dxf = (entities: (string | number)[][]) => dxfDrawing(entities);

let opened = 0;

async function open(text: string): Promise<void> {
  const name = `text_${++opened}.dxf`;
  await page.locator('[data-testid=file-input]').setInputFiles({ name, mimeType: 'application/dxf', buffer: Buffer.from(text) });
  await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe(name);
  await typeLines(page, 'ZOOM E');
  // The cursor's pick box is not the drawing.
  await page.mouse.move(1090, 750);
  await renderSync(page);
}

interface Ink {
  /** World box of the bright pixels. */
  minX: number; minY: number; maxX: number; maxY: number;
  /** Runs of pixel rows holding ink, top to bottom, separated by at least `gap` empty rows. */
  rows: number;
}

/**
 * Where the canvas shows ink, in drawing units, and how many separate bands of rows it makes. A
 * pixel is ink when any channel is bright, so that a red run (colour 1) counts like a white one.
 */
async function ink(gap: number): Promise<Ink> {
  return page.evaluate((minGap) => {
    const canvas = document.querySelector('#canvas') as HTMLCanvasElement;
    const v = (window as any).__cad_test_hooks.bridge.view();
    const data = (window as any).__cad_test_hooks.snapshotCanvas().getContext('2d')!.getImageData(0, 0, canvas.width, canvas.height).data;
    let minX = Infinity, minY = Infinity, maxX = -Infinity, maxY = -Infinity;
    const rowHasInk: boolean[] = [];
    // The axis icon in the lower left corner is not the drawing.
    const dpr = canvas.width / canvas.getBoundingClientRect().width;
    const icon = 70 * dpr;
    for (let y = 0; y < canvas.height; y++) {
      let any = false;
      for (let x = 0; x < canvas.width; x++) {
        if (x < icon && y > canvas.height - icon) continue;
        const i = (y * canvas.width + x) * 4;
        if (Math.max(data[i]!, data[i + 1]!, data[i + 2]!) > 150) {
          any = true;
          minX = Math.min(minX, x); maxX = Math.max(maxX, x);
          minY = Math.min(minY, y); maxY = Math.max(maxY, y);
        }
      }
      rowHasInk.push(any);
    }
    let rows = 0, empty = Infinity;
    for (const any of rowHasInk) {
      if (any) {
        if (empty >= minGap) rows++;
        empty = 0;
      } else {
        empty++;
      }
    }
    const wx = (px: number) => (px - v.offsetX) / v.scale;
    const wy = (py: number) => (v.offsetY - py) / v.scale;
    return { minX: wx(minX), maxX: wx(maxX + 1), minY: wy(maxY + 1), maxY: wy(minY), rows };
  }, gap);
}

async function kernelBox(): Promise<{ minX: number; minY: number; maxX: number; maxY: number }> {
  return page.evaluate(() => (window as any).__cad_test_hooks.bridge.extents());
}

describe('text layout', () => {
  it('wraps an MTEXT at its width into the lines it should have, inside the kernel box', async () => {
    // Height 5, width 100 (20 text heights): four words of four capitals fit a line, five do not.
    // Away from the origin, whose marker is not the text.
    await open(dxf([[0, 'MTEXT', 8, '0', 10, 10, 20, 20, 40, 5, 41, 100, 71, 1,
      1, 'AAAA BBBB CCCC DDDD EEEE FFFF GGGG\\PHHHH']]));
    const scale = await page.evaluate(() => (window as any).__cad_test_hooks.bridge.view().scale);
    // Lines of capitals are 5/3 text heights apart: two thirds of a height between them.
    const got = await ink(Math.max(2, Math.floor((5 * 2 / 3) * scale * 0.5)));
    expect(got.rows).toBe(3);
    // The kernel's box spans the text's width and starts where its first capitals do; its
    // height is an estimate from the character count, which the glyphs' widths decide here.
    const box = await kernelBox();
    const slack = 3 / scale;
    expect(got.minX).toBeGreaterThanOrEqual(box.minX - slack);
    expect(got.maxX).toBeLessThanOrEqual(box.maxX + slack);
    expect(Math.abs(got.maxY - box.maxY)).toBeLessThan(slack + 0.2);
    expect(got.minY).toBeLessThan(box.maxY);
    // Top-left attachment: the first line's capitals reach up to the insertion point.
    expect(Math.abs(got.maxY - 20)).toBeLessThan(1.5);
    expect(got.minX).toBeGreaterThan(9);
    expect(got.maxX).toBeLessThanOrEqual(110);
    expect(pageErrors).toEqual([]);
  });

  it('keeps formatted runs, Chinese text and stacks on their lines', async () => {
    await open(dxf([[0, 'MTEXT', 8, '0', 10, 10, 20, 20, 40, 5, 41, 200, 71, 1,
      1, '{\\C1;\\H2x;BIG} 中文标题\\PSMALL \\S1/2;\\P%%c50 \\U+00B1']]));
    // The kernel's box does not know the doubled height: frame the text by hand.
    await typeLines(page, 'ZOOM W', '0,-20', '120,40');
    await renderSync(page);
    const scale = await page.evaluate(() => (window as any).__cad_test_hooks.bridge.view().scale);
    const got = await ink(Math.max(2, Math.floor(scale * 0.5)));
    expect(got.rows).toBe(3);
    // The doubled run reaches twice a text height above the first baseline (0.8 heights below
    // the insertion point).
    expect(got.maxY).toBeGreaterThan(20 - 0.8 * 5 + 1.8 * 5);
    expect(got.maxY).toBeLessThan(20 - 0.8 * 5 + 2.2 * 5);
  });

  it('draws a long MTEXT once its layout is made, wrapped at its width', async () => {
    // 3000 words of four capitals, far past the length from which texts are laid out in steps.
    // Away from the origin, whose marker is not the text.
    await open(dxf([[0, 'MTEXT', 8, '0', 10, 30, 20, 20, 40, 5, 41, 100, 71, 1, 1, Array(3000).fill('AAAA').join(' ')]]));
    await typeLines(page, 'ZOOM W', '25,-60', '140,25');
    await expect.poll(async () => {
      await renderSync(page);
      return (await ink(2)).rows;
    }, { timeout: 20_000 }).toBeGreaterThanOrEqual(5);
    const got = await ink(2);
    // Four words to a line, from the insertion point on.
    expect(Math.abs(got.maxY - 20)).toBeLessThan(1.5);
    expect(got.minX).toBeGreaterThan(29);
    expect(got.maxX).toBeLessThanOrEqual(130);
    expect(pageErrors).toEqual([]);
  });

  it('draws the part of a long single-line TEXT that the view shows, without gaps', async () => {
    await open(dxf([[0, 'TEXT', 8, '0', 10, 0, 20, 0, 40, 5, 1, 'ABCD'.repeat(5000)]]));
    // Far along the text, where only a slice of it is drawn.
    await typeLines(page, 'ZOOM W', '5000,-20', '5100,25');
    const shown = await page.evaluate(() => {
      const c = document.querySelector('#canvas') as HTMLCanvasElement;
      const v = (window as any).__cad_test_hooks.bridge.view();
      return { minX: -v.offsetX / v.scale, maxX: (c.width - v.offsetX) / v.scale, scale: v.scale as number };
    });
    const slack = 10 / shown.scale + 5;
    // Capitals from the canvas's left edge to its right edge, on the baseline at y 0, once the
    // frame that follows the layout has been drawn.
    await expect.poll(async () => {
      await renderSync(page);
      const got = await ink(2);
      return got.rows === 1 && got.minX - shown.minX < slack && shown.maxX - got.maxX < slack &&
        got.minY > -1 && got.maxY < 6;
    }, { timeout: 20_000 }).toBe(true);
    expect(pageErrors).toEqual([]);
  });

  it('draws a feature control frame as boxes, not its codes', async () => {
    await open(dxf([[0, 'TOLERANCE', 8, '0', 10, 0, 20, 0, 1, '{\\Fgdt;j}%%v{\\Fgdt;n}0.5%%vA']]));
    await typeLines(page, 'ZOOM W', '-10,-20', '50,20');
    await renderSync(page);
    const got = await ink(3);
    // One row of boxes two text heights tall around the insertion point.
    expect(got.rows).toBe(1);
    expect(got.maxY - got.minY).toBeCloseTo(5, 0);
    expect(got.minX).toBeCloseTo(0, 0);
  });

  it('types a table cell\'s text with TABLEDIT and clicks a region inside a rectangle', async () => {
    await typeLines(page, 'NEW');
    await typeLines(page, 'TABLE', '10,50', 'R3', 'C2', '');
    await typeLines(page, 'RECTANGLE', '0,-100', '100,-10');
    await typeLines(page, 'ZOOM E');
    await renderSync(page);
    const click = async (x: number, y: number) => {
      const p = await worldToPage(page, x, y);
      await page.mouse.click(p.x, p.y);
    };
    await typeLines(page, 'TABLEDIT');
    await click(35, 38);
    await typeLines(page, '钢板 Q235');
    const cells = await page.evaluate(() => (window as any).__cad_test_hooks.getDisplayList()
      .find((e: any) => e.type === 'TABLE')?.cells);
    expect(cells?.[1]?.[1]?.text).toBe('钢板 Q235');

    await typeLines(page, 'REGION');
    await click(50, -50);
    await page.keyboard.press('Escape');
    const count = (type: string) => page.evaluate((k) => (window as any).__cad_test_hooks.bridge.getEntitiesByType(k).length, type);
    expect(await count('Region')).toBe(1);
    await typeLines(page, 'U');
    expect(await count('Region')).toBe(0);
    expect(pageErrors).toEqual([]);
  });

  it('places TEXT and MTEXT typed at the command line, each one undo step', async () => {
    await typeLines(page, 'NEW');
    await typeLines(page, 'TEXT', '10,20', '', '', 'Hello 中文 %%c50');
    await typeLines(page, 'MTEXT', '10,0', '{\\C1;Red} words\\Pnext');
    const texts = await page.evaluate(() => (window as any).__cad_test_hooks.getDisplayList()
      .filter((e: any) => e.type === 'Text').map((e: any) => (e.geometry?.text ?? e.text) as string));
    expect(texts).toEqual(['Hello 中文 %%c50', '{\\C1;Red} words\\Pnext']);
    await typeLines(page, 'U');
    await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.entityCount())).toBe(1);
    expect(pageErrors).toEqual([]);
  });
});
