// DWG reading through the real WebAssembly kernel under Node: the page's bytes cross into the
// kernel, an R2000 file loads with its file's handles and layers, a merge keeps the drawing, and
// files the reader does not take are answered with their error and change nothing.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import type { KernelModule } from '../../src/bridge/kernel_types';
import { FIXTURES } from '../support/fixtures';
import { loadNodeKernel, newEngine } from '../support/node_kernel';

const LINES = join(FIXTURES, 'dwg', 'r2000', 'line.dwg');

let kernel: KernelModule;
beforeAll(async () => {
  kernel = await loadNodeKernel();
});

describe('load_dwg_bytes in the WebAssembly kernel', () => {
  it('loads an R2000 file from a Uint8Array', () => {
    const e = newEngine(kernel);
    const reply = JSON.parse(e.load_dwg_bytes(new Uint8Array(readFileSync(LINES)), false));
    expect(reply).toEqual({
      entities: 6, entities_ok: 6, handles_mapped: 9, layers: 3, layers_ok: 3, merge: false, skipped: 0,
      status: 'ok', succeeded: true, version: 'AC1015',
    });
    expect(Number(e.entity_count())).toBe(6);
    const lines = (JSON.parse(e.display_list()) as { type: string }[]).filter((d) => d.type === 'Line');
    expect(lines).toHaveLength(6);
    e.delete();
  });

  it('merges into the drawing and refuses what it cannot read', () => {
    const e = newEngine(kernel);
    const bytes = new Uint8Array(readFileSync(LINES));
    JSON.parse(e.load_dwg_bytes(bytes, false));
    expect(JSON.parse(e.load_dwg_bytes(bytes, true))).toMatchObject({ status: 'ok', merge: true });
    expect(Number(e.entity_count())).toBe(12);
    const version = e.data_version();
    expect(JSON.parse(e.load_dwg_bytes(bytes.slice(0, bytes.length / 2), false))).toEqual({
      status: 'error', message: expect.stringContaining('Parse error: the file is cut short'),
    });
    expect(JSON.parse(e.load_dwg_bytes(new TextEncoder().encode('AC1032' + ' '.repeat(60)), false))).toEqual({
      status: 'error', message: 'Unsupported DWG version: AC1032', recommendation: 'ConvertToDxf',
    });
    expect(e.data_version()).toBe(version);
    expect(Number(e.entity_count())).toBe(12);
    e.delete();
  });

  it('answers the DWG information tables', () => {
    // eslint-disable-next-line @typescript-eslint/no-explicit-any
    const k = kernel as any;
    expect(JSON.parse(k.dwgEntityMatrixJson())).toHaveLength(21);
    expect(k.isDwgEntitySupported('LINE')).toBe(true);
    expect(k.dwgImportRecommendation(k.simulateDwgImportReport('a.dwg', 'AC1015', 'LINE:2', 5))).toBe('Success');
  });
});
