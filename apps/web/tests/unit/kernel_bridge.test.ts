import { readFileSync } from 'node:fs';
import { beforeAll, describe, expect, it } from 'vitest';
import { CadBridge, missingMethods } from '../../src/bridge/kernel_bridge';
import { PLANNED_KERNEL_METHODS, REQUIRED_KERNEL_METHODS, type KernelModule } from '../../src/bridge/kernel_types';
import { fakeModule } from '../support/fake_kernel';
import { loadNodeKernel } from '../support/node_kernel';

let kernel: KernelModule;
beforeAll(async () => {
  kernel = await loadNodeKernel();
});

async function realBridge(): Promise<CadBridge> {
  const bridge = new CadBridge(async () => kernel);
  await bridge.initialize();
  return bridge;
}

/** A long polyline (its floats span several slices of the fetch in parts) and a line. */
function longPolylineDxf(n: number): string {
  const parts = [`0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n5\n21\n5\n0\nLWPOLYLINE\n8\n0\n90\n${n}\n70\n0\n`];
  for (let i = 0; i < n; i++) parts.push(`10\n${i * 0.25}\n20\n${i % 11}\n`);
  parts.push('0\nENDSEC\n0\nEOF\n');
  return parts.join('');
}

describe('the display list fetched in parts', () => {
  type Meanwhile = (bridge: CadBridge, ids: string[]) => void;
  it.each<[string, Meanwhile, boolean]>([
    ['with nothing else asking', () => undefined, true],
    ['while the list is fetched whole', (b) => void b.displayItems(), false],
    ['while the drawing changes', (b, ids) => void b.modifyMove([ids[0]!], 0, 0, 1, 1), false],
  ])('gives the list that is fetched whole, %s', async (_name, meanwhile, kept) => {
    const bridge = await realBridge();
    expect(bridge.openDxfDocument(longPolylineDxf(400_000)).status).toBe('ok');
    const ids = bridge.displayItems().list().map((e) => String(e.id));
    bridge.invalidateDisplayCache();
    let parts = 0;
    await bridge.fetchDisplayItemsInParts(async () => {
      if (parts++ === 1) meanwhile(bridge, ids);
    });
    // 400 000 vertices are 9.6 MB of floats: three slices, then the decoding; a fetch dropped
    // stops at the slice after the list was fetched whole or changed.
    expect(parts).toBe(kept ? 4 : 2);
    const cached = bridge.displayCache;
    if (kept) expect(cached?.version).toBe(bridge.dataVersion());
    const got = bridge.displayItems();
    if (kept) expect(got).toBe(cached!.items);
    const fresh = bridge.tryBinaryDisplayList()!;
    expect(got.list()).toEqual(fresh);
    expect(fresh.map((e) => [e.type, (e.vertices as unknown[] | undefined)?.length])).toEqual([['Line', undefined], ['Polyline', 400_000]]);
  }, 60_000);
});

describe('a text of megabytes fetched in parts', () => {
  it('decodes the string block a slice at a time into the texts the whole fetch gives', async () => {
    const bridge = await realBridge();
    // Three-byte characters, quotes and backslashes: slices end inside characters and escapes.
    const long = '墙体 "a\\b" 文字 x'.repeat(130_000);
    const dxf = `0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n2.5\n1\n${long}\n`
      + '0\nTEXT\n8\n0\n10\n0\n20\n9\n40\n2.5\n1\nshort "quoted" \\ text\n0\nENDSEC\n0\nEOF\n';
    expect(bridge.openDxfDocument(dxf).status).toBe('ok');
    bridge.invalidateDisplayCache();
    let parts = 0;
    await bridge.fetchDisplayItemsInParts(async () => {
      parts++;
    });
    // More than 2 MB of strings: at least three slices of it besides the float slice and the end.
    expect(parts).toBeGreaterThanOrEqual(5);
    const got = bridge.displayCache!.items.list();
    expect(got.map((e) => e.text)).toEqual([long, 'short "quoted" \\ text']);
    expect(got).toEqual(bridge.tryBinaryDisplayList());
  }, 60_000);
});

describe('kernel bridge over the real kernel', () => {
  it.each([
    ['LUNITS', '2', 2],
    ['textsize', '2.5', 2.5],
    ['CLAYER', 'Walls', 'Walls'],
    ['N', 'nan', null],
  ])('stores %s = %s and reads it back typed', async (name, text, value) => {
    const bridge = await realBridge();
    expect(bridge.setSysvar(name, text)).toEqual({ status: 'ok' });
    expect(bridge.getSysvarValue(name)).toEqual(value);
  });

  it('answers an unknown variable with the kernel error reply and no value', async () => {
    const bridge = await realBridge();
    expect(JSON.parse(bridge.getSysvar('NO_SUCH'))).toEqual({
      status: 'error', message: '未知的系统变量', messageId: 'SysvarUnknown', messageArgs: [] });
    expect(bridge.getSysvarValue('NO_SUCH')).toBeNull();
  });

  // A text of many non-ASCII characters outgrows the room first asked for and is written again.
  it.each([
    ['ASCII text', 'Room 1', 'string'],
    ['text mostly Chinese', '图层'.repeat(400), 'string'],
    ['a character outside the BMP and a lone surrogate', 'a\u{1F600}b\uD800c', 'string'],
    ['UTF-8 bytes as read', '门窗图层', 'bytes'],
  ])('opens %s through the kernel text buffer', async (_name, value, form) => {
    const bridge = await realBridge();
    const dxf = `0\nSECTION\n2\nENTITIES\n0\nTEXT\n8\n0\n10\n0\n20\n0\n40\n1\n1\n${value}\n0\nENDSEC\n0\nEOF\n`;
    const reply = bridge.openDxfDocument(form === 'bytes' ? new TextEncoder().encode(dxf) : dxf);
    expect(reply).toMatchObject({ status: 'ok', entities: 1 });
    expect(reply.warnings).toBeUndefined();
    const expected = new TextDecoder().decode(new TextEncoder().encode(value));
    expect(bridge.saveDxfToString()).toContain(`\n${expected}\n`);
  });

  // The kernel builds a large drawing's records in memory its own text buffer lends as the
  // reader passes it: a record built over text not yet read would show here as a wrong value,
  // and a buffer freed while the drawing still holds records carved from it as damage once the
  // next drawing's text is written.
  it('keeps every value of large drawings read one beside the other and after closing', async () => {
    const bridge = await realBridge();
    const count = 30_000;
    // Long texts make the text run ahead of the records built from it, so that a record carved
    // from text not yet read would overwrite it at once.
    const note = ' 门'.repeat(300);
    const drawing = (seed: number): string => {
      const parts = ['0\nSECTION\n2\nENTITIES\n'];
      for (let i = 0; i < count; i++) {
        const v = seed + i;
        if (i % 3 === 0) parts.push(`0\nLINE\n8\n0\n10\n${v}\n20\n${v / 4}\n11\n${-v}\n21\n${v + 0.5}\n`);
        else if (i % 3 === 1) parts.push(`0\nTEXT\n8\n0\n10\n${v}\n20\n1\n40\n2\n1\nT${v}${note}\n`);
        else parts.push(`0\nLWPOLYLINE\n8\n0\n90\n2\n10\n${v}\n20\n${-v}\n10\n${v / 8}\n20\n7\n`);
      }
      parts.push('0\nENDSEC\n0\nEOF\n');
      return parts.join('');
    };
    // The values of the entities as the kernel writes them back, in order, one a line.
    const values = (dxf: string): string => {
      const lines = dxf.split(/\r?\n/).map((l) => l.trim());
      const out: string[] = [];
      let kind = '';
      for (let k = 0; k + 1 < lines.length; k += 2) {
        const [code, value] = [Number(lines[k]), lines[k + 1]];
        if (code === 0) {
          kind = value;
          out.push(kind);
        } else if (['LINE', 'TEXT', 'LWPOLYLINE'].includes(kind) && [1, 10, 20, 11, 21].includes(code)) {
          out.push(`${code}=${code === 1 ? value : Number(value)}`);
        }
      }
      const start = out.indexOf('LINE');
      return out.slice(start, out.indexOf('ENDSEC', start)).join('\n');
    };
    const expected = (seed: number): string => values(drawing(seed));
    const open = (seed: number, form: 'string' | 'bytes'): number => {
      const text = drawing(seed);
      const reply = bridge.openDxfDocument(form === 'bytes' ? new TextEncoder().encode(text) : text);
      expect(reply).toMatchObject({ status: 'ok', entities: count });
      return reply.document as number;
    };
    const saved = (): string => values(bridge.saveDxfToString());

    const first = open(1000, 'string');
    const second = open(500_000, 'bytes');
    expect(saved()).toEqual(expected(500_000));
    expect(bridge.switchDocument(first)).toBe(true);
    expect(saved()).toEqual(expected(1000));
    expect(bridge.closeDocument(second)).toMatchObject({ status: 'ok' });
    expect(bridge.closeDocument(first)).toMatchObject({ status: 'ok' });
    open(9_000_000, 'string');
    expect(saved()).toEqual(expected(9_000_000));
  }, 60_000);

  it('reads the data version as a number that grows with display settings', async () => {
    const bridge = await realBridge();
    const v0 = bridge.dataVersion();
    expect(Number.isInteger(v0)).toBe(true);
    bridge.setSysvar('LTSCALE', '2');
    expect(bridge.dataVersion()).toBe(v0 + 1);
  });

  it('falls back when the engine throws', async () => {
    const throwing = fakeModule({
      data_version: () => { throw new Error('boom'); },
      get_sysvar: () => { throw new Error('boom'); },
      set_sysvar: () => 'not json',
    });
    const bridge = new CadBridge(async () => throwing);
    await bridge.initialize();
    expect(() => bridge.dataVersion()).toThrow('boom');
    expect(() => bridge.getSysvarValue('X')).toThrow('boom');
    expect(bridge.setSysvar('X', '1')).toEqual({ status: 'error' });
  });
});

describe('the methods the bridge calls, against the real kernel', () => {
  const sources = ['kernel_bridge.ts', 'page_layouts.ts']
    .map((f) => readFileSync(new URL(`../../src/bridge/${f}`, import.meta.url), 'utf8')).join('\n');
  const called = new Set(
    [...sources.matchAll(/\b(?:raw|json|status|planned|callPlanned|hasKernelMethod|kernel)(?:<[^(]*>)?\(\s*'([A-Za-z_0-9]+)'/g)]
      .map((m) => m[1]!),
  );

  it('finds every method the bridge needs in the kernel module', () => {
    const engine = new kernel.CadEngine();
    expect(missingMethods(engine)).toEqual([]);
    engine.delete?.();
  });

  it('lists as planned only methods the kernel still lacks (move the others to the needed ones)', () => {
    const engine = new kernel.CadEngine() as unknown as Record<string, unknown>;
    expect(PLANNED_KERNEL_METHODS.filter((name) => typeof engine[name] === 'function')).toEqual([]);
    (engine.delete as () => void)();
  });

  // Rows of the method table that only the kernel's own tests and tools call; the page opens
  // every drawing through the kernel's text buffer, never as a string, and takes selections as
  // packed id lists, never as JSON.
  const notForThePage = [
    'display_list_binary', 'tracking_json', 'set_layout_page_setup', 'sysvar_names', 'camera_json', 'lisp_waiting',
    'open_dxf_document', 'select_window', 'selection_ids',
  ];

  it('lists exactly the methods the bridge calls, besides the ones only tests and tools call', () => {
    const listed = new Set<string>([...REQUIRED_KERNEL_METHODS, ...PLANNED_KERNEL_METHODS]);
    expect([...called].filter((name) => !listed.has(name))).toEqual([]);
    expect([...listed].filter((name) => !called.has(name)).sort()).toEqual([...notForThePage].sort());
  });
});
