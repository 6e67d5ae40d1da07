// @vitest-environment jsdom
// Painting an IMAGE's picture: laid by its corner and pixel steps under the view (the screen's y
// runs down), clipped only when clipping is on, and left out on a surface without pictures, where
// a plot of a drawing with a picture handed over once threw. The plot's sheet takes the picture
// too, and the file's name shows only while the picture is missing.
import { afterEach, describe, expect, it } from 'vitest';
import type { DisplayEntity } from '../../src/bridge/display_list';
import { SvgContext } from '../../src/plot/svg_context';
import { addPicture, clearPictures } from '../../src/render/image_store';
import { drawEntities } from '../../src/render/paint';
import { drawImage, nameUnderPicture } from '../../src/render/paint_image';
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

const handOver = (name: string) =>
  addPicture({ name, size: 10 } as Blob & { name: string }, async () => ({ width: 4, height: 2, close() {} }) as unknown as ImageBitmap);

describe('the file name over a picture', () => {
  const label = (id: string, text = 'a.png', type = 'Text') => ({ id, type, geometry: { text } });
  it.each([
    ['the name of a shown picture', label('kept-7-name'), true, true],
    ['the same seen through a viewport', label('vp:1b2c:kept-7-name'), true, true],
    ['the name while the picture is missing', label('kept-7-name'), false, false],
    ['the name of a picture that is turned off', label('kept-7-1'), true, false],
    ['another file\'s name', label('kept-7-name', 'b.png'), true, false],
    ['an item of another kind', label('kept-7-name', 'a.png', 'Polyline'), true, false],
  ])('%s: left out %s', async (_what, item, loaded, hidden) => {
    if (loaded) await handOver('A.png');
    expect(nameUnderPicture(item)).toBe(hidden);
  });
});

describe('a picture on the plot\'s sheet', () => {
  const picture: DisplayEntity = { id: 'kept-7-image', type: 'Image', layer: '0', color: '#FFFFFF', visible: true, geometry: item(true) };
  const name: DisplayEntity = { id: 'kept-7-name', type: 'Text', layer: '0', color: '#FFFFFF', visible: true, geometry: { text: 'a.png', x: 1.1, y: 2.1, height: 0.1 } };
  function plot() {
    const ctx = new SvgContext({ width: 200, height: 100, unit: 0.5, encodePicture: () => 'data:image/png;base64,AAAA' });
    const frame = {
      ctx: ctx.asCanvas(), scale: 2, offX: 10, offY: 100, dpr: 1, width: 200, height: 100, selected: new Set(), ltScale: 1,
      joinMiter: false, showLw: false, layerLwMm: new Map(), lwDefaultMm: 0.25, hatchCache: new Map(), plot: true,
    } as PaintFrame;
    drawEntities(frame, [picture, name]);
    return ctx.svg;
  }

  it('draws the picture placed and clipped as on screen, without the file name', async () => {
    await handOver('a.png');
    const svg = plot();
    const images = svg.querySelectorAll('image');
    expect(images).toHaveLength(1);
    const image = images[0]!;
    expect([image.getAttribute('width'), image.getAttribute('height'), image.getAttribute('href')]).toEqual(['4', '2', 'data:image/png;base64,AAAA']);
    // The screen's transform (1, 0, 0, 1, 12, 94) in sheet units of half a pixel.
    expect(image.getAttribute('transform')).toBe('matrix(0.5 0 0 0.5 6 47)');
    expect(image.closest('g[clip-path]')).not.toBeNull();
    expect(svg.querySelectorAll('text')).toHaveLength(0);
  });

  it('shows the file name and no picture while the picture is missing', () => {
    const svg = plot();
    expect(svg.querySelectorAll('image')).toHaveLength(0);
    expect(svg.querySelector('text')?.textContent).toBe('a.png');
  });
});
