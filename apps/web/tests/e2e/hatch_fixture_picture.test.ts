// The drawing full of hatches against ezdxf's picture of it, at chosen points: a fill bounded by a
// spline edge follows the curve, and loops that the file leaves out of the outer style are
// hatched through.
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { sharedPage } from '../support/browser';
import { FIXTURES } from '../support/fixtures';
import { renderSync, typeLines, worldToPage } from '../support/page_ui';

const shared = sharedPage({ viewport: { width: 1500, height: 860 } });

/** The mean colour of the composed picture (GPU canvas and overlay) within `half` CSS pixels of a world point. */
async function colourAt(x: number, y: number, half = 1): Promise<[number, number, number]> {
  const at = await worldToPage(shared.page, x, y);
  return shared.page.evaluate(([cx, cy, r]) => {
    const canvas = document.querySelector('#canvas') as HTMLCanvasElement;
    const dpr = canvas.width / canvas.getBoundingClientRect().width;
    const px = Math.round((cx - r) * dpr), py = Math.round((cy - r) * dpr), side = Math.max(1, Math.round(2 * r * dpr));
    const data = (window as any).__cad_test_hooks.snapshotCanvas().getContext('2d')!.getImageData(px, py, side, side).data;
    const sum = [0, 0, 0];
    for (let i = 0; i < data.length; i += 4) for (let k = 0; k < 3; k++) sum[k] += data[i + k]!;
    const n = data.length / 4;
    return sum.map((v) => Math.round(v / n)) as [number, number, number];
  }, [at.cx, at.cy, half] as const);
}

/** Bright pixels of the composed picture within a box of `half` drawing units around a world point. */
async function brightAround(x: number, y: number, half: number): Promise<number> {
  const a = await worldToPage(shared.page, x - half, y + half);
  const b = await worldToPage(shared.page, x + half, y - half);
  return shared.page.evaluate(([x0, y0, x1, y1]) => {
    const canvas = document.querySelector('#canvas') as HTMLCanvasElement;
    const dpr = canvas.width / canvas.getBoundingClientRect().width;
    const px = Math.round(x0 * dpr), py = Math.round(y0 * dpr);
    const w = Math.max(1, Math.round((x1 - x0) * dpr)), h = Math.max(1, Math.round((y1 - y0) * dpr));
    const data = (window as any).__cad_test_hooks.snapshotCanvas().getContext('2d')!.getImageData(px, py, w, h).data;
    let n = 0;
    for (let i = 0; i < data.length; i += 4) if (data[i]! + data[i + 1]! + data[i + 2]! > 300) n++;
    return n;
  }, [a.cx, a.cy, b.cx, b.cy] as const);
}

describe('the hatch fixture against its reference picture', () => {
  it('shows the curved fill and the outer-style fills where the reference has them', async () => {
    const page = shared.page;
    await page.locator('[data-testid=file-input]').setInputFiles(join(FIXTURES, 'dxf', 'r2007_hatches.dxf'));
    await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe('r2007_hatches.dxf');
    await typeLines(page, 'ZOOM E');
    await renderSync(page);
    // Cyan fill bounded by a spline, inside the curve's hump where the polygon through its fit
    // points does not reach. The picture is re-presented at once after a zoom and redrawn
    // shortly after: the poll reads the redrawn one.
    const cyan = ([r, g, b]: number[]) => g! > 200 && b! > 200 && r! < 60;
    await expect.poll(async () => cyan(await colourAt(205, 215)), { timeout: 3000 }).toBe(true);
    // Above the curve but below the fit-point polygon: empty, as in the reference.
    const dip = await colourAt(262, 225);
    expect(dip[1] + dip[2], `dip ${dip}`).toBeLessThan(150);

    // The outer style with paths the file does not mark as islands: hatched through, as the
    // reference shows (the circle of the rounded shape, the inner squares).
    expect(await brightAround(30, 235, 5)).toBeGreaterThan(10);
    expect(await brightAround(115, 165, 6)).toBeGreaterThan(10);
    expect(await brightAround(101, 165, 4)).toBeGreaterThan(10);

    expect(shared.errors).toEqual([]);
  });
});
