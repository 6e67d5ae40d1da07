import { describe, expect, it } from 'vitest';
import { isIdAt, PackedIds, sameIds } from '../../src/bridge/packed_ids';

describe('packed ids', () => {
  // Kernel ids all have one width, read in place; lists of mixed widths (and a page's own
  // lists) are split, and both must answer alike.
  it.each([
    ['', []],
    ['a', ['a']],
    ['ab,cd,ef', ['ab', 'cd', 'ef']],
    ['a,bc,d', ['a', 'bc', 'd']],
    ['ab,c,de', ['ab', 'c', 'de']],
    ['ab,cd,e', ['ab', 'cd', 'e']],
    ['abc,de,f,ghi', ['abc', 'de', 'f', 'ghi']],
  ])('reads %j as %j', (text, ids) => {
    for (const list of [PackedIds.fromText(text), PackedIds.of(ids)]) {
      expect(list.length).toBe(ids.length);
      expect(list.first(2)).toEqual(ids.slice(0, 2));
      ids.forEach((id, i) => {
        expect(list.isAt(i, id)).toBe(true);
        expect(list.isAt(i, `${id}x`)).toBe(false);
        expect(list.isAt(i, id.slice(1))).toBe(false);
      });
      expect(list.isAt(ids.length, ids[0] ?? '')).toBe(false);
      expect(list.joined()).toBe(text);
      expect([...list.ids()]).toEqual(ids);
    }
  });

  it('compares packed lists with lists without splitting them, order and all', () => {
    const packed = () => PackedIds.fromText('aa,bb,cc');
    expect(sameIds(packed(), packed())).toBe(true);
    expect(sameIds(packed(), ['aa', 'bb', 'cc'])).toBe(true);
    expect(sameIds(['aa', 'bb', 'cc'], packed())).toBe(true);
    expect(sameIds(packed(), PackedIds.of(['aa', 'bb', 'cc']))).toBe(true);
    expect(sameIds(packed(), ['aa', 'cc', 'bb'])).toBe(false);
    expect(sameIds(packed(), ['aa', 'bb'])).toBe(false);
    expect(sameIds(packed(), PackedIds.fromText('aa,bb,cd'))).toBe(false);
    expect(isIdAt(['x', 'y'], 1, 'y')).toBe(true);
    expect(isIdAt(packed(), 1, 'bb')).toBe(true);
  });
});
