// Dimensions paint the picture the kernel lists for them and multileaders their leaders, arrowheads
// and text, at the places the drawing units convert to.
import { describe, expect, it } from 'vitest';
import type { DisplayEntity } from '../../src/bridge/display_list';
import { drawEntities, type PaintFrame } from '../../src/render/paint';
import { mleaderGeometry } from '../../src/render/annotation_paint';

/** A surface that records the points of its paths, its fills and its texts. */
function recordingFrame() {
  const segments: { x: number; y: number }[][] = [];
  const fills: { x: number; y: number }[][] = [];
  const texts: { text: string; x: number; y: number }[] = [];
  /** The style of every stroke, fill and text, in painting order. */
  const styles: string[] = [];
  let path: { x: number; y: number }[][] = [];
  let matrix = { x: 0, y: 0 };
  const stack: typeof matrix[] = [];
  const ctx = {
    beginPath: () => { path = []; },
    moveTo: (x: number, y: number) => { path.push([{ x, y }]); },
    lineTo: (x: number, y: number) => { path[path.length - 1]!.push({ x, y }); },
    arc: () => {}, closePath: () => {}, rect: () => {}, clip: () => {},
    strokeStyle: '', fillStyle: '',
    stroke(this: { strokeStyle: string }) { segments.push(...path.filter((p) => p.length > 1)); styles.push(`stroke ${this.strokeStyle}`); },
    fill(this: { fillStyle: string }) { fills.push(...path); styles.push(`fill ${this.fillStyle}`); },
    save: () => { stack.push({ ...matrix }); }, restore: () => { matrix = stack.pop()!; },
    translate: (x: number, y: number) => { matrix = { x: matrix.x + x, y: matrix.y + y }; },
    rotate: () => {}, scale: () => {}, setLineDash: () => {}, fillRect: () => {},
    measureText: (s: string) => ({ width: 6 * s.length }),
    fillText(this: { fillStyle: string }, text: string, x: number, y: number) {
      texts.push({ text, x: matrix.x + x, y: matrix.y + y });
      styles.push(`text ${this.fillStyle}`);
    },
  } as unknown as CanvasRenderingContext2D;
  // 10 CSS px per unit, drawing origin at (0, 400) on screen.
  const frame: PaintFrame = {
    ctx, scale: 10, offX: 0, offY: 400, dpr: 1, width: 800, height: 400, selected: new Set(),
    ltScale: 1, joinMiter: false, showLw: false, layerLwMm: new Map(), lwDefaultMm: 0.25,
  };
  return { frame, segments, fills, texts, styles };
}

const css = (x: number, y: number) => ({ x: 10 * x, y: 400 - 10 * y });

describe('dimension pictures', () => {
  it('paints the listed lines, arrowheads and text at their drawing places', () => {
    const rec = recordingFrame();
    const dim: DisplayEntity = {
      id: 'd', type: 'Dimension', layer: '0', color: '#FFFFFF', visible: true,
      geometry: { dimType: 'Linear', p1: { x: 0, y: 0 }, p2: { x: 10, y: 0 } },
      picLines: [0, 0.6, 0, 5.2, 0, 5, 10, 5],
      picArcs: [],
      picFills: [0, 5, 2.5, 5.4, 2.5, 4.6],
      picTexts: [{ text: '10', x: 5, y: 6, height: 2.5, rotation: 0, alignmentH: 4, alignmentV: 2 }],
    };
    drawEntities(rec.frame, [dim]);
    expect(rec.segments).toEqual([[css(0, 0.6), css(0, 5.2)], [css(0, 5), css(10, 5)]]);
    expect(rec.fills).toEqual([[css(0, 5), css(2.5, 5.4), css(2.5, 4.6)]]);
    expect(rec.texts).toHaveLength(1);
    // Centred on its point: half its measured width left of it.
    expect(rec.texts[0]!.text).toBe('10');
    expect(rec.texts[0]!.x).toBeCloseTo(css(5, 6).x - 6, 9);
  });

  it.each([
    [false, ['stroke #FFFF00', 'stroke #00FF00', 'fill #FF0000', 'text #FFFFFF']],
    [true, ['stroke #00e5ff', 'fill #00e5ff', 'text #00e5ff']],
  ])('paints each part in its own colour, else the item\'s (selected %s)', (selected, styles) => {
    const rec = recordingFrame();
    if (selected) rec.frame.selected = new Set(['d']);
    drawEntities(rec.frame, [{
      id: 'd', type: 'Dimension', layer: '0', color: '#FFFF00', visible: true,
      picLines: [0, 0.6, 0, 5.2, 0, 5, 10, 5], picLineColors: ['#00ff00', null],
      picArcs: [], picFills: [0, 5, 2.5, 5.4, 2.5, 4.6], picFillColors: ['#FF0000'],
      picTexts: [{ text: '10', x: 5, y: 6, height: 2.5, color: '#000000' }],
    }]);
    expect(rec.styles).toEqual(styles);
    // The extension line went out with its own stroke, the dimension line with the item's.
    expect(rec.segments).toEqual(selected
      ? [[css(0, 0.6), css(0, 5.2)], [css(0, 5), css(10, 5)]]
      : [[css(0, 5), css(10, 5)], [css(0, 0.6), css(0, 5.2)]]);
  });

  it('paints nothing for a dimension without a picture', () => {
    const rec = recordingFrame();
    drawEntities(rec.frame, [{ id: 'd', type: 'Dimension', layer: '0', color: null, visible: true }]);
    expect([rec.segments, rec.fills, rec.texts]).toEqual([[], [], []]);
  });
});

describe('multileaders', () => {
  it('draws each leader with an arrowhead at its tip, never shorter than 4 pixels', () => {
    const leaders = [{ arrow: { x: 0, y: 0 }, vertices: [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 15, y: 0 }] }];
    for (const [perUnit, length] of [[10, 2.5], [1, 4]] as const) {
      const { segments, triangles } = mleaderGeometry({ arrowSize: 2.5, leaders }, perUnit);
      expect(segments).toHaveLength(2);
      expect(triangles).toHaveLength(1);
      const [tip, b, c] = triangles[0]!;
      expect(tip).toEqual({ x: 0, y: 0 });
      // The arrowhead opens towards the second vertex.
      expect(b.x).toBeCloseTo(length * Math.cos(0.26), 9);
      expect(c.y).toBeCloseTo(-b.y, 9);
    }
  });

  it('paints the text of the content at its point', () => {
    const rec = recordingFrame();
    drawEntities(rec.frame, [{
      id: 'm', type: 'MLeader', layer: '0', color: '#FFFFFF', visible: true,
      geometry: {
        arrowSize: 2.5, text: 'NOTE', textX: 16, textY: 0, textHeight: 2.5,
        leaders: [{ arrow: { x: 0, y: 0 }, vertices: [{ x: 0, y: 0 }, { x: 15, y: 0 }] }],
      },
    }]);
    expect(rec.segments).toEqual([[css(0, 0), css(15, 0)]]);
    expect(rec.fills).toHaveLength(1);
    expect(rec.texts).toEqual([{ text: 'NOTE', ...css(16, 0) }]);
  });
});
