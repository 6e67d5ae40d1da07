// A polyline of many thousands of vertices: culled by a box found once, and stroked through the
// points that move the pen a visible step, always from its first vertex to its last.
import { describe, expect, it } from 'vitest';
import type { DisplayEntity } from '../../src/bridge/display_list';
import { drawEntityGeometry, entityInViewport, type PaintFrame } from '../../src/render/paint';

function recorder() {
  const path: [string, number, number][] = [];
  const ctx = {
    beginPath: () => path.splice(0),
    moveTo: (x: number, y: number) => path.push(['M', x, y]),
    lineTo: (x: number, y: number) => path.push(['L', x, y]),
    stroke: () => undefined,
    closePath: () => undefined,
    getLineDash: () => [],
  };
  return { ctx, path };
}

function frame(ctx: object, scale: number): PaintFrame {
  return {
    ctx: ctx as CanvasRenderingContext2D, scale, offX: 0, offY: 800, dpr: 1, width: 800, height: 800,
    selected: new Set(), ltScale: 1, joinMiter: false,
  } as unknown as PaintFrame;
}

/** `n` vertices creeping along x by 0.001 units, then one far off. */
function creeping(n: number, dx = 0): DisplayEntity {
  const vertices = Array.from({ length: n }, (_, i) => ({ x: dx + i * 0.001, y: 1, bulge: 0 }));
  vertices.push({ x: dx + 100, y: 50, bulge: 0 });
  return { id: 'p', type: 'Polyline', geometry: { vertices, closed: false } } as unknown as DisplayEntity;
}

describe('huge polylines', () => {
  it('leaves out points under a quarter pixel from the last drawn, never the ends', () => {
    const { ctx, path } = recorder();
    const item = creeping(10_000);
    drawEntityGeometry(frame(ctx, 1), item);
    // 10 units of creep at one pixel per unit: about 40 quarter-pixel steps, then the far point.
    expect(path.length).toBeLessThan(60);
    expect(path[0]).toEqual(['M', 0, 799]);
    expect(path.at(-1)).toEqual(['L', 100, 750]);
    // Zoomed in, every vertex moves the pen: none is left out.
    drawEntityGeometry(frame(ctx, 1000), item);
    expect(path.length).toBe(10_001);
  });

  it('culls by the box of all its vertices', () => {
    const { ctx } = recorder();
    expect(entityInViewport(frame(ctx, 1), creeping(5000), 800, 800)).toBe(true);
    expect(entityInViewport(frame(ctx, 1), creeping(5000, 2000), 800, 800)).toBe(false);
    // Only the far vertex lies in view: the box still reaches it.
    expect(entityInViewport(frame(ctx, 1), creeping(5000, -100), 800, 800)).toBe(true);
  });
});
