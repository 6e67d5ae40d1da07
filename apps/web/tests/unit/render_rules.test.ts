import { describe, expect, it } from 'vitest';
import { aciColors, lineWidthCss, linetypeDash, normalizeColor } from '../../src/render/colors';
import { polylinePoints } from '../../src/render/paint';
import { entityCacheKey, gridStepWorld } from '../../src/render/renderer';
import { selectionTintable } from '../../src/render/selection_highlight';
import { bulgeArcPoints, catmullRomPoints, ellipseArcPoints } from '../../src/render/tessellate';
import { plainTextLines } from '../../src/render/text';
import type { DisplayEntity } from '../../src/bridge/display_list';

const item = (extra: Partial<DisplayEntity> = {}): DisplayEntity =>
  ({ id: 'a', type: 'Line', layer: 'Walls', color: '#FFFFFF', visible: true, ...extra });
const lw = { showLw: true, layerLwMm: new Map<string, number>(), lwDefaultMm: 0.25 };

describe('colours, dashes and widths', () => {
  it.each([
    ['0', '#FFFFFF'], ['7', '#FFFFFF'], ['#000000', '#FFFFFF'], ['8', '#414141'], ['300', '#FFFFFF'],
    [null, '#FFFFFF'], ['#00ff7f', '#00FF7F'], ['1', '#FF0000'], ['250', '#333333'],
  ])('colour %j draws %s', (color, shown) => {
    expect(normalizeColor(color)).toBe(shown);
  });

  it('holds the palette with 0 and 7 in lower case', () => {
    expect(aciColors.size).toBe(256);
    expect(aciColors.get('0')).toBe('#ffffff');
    expect(aciColors.get('10')).toBe('#FF0000');
    expect(aciColors.get('30')).toBe('#FF7F00');
  });

  it.each([
    ['dashed', 1, [8, 4]],
    ['dashed', 0.001, [0.08, 0.04]],
    ['dotted', 2, [3, 6]],
    ['DASHED', 1, []],
    ['continuous', 1, []],
    ['dashed', Number.NaN, [8, 4]],
  ])('linetype %s at scale %s', (linetype, scale, dashes) => {
    expect(linetypeDash(linetype, 1, scale)).toEqual(dashes);
  });

  it('turns lineweights into CSS widths', () => {
    expect(lineWidthCss(item({ lineweight: 0.05 }), false, lw)).toBe(0.5);
    expect(lineWidthCss(item({ lineweight: 0.05 }), true, lw)).toBe(2);
    expect(lineWidthCss(item({ lineweight: null }), false, lw)).toBeCloseTo(0.945);
    expect(lineWidthCss(item(), false, { ...lw, layerLwMm: new Map([['walls', 0.5]]) })).toBeCloseTo(1.89);
    expect(lineWidthCss(item({ lineweight: 2 }), false, { ...lw, showLw: false })).toBe(1);
  });
});

describe('grid and cache key', () => {
  it.each([[3, 5], [0.001, 10000], [100, 1]])('at %s CSS pixels per unit the step is %s', (p, step) => {
    expect(gridStepWorld(p)).toBe(step);
  });

  it('changes the key with a one-pixel pan but not with nothing', () => {
    const a = entityCacheKey(3, 1, 10, 20, 800, 600, ['x'], 1);
    expect(entityCacheKey(3, 1, 10, 20, 800, 600, ['x'], 1)).toBe(a);
    expect(entityCacheKey(3, 1, 11, 20, 800, 600, ['x'], 1)).not.toBe(a);
    expect(entityCacheKey(3, 1, 10, 20, 800, 600, [], 1)).not.toBe(a);
    // Switching the grid is no drawing change, yet the cached layer must be drawn again.
    expect(entityCacheKey(3, 1, 10, 20, 800, 600, ['x'], 1, false)).not.toBe(a);
  });
});

describe('curve pieces', () => {
  it('puts a bulge-1 half circle through (0, -1) and a bulge-2 arc down to (0, -2)', () => {
    const half = bulgeArcPoints({ x: -1, y: 0 }, { x: 1, y: 0 }, 1);
    expect(half).toHaveLength(11);
    expect(half[5]!.x).toBeCloseTo(0);
    expect(half[5]!.y).toBeCloseTo(-1);
    const big = bulgeArcPoints({ x: -1, y: 0 }, { x: 1, y: 0 }, 2, 360);
    expect(Math.min(...big.map((p) => p.y))).toBeCloseTo(-2, 3);
    const up = bulgeArcPoints({ x: -1, y: 0 }, { x: 1, y: 0 }, -2, 360);
    expect(Math.max(...up.map((p) => p.y))).toBeCloseTo(2, 3);
  });

  it('closes a two-vertex ring with the bulge of its closing segment', () => {
    const pts = polylinePoints([{ x: -1, y: 0, bulge: 1 }, { x: 1, y: 0, bulge: 1 }], true);
    expect(Math.min(...pts.map((p) => p.y))).toBeCloseTo(-1, 6);
    expect(Math.max(...pts.map((p) => p.y))).toBeCloseTo(1, 6);
    expect(pts.at(-1)).toEqual({ x: -1, y: 0 });
    for (const p of pts) expect(Math.hypot(p.x, p.y)).toBeCloseTo(1, 6);
    expect(polylinePoints([{ x: 0, y: 0 }, { x: 1, y: 0 }], false)).toEqual([{ x: 0, y: 0 }, { x: 1, y: 0 }]);
  });

  it.each([
    // radius 100 at 2 CSS px per unit: a circle gets 100 pieces, the half circle 50.
    [100, 2, 51],
    // zoomed in tenfold the circle gets 1000, the half circle 500.
    [100, 20, 501],
    // far out, never fewer than 8.
    [100, 0.01, 9],
  ])('draws a half-circle bulge of radius %d at %d CSS px per unit in %d points', (r, scale, points) => {
    const pts = polylinePoints([{ x: -r, y: 0, bulge: 1 }, { x: r, y: 0 }], false, scale);
    expect(pts).toHaveLength(points);
    for (const p of pts) expect(Math.hypot(p.x, p.y)).toBeCloseTo(r, 6);
  });

  it('samples ellipses by span', () => {
    expect(ellipseArcPoints(0, 0, 2, 0, 0.5, 1, 1)).toHaveLength(73);
    expect(ellipseArcPoints(0, 0, 2, 0, 0.5, 0, Math.PI / 2)).toHaveLength(19);
    expect(ellipseArcPoints(0, 0, 2, 0, 0.5, 0, 0.01)).toHaveLength(9);
    const quarter = ellipseArcPoints(0, 0, 2, 0, 0.5, 0, Math.PI / 2);
    expect(quarter.at(-1)!.x).toBeCloseTo(0);
    expect(quarter.at(-1)!.y).toBeCloseTo(1);
  });

  it('draws 33 points through three spline control points', () => {
    expect(catmullRomPoints([{ x: 0, y: 0 }, { x: 1, y: 1 }, { x: 2, y: 0 }])).toHaveLength(33);
    expect(catmullRomPoints([{ x: 0, y: 0 }, { x: 1, y: 1 }])).toHaveLength(2);
  });
});

describe('plain text', () => {
  it.each([
    ['%%c20', ['⌀20']],
    ['45%%d', ['45°']],
    ['a\\Pb', ['a', 'b']],
    ['{\\fArial|b0;Hi} there', ['Hi there']],
    ['100%%%', ['100%']],
  ])('%j reads as %j', (raw, lines) => {
    expect(plainTextLines(raw)).toEqual(lines);
  });
});

describe('a whole selection shown as the unselected frame recoloured', () => {
  const N = 1200;
  const uuid = (i: number) => `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`;
  const item = (fields: Record<string, unknown>) => ({ layer: '0', color: '7', visible: true, ...fields }) as DisplayEntity;
  const lines = (n: number): DisplayEntity[] =>
    Array.from({ length: n }, (_v, i) => item({ id: uuid(i), type: 'Line', x1: i, y1: 0, x2: i + 1, y2: 1 }));
  const ids = (list: DisplayEntity[]) => list.map((e) => String(e.id));
  const tintable = (list: DisplayEntity[], selected: string[]) => {
    let hashed = false;
    const answer = selectionTintable(list, selected, () => {
      hashed = true;
      return new Set(selected);
    });
    return { answer, hashed };
  };

  it.each<[string, (l: DisplayEntity[]) => [DisplayEntity[], string[]], boolean]>([
    ['every item, in drawing order', (l) => [l, ids(l)], true],
    ['every item, in another order', (l) => [l, ids(l).reverse()], true],
    ['all but one item', (l) => [l, ids(l).slice(1)], false],
    ['all but one hidden item', (l) => [[...l, item({ id: uuid(N), type: 'Line', visible: false })], ids(l)], true],
    ['a block member through its reference', (l) => [[...l, item({ id: `${uuid(N)}:0`, type: 'Line' })], [...ids(l), uuid(N)]], true],
    ['every item of a small drawing, whose selection is drawn wider', (l) => [l.slice(0, 1000), ids(l).slice(0, 1000)], false],
    ['every item, a wipeout among them', (l) => [[...l, item({ id: uuid(N), type: 'Wipeout' })], [...ids(l), uuid(N)]], false],
    ['every item, a gradient hatch among them', (l) => [[...l, item({ id: uuid(N), type: 'Hatch', gradient: { name: 'LINEAR' } })], [...ids(l), uuid(N)]], false],
    ['every item, a flat hatch among them', (l) => [[...l, item({ id: uuid(N), type: 'Hatch' })], [...ids(l), uuid(N)]], true],
    ['nothing shown', () => [[], ids(lines(N))], false],
  ])('%s: %s', (_name, make, expected) => {
    const [list, selected] = make(lines(N));
    expect(tintable(list, selected).answer).toBe(expected);
  });

  it('walks a selection in drawing order without hashing an id', () => {
    const list = lines(N);
    expect(tintable(list, ids(list))).toEqual({ answer: true, hashed: false });
  });
});
