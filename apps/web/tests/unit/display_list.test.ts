import { describe, expect, it } from 'vitest';
import { applyDisplayDelta, decodeBinaryDisplayList, type DisplayEntity } from '../../src/bridge/display_list';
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
    ['a JSON block that is not an array', () => cdb1({} as unknown as unknown[], [], () => {}, 0)],
    ['no bytes at all', () => null],
  ])('rejects %s', (_name, make) => {
    expect(decodeBinaryDisplayList(make())).toBeNull();
  });
});

describe('display-list delta', () => {
  const item = (id: string, extra: Partial<DisplayEntity> = {}): DisplayEntity =>
    ({ id, type: 'Line', layer: '0', color: '#FFFFFF', visible: true, ...extra });

  it('drops removed ids and every item expanded from a removed insert', () => {
    const list = [item('a'), item('b', { insert_id: 'ins' }), item('c', { insert_id: 'ins' }), item('d')];
    expect(applyDisplayDelta(list, { removed: ['ins', 'd'] }).map((e) => e.id)).toEqual(['a']);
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
