import { describe, expect, it } from 'vitest';
import {
  decodeBinaryDisplayList, packedVertices, parseStringArray, placeContentMember, referenceIdOf, type DisplayEntity, type InstanceTransform,
} from '../../src/bridge/display_list';
import { applyDisplayDelta } from '../../src/bridge/display_patch';
import { isSelected } from '../../src/render/paint';
import { cdb1 } from '../support/fake_kernel';

const line = { m: { id: 'a', type: 'Line', layer: '0', color: '#FFFFFF' }, k: 1, o: 0, n: 4, u: false };

describe('binary display list', () => {
  it('decodes each kind of record from its floats and metadata', () => {
    const records = [
      line,
      { m: { id: 'p', type: 'Polyline' }, k: 4, o: 4, n: 8, u: false },
      { m: { id: 's', type: 'Spline' }, k: 6, o: 12, n: 7, u: false },
      { m: { type: 'Text' }, g: { text: 'Hi' }, k: 10, o: 19, n: 14, u: true },
      { m: { id: 'h', type: 'Hatch' }, g: { pattern: 'SOLID' }, k: 0, o: 34, n: 0, u: false },
    ];
    const floats = [
      0, 0, 10, 5, // line
      1, 2, 0, 0, 0.5, 4, 4, 0, // closed polyline of 2 vertices
      3, 1, 7, 8, 1, 9, 10, // spline: degree 3, one control point, one fit point
      42, 1, 2, 2.5, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, // text with id float 42
    ];
    const list = decodeBinaryDisplayList(cdb1(records, floats))!;
    expect(list.map((e) => e.id)).toEqual(['a', 'p', 's', '42', 'h']);
    expect(list[0]).toMatchObject({ type: 'Line', x1: 0, y1: 0, x2: 10, y2: 5, visible: true, geometry: {} });
    expect(list[1]).toMatchObject({ closed: true, vertices: [{ x: 0, y: 0, bulge: 0.5 }, { x: 4, y: 4, bulge: 0 }] });
    expect(list[2]).toMatchObject({ degree: 3, controlPoints: [{ x: 7, y: 8 }], fitPoints: [{ x: 9, y: 10 }] });
    expect(list[3]).toMatchObject({ type: 'Text', text: 'Hi', x: 1, y: 2, height: 2.5, widthFactor: 1 });
    expect(list[4]).toMatchObject({ type: 'Hatch', pattern: 'SOLID' });
  });

  it('keeps a long polyline packed, its vertex objects made only when asked for', () => {
    const n = 5000;
    const floats = [0, n];
    for (let i = 0; i < n; i++) floats.push(i, -i, i % 9 === 0 ? 0.5 : 0);
    const [item] = decodeBinaryDisplayList(cdb1([{ m: { id: 'p', type: 'Polyline' }, k: 4, o: 0, n: 2 + 3 * n, u: false }], floats))!;
    const packed = packedVertices(item!);
    expect(packed && [...packed]).toEqual(floats.slice(2));
    // Not a key of the item: copies and comparisons see the vertices only.
    expect(Object.keys(item!)).not.toContain('packedVertices');
    const vertices = item!.vertices as { x: number; y: number; bulge: number }[];
    expect(vertices.length).toBe(n);
    expect(vertices[4999]).toEqual({ x: 4999, y: -4999, bulge: 0 });
    expect(vertices[9]).toEqual({ x: 9, y: -9, bulge: 0.5 });
    expect(item!.vertices).toBe(vertices);
    expect(packedVertices(item!)).toBe(packed);
    // Vertices given anew replace the packed ones.
    item!.vertices = [{ x: 1, y: 2, bulge: 0 }];
    expect(packedVertices(item!)).toBeNull();
  });

  it('reads an empty drawing as an empty list, from any byte container', () => {
    const bytes = cdb1([], []);
    expect(decodeBinaryDisplayList(bytes)).toEqual([]);
    expect(decodeBinaryDisplayList(bytes.buffer as ArrayBuffer)).toEqual([]);
    expect(decodeBinaryDisplayList([...bytes])).toEqual([]);
    expect(decodeBinaryDisplayList({ size: () => bytes.length, get: (i: number) => bytes[i] } as never)).toEqual([]);
  });

  it.each([
    ['a 15-byte buffer', () => new Uint8Array(15)],
    ['a wrong magic', () => cdb1([line], [0, 0, 1, 1], (v) => v.setUint32(0, 0x31424444, true))],
    ['a float block running past the end', () => cdb1([line], [0, 0, 1, 1], (v) => v.setUint32(8, 4096, true))],
    ['a JSON block running past the end', () => cdb1([line], [0, 0, 1, 1], (v) => v.setUint32(12, 4096, true))],
    ['a record count that differs from the array', () => cdb1([line], [0, 0, 1, 1], () => {}, 2)],
    ['an id float that is not whole', () => cdb1([{ ...line, u: true }], [1.5, 0, 0, 1, 1])],
    ['floats read past the block', () => cdb1([line], [0, 0])],
    ['polyline vertices read past the block', () => cdb1([{ m: { id: 'p', type: 'Polyline' }, k: 4, o: 0, n: 5, u: false }], [0, 2, 1, 1, 0])],
    ['a JSON block that is not an array', () => cdb1({} as unknown as unknown[], [], () => {}, 0)],
    ['no bytes at all', () => null],
  ])('rejects %s', (_name, make) => {
    expect(decodeBinaryDisplayList(make())).toBeNull();
  });
});

describe('string block', () => {
  // Each array as the kernel's writer or any JSON writer may give it: the quick reading must
  // agree with JSON.parse on every one.
  const arrays: string[][] = [
    [],
    [''],
    ['0', 'Standard', '文字 ünïcode'],
    ['say "hi"', 'ends with \\', '\\', '\\"', 'a\\\\b'],
    ['line\nbreak\ttab', '\u0001', '𝄞 outside the first plane', '\\P paragraph'],
    ['x'.repeat(100_000) + '"' + 'y'.repeat(10), 'short'],
  ];
  it.each(arrays.map((a) => [JSON.stringify(a).slice(0, 40), a]))('reads %s as JSON.parse does', (_, a) => {
    expect(parseStringArray(JSON.stringify(a))).toEqual(a);
    expect(parseStringArray(JSON.stringify(a, null, 1))).toEqual(a);
  });
  it('answers null for what is no array of strings', () => {
    for (const bad of ['', '[', '["a"', '["a",]', '["a"]x', '[1]', '{"a":1}', '["a\\"]', '["a" "b"]']) {
      expect(parseStringArray(bad), bad).toBeNull();
    }
  });
});

describe('block content placed by an instance', () => {
  // A quarter turn with scale 2, then a move by (10, 20): (x, y) goes to (10 - 2y, 20 + 2x).
  const t: InstanceTransform = [0, 2, -2, 0, 10, 20];
  const base = { id: 'm', layer: '0', color: '#FFFFFF', visible: true };
  it.each<[string, number, Record<string, unknown>, Record<string, unknown>]>([
    ['a line', 1, { type: 'Line', x1: 1, y1: 0, x2: 1, y2: 3 }, { x1: 10, y1: 22, x2: 4, y2: 22 }],
    ['a circle', 2, { type: 'Circle', cx: 1, cy: 1, r: 1.5 }, { cx: 8, cy: 22, r: 3 }],
    ['an arc', 3, { type: 'Arc', cx: 0, cy: 0, r: 1, startAngle: 0, endAngle: 1 },
      { cx: 10, cy: 20, r: 2, startAngle: Math.PI / 2, endAngle: 1 + Math.PI / 2 }],
    ['a polyline', 4, { type: 'Polyline', closed: false, vertices: [{ x: 1, y: 0, bulge: 0.5 }, { x: 0, y: 1, bulge: 0 }] },
      { vertices: [{ x: 10, y: 22, bulge: 0.5 }, { x: 8, y: 20, bulge: 0 }] }],
    ['an ellipse', 5, { type: 'Ellipse', cx: 0, cy: 1, mx: 3, my: 0, ratio: 0.5, startParam: 0, endParam: 1 },
      { cx: 8, cy: 20, mx: 0, my: 6, ratio: 0.5, startParam: 0, endParam: 1 }],
    ['a spline', 6, { type: 'Spline', degree: 3, controlPoints: [{ x: 1, y: 1 }], fitPoints: [{ x: 0, y: 2 }] },
      { controlPoints: [{ x: 8, y: 22 }], fitPoints: [{ x: 6, y: 20 }] }],
    ['a point', 7, { type: 'Point', x: 2, y: 0 }, { x: 10, y: 24 }],
    ['a ray keeps its direction length', 9, { type: 'Ray', ox: 0, oy: 0, dx: 1, dy: 0 }, { ox: 10, oy: 20, dx: 0, dy: 1 }],
    ['a text', 10, { type: 'Text', x: 1, y: 0, height: 2, rotation: 0, widthFactor: 0.8, referenceWidth: 5,
      columnWidth: 1, columnGutter: 0.5, columnHeight: 3, columnHeights: [1, null] },
    { x: 10, y: 22, height: 4, rotation: Math.PI / 2, widthFactor: 0.8, referenceWidth: 10, columnWidth: 2,
      columnGutter: 1, columnHeight: 6, columnHeights: [2, null] }],
  ])('%s', (_name, kind, item, want) => {
    const member = { kind, item: { ...base, ...item } as DisplayEntity };
    const placed = placeContentMember(member, t, 'ref:m', 'ref');
    expect(placed).toMatchObject({ id: 'ref:m', insert_id: 'ref', type: item.type, layer: '0' });
    for (const [key, value] of Object.entries(want)) {
      if (typeof value === 'number') expect(placed[key], key).toBeCloseTo(value, 12);
      else expect(placed[key], key).toEqual(value);
    }
    // The content itself is shared by every instance and stays as it was.
    expect(member.item).toEqual({ ...base, ...item });
  });
});

describe('items of block references', () => {
  const ref = '0123abcd-0000-4000-8000-00000000000a';
  const member = '0123abcd-0000-4000-8000-00000000000b';
  it.each<[string, string, string | null]>([
    ['an entity of its own', ref, null],
    ['a member', `${ref}:${member}`, ref],
    ['a member of an array cell', `${ref}:${member}-1-2`, ref],
    ['a nested member under an array cell', `${ref}-0-1:${member}:${member}`, ref],
    ['an attribute', `attrib-${ref}-TAG`, ref],
    ['a viewport copy', `vp:${ref}:${member}`, null],
  ])('%s names the reference that shows it', (_name, id, want) => {
    expect(referenceIdOf(id)).toBe(want);
    if (want) expect(isSelected(new Set([ref]), id)).toBe(true);
  });
});

describe('display-list delta', () => {
  const item = (id: string, extra: Partial<DisplayEntity> = {}): DisplayEntity =>
    ({ id, type: 'Line', layer: '0', color: '#FFFFFF', visible: true, ...extra });

  it('drops removed ids and every item expanded from a removed insert', () => {
    const list = [item('a'), item('b', { insert_id: 'ins' }), item('c', { insert_id: 'ins' }), item('d')];
    expect(applyDisplayDelta(list, { removed: ['ins', 'd'] }).map((e) => e.id)).toEqual(['a']);
  });

  it('drops the items of references nested in a removed one', () => {
    const top = '0123abcd-0000-4000-8000-00000000000a';
    const nested = '0123abcd-0000-4000-8000-00000000000c';
    const list = [item(`${top}:${nested}:m`, { insert_id: nested }), item('kept', { insert_id: nested })];
    expect(applyDisplayDelta(list, { removed: [top] }).map((e) => e.id)).toEqual(['kept']);
  });

  it('replaces an upserted item in place and appends new ones in delta order', () => {
    const list = [item('a'), item('b'), item('c')];
    const merged = applyDisplayDelta(list, {
      removed: [], upserted: [item('z'), item('b', { x1: 5 }), item('y')],
    });
    expect(merged.map((e) => e.id)).toEqual(['a', 'b', 'c', 'z', 'y']);
    expect(merged[1]!.x1).toBe(5);
    expect(list[1]!.x1).toBeUndefined();
  });
});
