// The pictures under the GPU canvas shown at another view than they were drawn at: where a
// drawing point lands, and when the picture still covers the canvas.
import { describe, expect, it } from 'vitest';
import { placement, placementCovers } from '../../src/render/view_layers';

const drawn = { scale: 2, offsetX: 100.5, offsetY: 700 };
const MARGIN = 256;
const W = 1280, H = 800;

describe('a picture drawn at one view, shown at another', () => {
  it.each([
    ['the same view', drawn],
    ['a pan', { ...drawn, offsetX: 130.5, offsetY: 640 }],
    ['a zoom in', { scale: 2.2, offsetX: 40, offsetY: 760 }],
    ['a zoom out', { scale: 1.3, offsetX: 300, offsetY: 500 }],
  ])('puts every drawing point where %s shows it', (_name, view) => {
    const p = placement(drawn, MARGIN, view);
    for (const [x, y] of [[0, 0], [-40, 17], [310, 260]] as const) {
      // The picture's pixel of the point, then the placement onto the canvas.
      const qx = drawn.scale * x + drawn.offsetX + MARGIN, qy = drawn.offsetY - drawn.scale * y + MARGIN;
      expect(p.k * qx + p.tx).toBeCloseTo(view.scale * x + view.offsetX, 9);
      expect(p.k * qy + p.ty).toBeCloseTo(view.offsetY - view.scale * y, 9);
    }
  });

  it.each([
    ['drawn', drawn, true],
    ['panned within the margin', { ...drawn, offsetX: drawn.offsetX + 250, offsetY: drawn.offsetY - 250 }, true],
    ['panned past the margin', { ...drawn, offsetX: drawn.offsetX + 257 }, false],
    ['panned past the margin the other way', { ...drawn, offsetY: drawn.offsetY - 257 }, false],
    ['zoomed in at the centre', { scale: 2.4, offsetX: 640 - 1.2 * (640 - drawn.offsetX), offsetY: 400 - 1.2 * (400 - drawn.offsetY) }, true],
    ['zoomed out past what the margin holds', { scale: 1.2, offsetX: 640 - 0.6 * (640 - drawn.offsetX), offsetY: 400 - 0.6 * (400 - drawn.offsetY) }, false],
    ['zoomed in past twice', { scale: 4.2, offsetX: drawn.offsetX, offsetY: drawn.offsetY }, false],
  ])('covers the canvas when %s: %s', (_name, view, covers) => {
    expect(placementCovers(placement(drawn, MARGIN, view), MARGIN, W, H)).toBe(covers);
  });
});
