// The page's decoder against the real WebAssembly kernel: both binary display lists of drawings
// with every kind of item decode into the kernel's own JSON list, item for item, and deltas patch
// a cached list into the list the kernel gives afresh.
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import {
  decodeBinaryDisplayList, decodeDisplayItems, placementOf, toBytes, type DisplayEntity,
} from '../../src/bridge/display_list';
import { applyDisplayDelta, DisplayListIndex } from '../../src/bridge/display_patch';
import type { CadEngineHandle, KernelBytes, KernelModule } from '../../src/bridge/kernel_types';
import { FIXTURES } from '../support/fixtures';
import { loadNodeKernel } from '../support/node_kernel';

type Engine = Required<CadEngineHandle> & { load_dxf(text: string): string; free(): void; display_list_binary(): KernelBytes };

let kernel: KernelModule;
beforeAll(async () => {
  kernel = await loadNodeKernel();
});

const p = (code: number, value: string | number) => `${String(code).padStart(3)}\n${value}\n`;

/**
 * Kinds the fixtures lack: long polylines, a polygon mesh, an attribute definition, a clipped block reference
 * with an attribute, an array reference, a text with a mirrored width, a dashed, scaled line and
 * a table.
 */
function extraKindsDxf(): string {
  const mesh = p(0, 'POLYLINE') + p(8, '0') + p(66, 1) + p(70, 16) + p(71, 2) + p(72, 2) +
    [[0, 0], [0, 1], [1, 0], [1, 1]].map(([x, y]) => p(0, 'VERTEX') + p(8, '0') + p(10, x!) + p(20, y!) + p(70, 64)).join('') +
    p(0, 'SEQEND') + p(8, '0');
  // Polylines long enough to be carried packed: one with bulges, one drawn wide.
  const longPolyline = (n: number, extra: string) => p(0, 'LWPOLYLINE') + p(8, '0') + p(90, n) + p(70, 0) + extra +
    Array.from({ length: n }, (_, i) => p(10, i * 0.5) + p(20, Math.sin(i / 40) * 30) + (i % 7 === 3 ? p(42, 0.25) : '')).join('');
  const entities = [
    mesh,
    longPolyline(1500, ''),
    longPolyline(1100, p(43, 0.8)),
    p(0, 'ATTDEF') + p(8, '0') + p(10, 2) + p(20, 3) + p(40, 1) + p(1, 'dflt') + p(3, 'Prompt') + p(2, 'TAG1'),
    p(0, 'LINE') + p(8, '0') + p(6, 'DASHED') + p(48, 2.5) + p(10, 0) + p(20, 0) + p(11, 4) + p(21, 4),
    p(0, 'TEXT') + p(8, '0') + p(10, 1) + p(20, 1) + p(40, 2) + p(41, -1) + p(1, 'mirrored'),
    p(0, 'INSERT') + p(8, '0') + p(66, 1) + p(2, 'B') + p(10, 50) + p(20, 50) +
      p(0, 'ATTRIB') + p(8, '0') + p(10, 51) + p(20, 52) + p(40, 1) + p(1, 'value') + p(2, 'NAME') + p(70, 0) +
      p(0, 'SEQEND') + p(8, '0'),
    p(0, 'INSERT') + p(8, '0') + p(2, 'B') + p(10, 80) + p(20, 50) + p(70, 2) + p(71, 3) + p(44, 5) + p(45, 7),
    p(0, 'ACAD_TABLE') + p(8, '0') + p(10, 0) + p(20, 80) + p(91, 2) + p(92, 2) + p(141, 4) + p(142, 20) +
      ['Qty', '2', '螺栓', 'M8'].map((text) => p(176, 0) + p(1, text)).join(''),
  ];
  return [
    p(0, 'SECTION'), p(2, 'BLOCKS'),
    p(0, 'BLOCK') + p(8, '0') + p(2, 'B') + p(70, 2) + p(10, 0) + p(20, 0),
    p(0, 'LINE') + p(8, '0') + p(10, 0) + p(20, 0) + p(11, 1) + p(21, 1),
    p(0, 'ARC') + p(8, '0') + p(10, 0) + p(20, 0) + p(40, 1) + p(50, 0) + p(51, 90),
    p(0, 'TEXT') + p(8, '0') + p(10, 0) + p(20, -2) + p(40, 1) + p(1, 'in block'),
    p(0, 'ENDBLK'), p(0, 'ENDSEC'),
    p(0, 'SECTION'), p(2, 'ENTITIES'), ...entities, p(0, 'ENDSEC'), p(0, 'EOF'),
  ].join('');
}

/** The drawings to compare: every fixture drawing and the one above. */
function drawings(): [string, string][] {
  const dir = join(FIXTURES, 'dxf');
  const out: [string, string][] = [['extra kinds', extraKindsDxf()]];
  for (const f of readdirSync(dir).filter((n) => n.endsWith('.dxf')).sort()) {
    out.push([f, readFileSync(join(dir, f), 'utf8')]);
  }
  return out;
}

const TEXT_FLOATS = [
  'referenceWidth', 'columnType', 'columnCount', 'columnWidth', 'columnGutter', 'columnHeight', 'columnSkip',
];

/**
 * The pair to compare, with what a record of the binary list may leave out or add: the
 * "geometry" copy, a linetype scale of 1, a missing handle (the direct encoding writes none), the
 * text keys one encoding carries and the other does not, an attribute definition's prompt, and a
 * text's floats that the item lacks (attribute texts), which decode as 0, and "visible", which
 * decodes as true.
 */
function comparable(item: DisplayEntity, decoded: DisplayEntity): [Record<string, unknown>, Record<string, unknown>] {
  const want: Record<string, unknown> = { ...item };
  const got: Record<string, unknown> = { ...decoded };
  delete want.geometry;
  delete got.geometry;
  if (!('linetype_scale' in got) && want.linetype_scale === 1) delete want.linetype_scale;
  if (!('handle' in got) && want.handle === null) delete want.handle;
  if (item.type === 'Text') {
    for (const k of ['mirrorY', 'columnHeights', 'isAttrib', 'tag', 'prompt']) {
      if (!(k in got)) delete want[k];
    }
    for (const k of [...TEXT_FLOATS, 'visible']) {
      if (!(k in want) && (got[k] === 0 || (k === 'visible' && got[k] === true))) delete got[k];
    }
  }
  return [want, got];
}

/**
 * The decoded item with each number that lies within a few units in the last place of the
 * wanted one replaced by it: the page places a block content by the instance's transform, and
 * its sines and square roots may round the last bit otherwise than the kernel's.
 */
function nearly<T>(want: unknown, got: T): T {
  if (typeof want === 'number' && typeof got === 'number') {
    return (Math.abs(want - got) <= 1e-12 * Math.max(1, Math.abs(want)) ? want : got) as T;
  }
  if (Array.isArray(want) && Array.isArray(got)) return got.map((g, i) => nearly(want[i], g)) as T;
  if (want && got && typeof want === 'object' && typeof got === 'object') {
    const out: Record<string, unknown> = { ...(got as Record<string, unknown>) };
    for (const k of Object.keys(out)) out[k] = nearly((want as Record<string, unknown>)[k], out[k]);
    return out as T;
  }
  return got;
}

describe('binary display lists of the real kernel', () => {
  it('decode into the JSON list, item for item, for drawings with every kind', () => {
    const e = new kernel.CadEngine() as Engine;
    const seen = new Set<string>();
    for (const [name, text] of drawings()) {
      expect([name, JSON.parse(e.load_dxf(text)).status]).toEqual([name, 'ok']);
      const json = JSON.parse(e.display_list()) as DisplayEntity[];
      for (const method of ['display_list_binary', 'display_list_binary_fast'] as const) {
        const decoded = decodeBinaryDisplayList(e[method]());
        expect(decoded, `${name} ${method}`).not.toBeNull();
        expect(decoded!.length).toBe(json.length);
        const pairs = decoded!.map((item, i) => comparable(json[i]!, item));
        const got = pairs.map(([want, item]) => (want.insert_id ? nearly(want, item) : item));
        expect({ name, method, items: got }).toEqual({ name, method, items: pairs.map(([want]) => want) });
      }
      for (const item of json) seen.add(item.insert_id ? `${item.type} of an insert` : item.type);
      expect(new Set(json.map((i) => i.id)).size, `${name}: ids unique in the list`).toBe(json.length);
      // Paper-space entities (viewports among them) are listed only while their layout is shown.
      const layouts = JSON.parse(e.layout_list()).layouts as { id: number }[];
      for (const { id } of layouts.filter((l) => l.id !== 0)) {
        e.layout_set_current(BigInt(id));
        for (const item of JSON.parse(e.display_list()) as DisplayEntity[]) seen.add(item.type);
      }
      e.layout_set_current(0n);
    }
    for (const kind of [
      'Line', 'Circle', 'Arc', 'Polyline', 'Ellipse', 'Spline', 'Point', 'XLine', 'Ray', 'Text',
      'Hatch', 'Dimension', 'Mline', 'Region', 'Wipeout', 'Tolerance', 'Viewport', 'PolyFace',
      'PolyMesh', 'Solid', 'MLeader', 'TABLE', 'Line of an insert', 'Text of an insert',
    ]) {
      expect(seen, kind).toContain(kind);
    }
    e.free();
  }, 30_000);

  it('carries the linetype scale, attributes and array cells', () => {
    const e = new kernel.CadEngine() as Engine;
    e.load_dxf(extraKindsDxf());
    const list = decodeBinaryDisplayList(e.display_list_binary_fast())!;
    const dashed = list.find((i) => i.type === 'Line' && i.linetype === 'dashed')!;
    expect(dashed.linetype_scale).toBe(2.5);
    const attrib = list.find((i) => i.id.startsWith('attrib-'));
    expect(attrib).toMatchObject({ type: 'Text', text: 'value', isAttrib: true, tag: 'NAME' });
    // Three rows and two columns: each member six times, told apart by the cell suffix.
    const arcs = list.filter((i) => i.type === 'Arc');
    expect(arcs).toHaveLength(7);
    const cells = arcs.filter((i) => /-\d-\d$/.test(i.id));
    expect(cells.map((i) => i.id.slice(-4))).toEqual(['-0-0', '-0-1', '-1-0', '-1-1', '-2-0', '-2-1']);
    expect(new Set(cells.map((i) => i.insert_id)).size).toBe(1);
    e.free();
  });

  it('reads the compact list with the same items as the item-encoded list of the same drawing', () => {
    const e = new kernel.CadEngine() as Engine;
    e.load_dxf(extraKindsDxf());
    const bytes = toBytes(e.display_list_binary_fast())!;
    expect(new TextDecoder().decode(bytes.subarray(0, 4))).toBe('CDB2');
    const compact = decodeBinaryDisplayList(bytes)!;
    // A copy that does not start on an 8-byte boundary reads through the slow paths alike.
    const shifted = new Uint8Array(bytes.length + 1).subarray(1);
    shifted.set(bytes);
    expect(decodeBinaryDisplayList(shifted)).toEqual(compact);
    const items = decodeBinaryDisplayList(e.display_list_binary())!;
    const pairs = items.map((item, i) => comparable(item, compact[i]!));
    expect(pairs.map(([, got]) => got)).toEqual(pairs.map(([want]) => want));
    e.free();
  });

  it('decodes the blocks the kernel keeps as it decodes the joined list, and refuses blocks that do not add up', () => {
    const e = new kernel.CadEngine() as Engine;
    for (const [name, text] of drawings()) {
      e.load_dxf(text);
      const want = decodeBinaryDisplayList(e.display_list_binary_fast())!;
      const items = decodeDisplayItems(e.display_list_blocks())!;
      // The blocks were views of the kernel's list, which the next list replaces.
      e.load_dxf(extraKindsDxf());
      e.display_list_blocks();
      expect(items.list(), name).toEqual(want);
    }
    e.load_dxf(extraKindsDxf());
    const blocks = e.display_list_blocks();
    expect(blocks).toHaveLength(6);
    const cut = (i: number) => blocks.map((b, k) => (k === i ? b.subarray(0, b.length - 1) : b));
    for (let i = 0; i < 6; i++) if (blocks[i]!.length > 0) expect(decodeDisplayItems(cut(i)), `block ${i}`).toBeNull();
    expect(decodeDisplayItems([...blocks.slice(1), blocks[0]!])).toBeNull();
    e.free();
  }, 30_000);

  it('walks a compact list before its items are made, from its own copy of the kernel\'s bytes', () => {
    const e = new kernel.CadEngine() as Engine;
    for (const [name, text] of [['extra kinds', extraKindsDxf()], ...drawings()] as [string, string][]) {
      e.load_dxf(text);
      const want = decodeBinaryDisplayList(e.display_list_binary_fast())!;
      const items = decodeDisplayItems(e.display_list_binary_fast())!;
      // The bytes were a view of kernel memory, which the next list overwrites.
      e.load_dxf(drawings()[0]![1]);
      e.display_list_binary_fast();
      expect(items.length, name).toBe(want.length);
      const walked: Record<string, unknown>[] = [];
      const owned: DisplayEntity[] = [];
      const seen: [string, boolean][] = [];
      let views = 0;
      for (const item of items) {
        seen.push([item.id, placementOf(item) !== undefined]);
        const full = items.full(item);
        walked.push(Object.fromEntries(Object.keys(want[walked.length]!).map((k) => [k, full[k]])));
        const own = items.own(item);
        if (own !== item) views++;
        owned.push(own);
      }
      expect(seen, name).toEqual(want.map((i) => [i.id, placementOf(i) !== undefined]));
      expect(walked, name).toEqual(want);
      expect(owned, name).toEqual(want);
      // Members of one instance share its placement, as the made items do.
      expect(owned.map((i) => placementOf(i)?.t), name).toEqual(want.map((i) => placementOf(i)?.t));
      const list = items.list();
      expect(list, name).toEqual(want);
      expect(items.list()).toBe(list);
      // Once made, the walk hands out the items themselves.
      expect([...items].every((item, i) => item === list[i])).toBe(true);
      if (want.some((i) => (i.type === 'Line' && !i.insert_id) || placementOf(i))) expect(views, name).toBeGreaterThan(0);
    }
    e.free();
  }, 30_000);

  it('reads turned, scaled, nested and array references carried as instances as their expansion', () => {
    const block = (name: string, ...members: string[]) =>
      p(0, 'BLOCK') + p(8, '0') + p(2, name) + p(70, 0) + p(10, 1) + p(20, 1) + members.join('') + p(0, 'ENDBLK');
    const insert = (name: string, x: number, y: number, deg: number, scale: number, extra = '') =>
      p(0, 'INSERT') + p(8, '0') + p(2, name) + p(10, x) + p(20, y) + p(41, scale) + p(42, scale) + p(50, deg) + extra;
    const byBlock = p(62, 0);
    const dxf = [
      p(0, 'SECTION'), p(2, 'BLOCKS'),
      block('IN', p(0, 'LINE') + p(8, '0') + byBlock + p(10, 0) + p(20, 0) + p(11, 2) + p(21, 1),
        p(0, 'CIRCLE') + p(8, '0') + p(10, 1) + p(20, 1) + p(40, 0.5)),
      block('OUT', p(0, 'ARC') + p(8, '0') + p(10, 0) + p(20, 0) + p(40, 2) + p(50, 10) + p(51, 200),
        insert('IN', 3, 0, 30, 2, byBlock),
        p(0, 'LWPOLYLINE') + p(8, '0') + p(90, 3) + p(70, 1) + p(10, 0) + p(20, 0) + p(42, 0.4) + p(10, 4) + p(20, 0) + p(10, 4) + p(20, 3),
        p(0, 'TEXT') + p(8, '0') + p(10, 0) + p(20, -2) + p(40, 1) + p(50, 15) + p(1, 'T')),
      p(0, 'ENDSEC'), p(0, 'SECTION'), p(2, 'ENTITIES'),
      insert('OUT', 10, 10, 40, 1.5, p(62, 1)),
      insert('OUT', -20, 5, 200, 0.75, p(62, 3)),
      insert('IN', 0, 40, 10, 1, p(70, 2) + p(71, 3) + p(44, 5) + p(45, 7)),
      p(0, 'ENDSEC'), p(0, 'EOF'),
    ].join('');
    const e = new kernel.CadEngine() as Engine;
    expect(JSON.parse(e.load_dxf(dxf)).status).toBe('ok');
    const raw = toBytes(e.display_list_binary_fast())!;
    const view = new DataView(raw.buffer, raw.byteOffset, raw.byteLength);
    const kinds: number[] = [];
    for (let r = 0; r < view.getUint32(4, true); r++) kinds.push(view.getUint32(32 + view.getUint32(8, true) + 32 * r, true) & 0xff);
    // Two references of OUT, each its own content and the nested IN's, and six cells of IN.
    expect(kinds.filter((k) => k === 11)).toHaveLength(2 * 3 + 6);
    const compact = decodeBinaryDisplayList(raw)!;
    const expanded = decodeBinaryDisplayList(e.display_list_binary())!;
    expect(compact.length).toBe(expanded.length);
    const pairs = expanded.map((item, i) => comparable(item, compact[i]!));
    expect(pairs.map(([want, got]) => nearly(want, got))).toEqual(pairs.map(([want]) => want));
    // The ByBlock line takes each reference's colour through both levels.
    const red = compact.filter((i) => i.type === 'Line' && i.color === '#FF0000');
    expect(red.length).toBe(1);
    e.free();
  });

  it.each<[string, (v: DataView, b: Uint8Array, rec: number) => void]>([
    ['a record count past the records', (v) => v.setUint32(4, v.getUint32(4, true) + 1, true)],
    ['a float block that is no whole number of floats', (v) => v.setUint32(8, v.getUint32(8, true) - 4, true)],
    ['an id block of the wrong length', (v) => v.setUint32(16, v.getUint32(16, true) - 36, true)],
    ['an item block running past the end', (v) => v.setUint32(24, v.getUint32(24, true) + 4096, true)],
    ['an item count that differs from the items', (v) => v.setUint32(28, v.getUint32(28, true) + 1, true)],
    ['a record kind past the known kinds', (v, _b, rec) => v.setUint32(rec, 13, true)],
    ['an instance of a content never carried', (v, _b, rec) => v.setUint32(rec, 11, true)],
    ['a string index past the table', (v, _b, rec) => v.setUint32(rec + 16, 1e6, true)],
    ['floats read past the block', (v, _b, rec) => v.setUint32(rec + 4, 1e6, true)],
    ['an id that is not text', (v, b) => { b[32 + v.getUint32(8, true) + v.getUint32(12, true)] = 0xff; }],
    ['a string table that is not an array', (v, b) => {
      b[32 + v.getUint32(8, true) + v.getUint32(12, true) + v.getUint32(16, true)] = 0x7b;
    }],
  ])('rejects a compact list with %s', (_name, spoil) => {
    const e = new kernel.CadEngine() as Engine;
    e.load_dxf(extraKindsDxf());
    const bytes = toBytes(e.display_list_binary_fast())!.slice();
    expect(decodeBinaryDisplayList(bytes)).not.toBeNull();
    const view = new DataView(bytes.buffer);
    // The words of the first record of a common kind (the drawing starts with a mesh).
    let rec = 32 + view.getUint32(8, true);
    while ((view.getUint32(rec, true) & 0xff) === 0) rec += 32;
    spoil(view, bytes, rec);
    expect(decodeBinaryDisplayList(bytes)).toBeNull();
    e.free();
  });

  it('patches a cached list with deltas into the list the kernel gives afresh', () => {
    const e = new kernel.CadEngine() as Engine;
    e.load_dxf(extraKindsDxf());
    let version = BigInt(e.data_version());
    expect(JSON.parse(e.display_list_delta(version)).fullResync).toBe(true);
    let cached = decodeBinaryDisplayList(e.display_list_binary_fast())!;
    const ids = (type: string) => JSON.parse(e.entities_by_type(type)) as string[];
    const edits: (() => void)[] = [
      () => e.set_entity_property(ids('LINE')[0]!, 'x2', '40'),
      () => e.set_entity_property(ids('INSERT')[1]!, 'color', '1'),
      () => e.modify_erase(JSON.stringify([ids('INSERT')[0]])),
      () => e.executeCommandString('LINE 0 0 7 7'),
    ];
    for (const edit of edits) {
      edit();
      const delta = JSON.parse(e.display_list_delta(version));
      expect(delta.fullResync).toBe(false);
      cached = applyDisplayDelta(cached, delta);
      version = BigInt(delta.version);
      const fresh = JSON.parse(e.display_list()) as DisplayEntity[];
      const key = (l: DisplayEntity[]) => l.map((i) => i.id).sort();
      expect(key(cached)).toEqual(key(fresh));
    }
    e.free();
  });

  it('keeps one indexed list in the kernel\'s own order, item for item, across deltas', () => {
    const e = new kernel.CadEngine() as Engine;
    e.load_dxf(extraKindsDxf());
    let version = BigInt(e.data_version());
    e.display_list_delta(version);
    const index = new DisplayListIndex(JSON.parse(e.display_list()) as DisplayEntity[]);
    const ids = (type: string) => JSON.parse(e.entities_by_type(type)) as string[];
    const edits: (() => void)[] = [
      () => e.set_entity_property(ids('LINE')[0]!, 'x2', '40'),
      () => e.set_entity_property(ids('INSERT')[1]!, 'color', '1'),
      () => e.modify_erase(JSON.stringify([ids('INSERT')[0], ids('LINE')[1]])),
      () => e.executeCommandString('LINE 0 0 7 7'),
      () => e.set_entity_property(ids('LINE').at(-1)!, 'x1', '3'),
    ];
    for (const edit of edits) {
      edit();
      const delta = JSON.parse(e.display_list_delta(version));
      expect(delta.fullResync).toBe(false);
      index.apply(delta);
      version = BigInt(delta.version);
      expect(index.list()).toEqual(JSON.parse(e.display_list()));
    }
    e.free();
  });

  it('follows undo and redo of edits by deltas into the list the kernel gives afresh, in its order', () => {
    const e = new kernel.CadEngine() as Engine;
    e.load_dxf(extraKindsDxf());
    for (let i = 0; i < 6; i++) e.executeCommandString(`LINE ${i} 0 ${i + 3} 9`);
    e.executeCommandString('CIRCLE 5 5 2');
    let version = BigInt(e.data_version());
    e.display_list_delta(version);
    const index = new DisplayListIndex(JSON.parse(e.display_list()) as DisplayEntity[]);
    const ids = (type: string) => JSON.parse(e.entities_by_type(type)) as string[];
    const lines = ids('LINE'), inserts = ids('INSERT');
    const edits: [string, () => unknown][] = [
      ['a line moved', () => e.set_entity_property(lines[2]!, 'x1', '30')],
      ['lines and a reference moved', () => e.modify_move(JSON.stringify([lines[0], lines[3], inserts[1]]), 0, 0, 5, 5)],
      ['lines and a reference erased amid the order', () => e.modify_erase(JSON.stringify([lines[1], lines[4], inserts[0]]))],
      ['the last entity erased', () => e.modify_erase(JSON.stringify(ids('CIRCLE')))],
      ['a line and a reference brought to the back', () => e.modify_draworder(JSON.stringify([lines[5], inserts[1]]), 'back', '')],
      ['a line sent to the front', () => e.modify_draworder(JSON.stringify([lines[0]]), 'front', '')],
      ['a line drawn', () => e.executeCommandString('LINE 1 1 8 3')],
    ];
    const step = (what: string) => {
      const delta = JSON.parse(e.display_list_delta(version));
      expect(delta.fullResync, what).toBe(false);
      index.apply(delta);
      version = BigInt(delta.version);
      expect(index.misplaced, what).toBe(false);
      expect(index.list(), what).toEqual(JSON.parse(e.display_list()));
    };
    for (const [what, edit] of edits) {
      edit();
      step(what);
      for (const which of ['undo', 'redo', 'undo', 'redo'] as const) {
        expect(JSON.parse(e[which]()).status).toBe('ok');
        step(`${which} of ${what}`);
      }
    }
    // Back through every edit to the drawing as it was loaded, and forward again.
    for (const which of ['undo', 'redo'] as const) {
      for (let i = 0; i < edits.length; i++) {
        e[which]();
        step(`${which} #${i}`);
      }
    }
    e.free();
  });

  it('places items moved in the order and anchored items whatever order the delta names them in', () => {
    const item = (id: string): DisplayEntity => ({ id, type: 'Line' } as DisplayEntity);
    const cases: [string, string[], { removed?: string[]; upserted: string[]; before?: Record<string, string> }, string[]][] = [
      ['a new item before an old one', ['a', 'b', 'c'], { upserted: ['x'], before: { x: 'b' } }, ['a', 'x', 'b', 'c']],
      ['a chain named anchor last', ['a', 'b'], { upserted: ['x', 'y', 'z'], before: { x: 'y', y: 'z', z: 'b' } }, ['a', 'x', 'y', 'z', 'b']],
      ['an old item moved back', ['a', 'b', 'c'], { upserted: ['c'], before: { c: 'a' } }, ['c', 'a', 'b']],
      ['an old item moved before a new last one', ['a', 'b', 'c'], { upserted: ['a', 'x'], before: { a: 'x' } }, ['b', 'c', 'a', 'x']],
      ['an old item moved to the end', ['a', 'b', 'c'], { upserted: ['a'], before: { a: null } as never }, ['b', 'c', 'a']],
    ];
    for (const [what, list, delta, expected] of cases) {
      const index = new DisplayListIndex(list.map(item));
      index.apply({ ...delta, upserted: delta.upserted.map(item) } as never);
      expect(index.list().map((i) => i.id), what).toEqual(expected);
      expect(index.misplaced, what).toBe(false);
    }
    const index = new DisplayListIndex(['a'].map(item));
    index.apply({ upserted: [item('x')], before: { x: 'gone' } } as never);
    expect(index.misplaced).toBe(true);
    expect(index.list().map((i) => i.id)).toEqual(['a', 'x']);
  });
});
