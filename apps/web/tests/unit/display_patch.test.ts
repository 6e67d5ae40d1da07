// Deltas patched into the indexed display list give the list a full rebuild gives: a small model
// drawing lists its entities in draw order and names its changes the way the kernel does.
import { describe, expect, it } from 'vitest';
import type { DisplayEntity } from '../../src/bridge/display_list';
import { DisplayListIndex } from '../../src/bridge/display_patch';

const uuid = (n: number) => `00000000-0000-4000-8000-${n.toString(16).padStart(12, '0')}`;

/** A line, or a reference showing `members` items and one nested reference's item. */
interface Ent { id: string; handle: number; x: number; members?: number }

class Drawing {
  ents: Ent[] = [];
  private handles = 0;
  private changed = new Set<string>();

  add(x: number, members?: number): string {
    const e: Ent = { id: uuid(++this.handles), handle: this.handles, x, members };
    this.ents.push(e);
    this.changed.add(e.id);
    return e.id;
  }

  change(id: string, x: number, members?: number): void {
    const e = this.ents.find((v) => v.id === id)!;
    e.x = x;
    if (members !== undefined) e.members = members;
    this.changed.add(id);
  }

  private before = new Map<string, string>();

  /** Puts an erased entity back at its place, as undoing the erase does, naming what it goes before. */
  restore(e: Ent, at: number): void {
    this.ents.splice(at, 0, e);
    this.changed.add(e.id);
    const next = this.ents[at + 1];
    if (next) this.before.set(e.id, this.itemsOf(next)[0]!.id as string);
  }

  erase(...ids: string[]): void {
    const gone = new Set(ids);
    this.ents = this.ents.filter((v) => !gone.has(v.id));
    for (const id of ids) this.changed.add(id);
  }

  itemsOf(e: Ent): DisplayEntity[] {
    const item = (id: string, x: number, insert?: string): DisplayEntity =>
      ({ id, type: 'Line', layer: '0', color: '#FFFFFF', visible: true, x1: x, ...(insert ? { insert_id: insert } : {}) });
    if (e.members === undefined) return [item(e.id, e.x)];
    const nested = uuid(0xfff000 + e.handle);
    const out = Array.from({ length: e.members }, (_, k) => item(`${e.id}:m${k}`, e.x + k, e.id));
    out.push(item(`${e.id}:${nested}:n`, e.x, nested));
    return out;
  }

  full(): DisplayEntity[] {
    return this.ents.flatMap((e) => this.itemsOf(e));
  }

  /** Changed ids in the order their records were made; a reference is removed and listed again. */
  delta(): { removed: string[]; upserted: DisplayEntity[]; before?: Record<string, string> } {
    const handleOf = (id: string) => parseInt(id.slice(24), 16);
    const ids = [...this.changed].sort((a, b) => handleOf(a) - handleOf(b));
    this.changed.clear();
    const byId = new Map(this.ents.map((e) => [e.id, e]));
    const removed: string[] = [], upserted: DisplayEntity[] = [];
    for (const id of ids) {
      const e = byId.get(id);
      if (!e || e.members !== undefined) removed.push(id);
      if (e) upserted.push(...this.itemsOf(e));
    }
    const before = this.before.size ? Object.fromEntries(this.before) : undefined;
    this.before.clear();
    return { removed, upserted, ...(before ? { before } : {}) };
  }

  settle(): void {
    this.changed.clear();
  }
}

/** Twelve lines, a reference of three items at the fourth place and one of two at the ninth. */
function drawing(): Drawing {
  const d = new Drawing();
  for (let i = 0; i < 12; i++) d.add(i, i === 3 ? 3 : i === 8 ? 2 : undefined);
  d.settle();
  return d;
}

const id = (n: number) => uuid(n);

describe('display list patched by deltas', () => {
  it.each<[string, ((d: Drawing) => void)[]]>([
    ['one line moved', [(d) => d.change(id(6), 60)]],
    ['lines erased at the start, middle and end', [(d) => { d.erase(id(1), id(7), id(12)); }]],
    ['lines added', [(d) => { d.add(100); d.add(101); }]],
    ['a reference changed keeps its place', [(d) => d.change(id(4), 40)]],
    ['a reference given more and then fewer items keeps its place', [(d) => d.change(id(4), 40, 5), (d) => d.change(id(4), 41, 1)]],
    ['a reference erased with its nested reference', [(d) => d.erase(id(9))]],
    ['changes named in another order than drawn', [(d) => { d.change(id(10), 1); d.change(id(2), 2); d.change(id(4), 3); }]],
    ['an erase and an add in one delta', [(d) => { d.erase(id(5)); d.add(200, 2); }]],
    ['a line erased, another added, then the new one changed', [(d) => d.erase(id(2)), (d) => d.add(300), (d) => d.change(id(13), 301)]],
    ['an added reference changed twice', [(d) => d.add(400, 2), (d) => d.change(id(13), 401, 4), (d) => d.change(id(13), 402)]],
    ...([
      ['an erased line put back in its place', [6]],
      ['the first line put back first', [1]],
      ['an erased reference put back with its items in their place', [4]],
      ['two neighbouring lines put back in one delta', [6, 7]],
      ['the last line put back last', [12]],
    ] as [string, number[]][]).map(([name, handles]): [string, ((d: Drawing) => void)[]] => {
      let kept: { e: Ent; at: number }[] = [];
      return [name, [
        (d) => {
          kept = handles.map((h) => ({ e: { ...d.ents.find((v) => v.handle === h)! }, at: d.ents.findIndex((v) => v.handle === h) }));
          d.erase(...handles.map(id));
        },
        (d) => { for (const { e, at } of kept) d.restore(e, at); },
      ]];
    }),
  ])('%s', (_name, steps) => {
    const d = drawing();
    const index = new DisplayListIndex(d.full());
    for (const step of steps) {
      step(d);
      index.apply(d.delta());
      expect(index.list()).toEqual(d.full());
      expect([...index]).toEqual(d.full());
      expect(index.length).toBe(d.full().length);
    }
  });

  it('gives the rebuilt list after removals many enough to close the gaps, and edits after', () => {
    const d = new Drawing();
    for (let i = 0; i < 3000; i++) d.add(i, i % 100 === 0 ? 2 : undefined);
    d.settle();
    const index = new DisplayListIndex(d.full());
    d.erase(...Array.from({ length: 2400 }, (_, n) => id(n + 1)));
    index.apply(d.delta());
    expect(index.list()).toEqual(d.full());
    d.change(id(2501), -1, 3);
    d.change(id(2999), -2);
    d.add(5);
    index.apply(d.delta());
    expect(index.list()).toEqual(d.full());
  });

  it('leaves the list it was made from and the arrays it gave before as they were', () => {
    const d = drawing();
    const first = d.full();
    const index = new DisplayListIndex(first);
    const before = index.list().slice();
    const given = index.list();
    d.change(id(1), 10);
    d.erase(id(4));
    index.apply(d.delta());
    expect(first).toEqual(drawing().full());
    expect(given).toEqual(before);
  });
});
