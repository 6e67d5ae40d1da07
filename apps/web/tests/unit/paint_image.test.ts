// Painting an IMAGE's picture: laid by its corner and pixel steps under the view (the screen's y
// runs down), clipped only when clipping is on, and left out on a surface without pictures (the
// plot's recording surface), where a plot of a drawing with a picture handed over once threw.
import { afterEach, describe, expect, it } from 'vitest';
import { addPicture, clearPictures } from '../../src/render/image_store';
import { drawImage } from '../../src/render/paint_image';
import type { PaintFrame } from '../../src/render/paint_frame';

afterEach(() => clearPictures());

function recorder(withPictures: boolean) {
  const calls: unknown[][] = [];
  const ctx: Record<string, unknown> = {};
  for (const name of ['save', 'restore', 'beginPath', 'moveTo', 'lineTo', 'closePath', 'clip', 'transform']) {
    ctx[name] = (...args: unknown[]) => calls.push([name, ...args]);
  }
  if (withPictures) ctx.drawImage = (...args: unknown[]) => calls.push(['drawImage', ...args]);
  const frame = { ctx, scale: 2, offX: 10, offY: 100, dpr: 1 } as unknown as PaintFrame;
  return { calls, frame };
}

// 4 × 2 pixels of 0.5 units, top left corner at (1, 3): pixels run right and down the drawing.
const item = (clipped: boolean) => ({
  file: 'C:\\pics\\a.png', ox: 1, oy: 3, ux: 0.5, uy: 0, vx: 0, vy: -0.5, pixel_width: 4, pixel_height: 2, clipped,
  vertices: [{ x: 1, y: 2 }, { x: 2, y: 2 }, { x: 2, y: 3 }, { x: 1, y: 3 }],
});

describe('painting an IMAGE picture', () => {
  it('lays the pixels on the frame under the view, clipped only when clipping is on', async () => {
    const bitmap = { width: 4, height: 2, close() {} };
    await addPicture({ name: 'A.PNG', size: 10 } as Blob & { name: string }, async () => bitmap as unknown as ImageBitmap);
    for (const clipped of [false, true]) {
      const { calls, frame } = recorder(true);
      drawImage(frame, item(clipped));
      // x' = 2x + 10, y' = 100 - 2y: a pixel step across is (1, 0), down is (0, 1).
      expect(calls.find((c) => c[0] === 'transform')).toEqual(['transform', 1, -0, 0, 1, 12, 94]);
      expect(calls.find((c) => c[0] === 'drawImage')).toEqual(['drawImage', bitmap, 0, 0, 4, 2]);
      expect(calls.some((c) => c[0] === 'clip')).toBe(clipped);
    }
  });

  it.each([
    ['without the picture', false, true],
    ['on a surface without pictures', true, false],
  ])('paints nothing %s', async (_what, loaded, withPictures) => {
    if (loaded) await addPicture({ name: 'a.png', size: 10 } as Blob & { name: string }, async () => ({ width: 4, height: 2, close() {} }) as unknown as ImageBitmap);
    const { calls, frame } = recorder(withPictures);
    expect(() => drawImage(frame, item(true))).not.toThrow();
    expect(calls).toEqual([]);
  });
});
