// The engine's binding surface in the real WebAssembly build under Node: 64-bit integers as
// BigInt, bytes as Uint8Array, JSON replies, errors thrown as JS Errors, and the binary display
// list read back by the page's own decoder.
import { beforeAll, describe, expect, it } from 'vitest';
import { decodeBinaryDisplayList, type DisplayEntity } from '../../src/bridge/display_list';
import type { CadEngineHandle, KernelBytes, KernelModule } from '../../src/bridge/kernel_types';
import { loadNodeKernel } from '../support/node_kernel';

let kernel: KernelModule;
beforeAll(async () => {
  kernel = await loadNodeKernel();
});

type Engine = Required<CadEngineHandle> & { display_list_binary(): KernelBytes };
const engine = () => new kernel.CadEngine() as Engine;
const parse = (text: string) => JSON.parse(text) as Record<string, unknown>;

/** A drawing of many kinds as DXF text, for builds that can load one. */
function drawingDxf(): string {
  const p = (code: number, value: string | number) => `${String(code).padStart(3)}\n${value}\n`;
  const ents = [
    p(0, 'LINE') + p(8, '0') + p(10, 0) + p(20, 0) + p(11, 10) + p(21, 5),
    p(0, 'CIRCLE') + p(8, '0') + p(10, 1) + p(20, 2) + p(40, 3),
    p(0, 'ARC') + p(8, '0') + p(10, 1) + p(20, 2) + p(40, 3) + p(50, 10) + p(51, 170),
    p(0, 'LWPOLYLINE') + p(8, '0') + p(90, 3) + p(70, 1) + p(10, 0) + p(20, 0) + p(42, 0.5) + p(10, 5) + p(20, 0) + p(10, 5) + p(20, 5),
    p(0, 'POINT') + p(8, '0') + p(10, 7) + p(20, 8),
    p(0, 'TEXT') + p(8, '0') + p(10, 1) + p(20, 1) + p(40, 2.5) + p(1, 'Hello "q" 中文'),
    p(0, 'MTEXT') + p(8, '0') + p(10, 1) + p(20, 9) + p(40, 2) + p(41, 30) + p(1, 'a\\Pb'),
    p(0, 'ELLIPSE') + p(8, '0') + p(10, 0) + p(20, 0) + p(11, 4) + p(21, 0) + p(40, 0.5) + p(41, 0) + p(42, 6.283185307179586),
    p(0, 'SPLINE') + p(8, '0') + p(70, 8) + p(71, 2) + p(72, 6) + [0, 0, 0, 1, 1, 1].map((k) => p(40, k)).join('') + p(73, 3) + p(10, 0) + p(20, 0) + p(10, 1) + p(20, 1) + p(10, 2) + p(20, 0),
    p(0, 'XLINE') + p(8, '0') + p(10, 0) + p(20, 0) + p(11, 1) + p(21, 0),
    p(0, 'RAY') + p(8, '0') + p(10, 0) + p(20, 0) + p(11, 0) + p(21, 1),
    p(0, 'SOLID') + p(8, '0') + p(10, 0) + p(20, 0) + p(11, 1) + p(21, 0) + p(12, 0) + p(22, 1) + p(13, 1) + p(23, 1),
    p(0, 'INSERT') + p(8, '0') + p(2, 'B') + p(10, 50) + p(20, 50),
    p(0, 'INSERT') + p(8, '0') + p(2, 'B') + p(10, 80) + p(20, 50),
  ];
  return [
    p(0, 'SECTION'), p(2, 'BLOCKS'),
    p(0, 'BLOCK') + p(8, '0') + p(2, 'B') + p(70, 0) + p(10, 0) + p(20, 0),
    p(0, 'LINE') + p(8, '0') + p(10, 0) + p(20, 0) + p(11, 1) + p(21, 1),
    p(0, 'CIRCLE') + p(8, '0') + p(10, 0) + p(20, 0) + p(40, 1),
    p(0, 'ENDBLK'), p(0, 'ENDSEC'),
    p(0, 'SECTION'), p(2, 'ENTITIES'), ...ents, p(0, 'ENDSEC'), p(0, 'EOF'),
  ].join('');
}

describe('engine binding surface', () => {
  it('crosses the data version as BigInt and the binary lists as Uint8Arrays', () => {
    const e = engine();
    const v = e.data_version();
    expect(typeof v).toBe('bigint');
    expect(v).toBe(1n);
    const bytes = e.display_list_binary_fast();
    expect(bytes).toBeInstanceOf(Uint8Array);
    expect((bytes as Uint8Array).length).toBe(36);
    expect(new TextDecoder().decode((bytes as Uint8Array).subarray(0, 4))).toBe('CDB2');
    expect(decodeBinaryDisplayList(e.display_list_binary())).toEqual([]);
    expect(e.display_list()).toBe('[]');
    expect(parse(e.display_list_delta(0n))).toEqual({ fullResync: true, removed: [], upserted: [], version: 1 });
    expect(parse(e.display_list_delta(1n)).fullResync).toBe(false);
    e.delete();
  });

  it('answers JSON replies and takes BigInt layout ids', () => {
    const e = engine();
    expect(parse(e.undo())).toMatchObject({ status: 'error', canUndo: false, canRedo: false });
    expect(parse(e.create_layer('Walls'))).toMatchObject({ status: 'ok' });
    expect(e.data_version()).toBe(2n);
    expect((JSON.parse(e.layers_json()) as { name: string }[]).map((l) => l.name)).toEqual(['0', 'Walls']);
    expect(parse(e.undo())).toMatchObject({ status: 'ok', canUndo: false, canRedo: true });
    const created = parse(e.layout_create('Sheet'));
    expect(created.status).toBe('ok');
    const id = BigInt(created.id as number);
    expect(parse(e.enter_paper_space(id))).toEqual({ status: 'ok', mode: 'pspace', layout_id: Number(id) });
    expect(parse(e.layout_remove(0n)).message).toBe('不能删除模型布局');
    e.set_osmode(4133n);
    expect(parse(e.get_sysvar('OSMODE')).value).toBe(4133);
    e.set_canvas_size(800, 600);
    expect(parse(e.zoom_center(0, 0))).toEqual({ status: 'ok' });
    expect(parse(e.zoom_center(0, 0, 60))).toEqual({ status: 'ok' });
    expect(parse(e.view_json()).scale).toBe(10);
    expect(e.filename()).toBeUndefined();
    e.set_filename('a.dxf');
    expect(e.filename()).toBe('a.dxf');
    e.delete();
  });

  it('crosses counts as numbers and takes a trailing optional number left out, undefined or given', () => {
    const e = engine();
    expect([typeof e.entity_count(), typeof e.memory_in_use(), typeof e.lisp_waiting()])
      .toEqual(['number', 'number', 'boolean']);
    e.executeCommandString('LINE 0 0 10 0');
    e.executeCommandString('LINE 0 5 10 5');
    const [first, second] = JSON.parse(e.entities_by_type('LINE')) as string[];
    expect(parse(e.modify_break(first!, 5, 0)).status).toBe('ok');
    expect(parse(e.modify_break(second!, 2, 5, undefined, undefined)).status).toBe('ok');
    expect(e.entity_count()).toBe(4);
    const [third] = JSON.parse(e.entities_by_type('LINE')) as string[];
    expect(parse(e.modify_break(third!, 1, 0, 2, 0)).status).toBe('ok');
    e.delete();
  });

  it.each(['delete', 'free'] as const)('releases the engine with %s()', (method) => {
    const e = engine() as Engine & { free(): void };
    e[method]();
    expect(() => e.data_version()).toThrow();
  });

  it('throws a JS Error carrying the message from a failing method', () => {
    const e = engine() as Engine & { save_dxf_to_string?: () => string };
    if (typeof e.save_dxf_to_string !== 'function') return;
    // The writer has no failure a drawing can provoke, so the saving road is checked for its
    // text, and the wrapper it shares with every throwing method through a command line that
    // cannot run.
    expect(e.save_dxf_to_string()).toMatch(/^ {2}0\nSECTION\n/);
    let thrown: unknown;
    try {
      e.executeCommandString('NOSUCHCOMMAND 1 2');
    } catch (err) {
      thrown = err;
    }
    expect(thrown).toBeInstanceOf(Error);
    expect((thrown as Error).message).toBe('Unknown command: NOSUCHCOMMAND');
    e.delete();
  });

  it('decodes the binary lists into the JSON list, item for item', () => {
    const e = engine() as Engine & { load_dxf?: (text: string) => string };
    if (typeof e.load_dxf !== 'function') return;
    expect(parse(e.load_dxf(drawingDxf())).status).toBe('ok');
    const json = JSON.parse(e.display_list()) as DisplayEntity[];
    expect(json.length).toBeGreaterThan(12);
    for (const method of ['display_list_binary', 'display_list_binary_fast'] as const) {
      const decoded = decodeBinaryDisplayList(e[method]())!;
      expect(decoded).not.toBeNull();
      expect(decoded.length).toBe(json.length);
      decoded.forEach((item, i) => {
        const full = json[i]!;
        for (const [k, v] of Object.entries(item)) {
          if (k === 'geometry') continue;
          expect([method, i, k, v]).toEqual([method, i, k, full[k] ?? (k === 'linetype_scale' ? 1 : full[k])]);
        }
        const geometry = full.geometry ?? {};
        for (const k of Object.keys(geometry)) {
          if (k !== 'linetype_scale' && k !== 'prompt') expect(item).toHaveProperty(k);
        }
      });
    }
    e.delete();
  });
});
