// A dashed polyline starts its pattern afresh at every vertex unless its linetype generation is on,
// when the pattern runs on across the vertices as one path.
import { describe, expect, it } from 'vitest';
import type { DisplayEntity } from '../../src/bridge/display_list';
import { drawEntities, type PaintFrame } from '../../src/render/paint';

/** A surface that records, per stroke, the subpaths it was given and the dash they were given with. */
function recordingFrame() {
  const strokes: { dash: number[]; subpaths: number }[] = [];
  let subpaths = 0;
  let dash: number[] = [];
  const ctx = {
    beginPath: () => { subpaths = 0; },
    moveTo: () => { subpaths++; },
    lineTo: () => {}, arc: () => {}, closePath: () => {}, rect: () => {}, clip: () => {},
    stroke: () => { if (subpaths > 0) strokes.push({ dash: [...dash], subpaths }); subpaths = 0; },
    fill: () => {}, save: () => {}, restore: () => {}, translate: () => {}, rotate: () => {}, scale: () => {},
    setLineDash: (d: number[]) => { dash = [...d]; },
    getLineDash: () => [...dash],
    fillRect: () => {}, measureText: (s: string) => ({ width: 6 * s.length }), fillText: () => {},
  } as unknown as CanvasRenderingContext2D;
  const frame: PaintFrame = {
    ctx, scale: 10, offX: 0, offY: 400, dpr: 1, width: 800, height: 400, selected: new Set(),
    ltScale: 1, joinMiter: false, showLw: false, layerLwMm: new Map(), lwDefaultMm: 0.25,
  };
  return { frame, strokes };
}

const zigzag = (extra: Record<string, unknown>): DisplayEntity => ({
  id: 'p', type: 'Polyline', layer: '0', color: '#FFFFFF', visible: true,
  geometry: {
    closed: false,
    vertices: [{ x: 1, y: 1, bulge: 0 }, { x: 20, y: 1, bulge: 0 }, { x: 20, y: 20, bulge: 0 }, { x: 40, y: 20, bulge: 0 }],
    ...extra,
  },
  ltPattern: [2, -1],
});

describe('polyline linetype generation', () => {
  it.each([
    ['off: one path per segment', {}, 3],
    ['on: one path through every vertex', { plinegen: true }, 1],
  ])('%s', (_name, extra, subpaths) => {
    const rec = recordingFrame();
    drawEntities(rec.frame, [zigzag(extra)]);
    const dashed = rec.strokes.filter((s) => s.dash.length > 0);
    expect(dashed.reduce((n, s) => n + s.subpaths, 0)).toBe(subpaths);
  });

  it('draws a continuous polyline as one path either way', () => {
    const rec = recordingFrame();
    drawEntities(rec.frame, [{ ...zigzag({}), ltPattern: undefined }]);
    expect(rec.strokes.reduce((n, s) => n + s.subpaths, 0)).toBe(1);
  });
});
