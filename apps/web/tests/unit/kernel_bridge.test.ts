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
    expect(JSON.parse(bridge.getSysvar('NO_SUCH'))).toEqual({ status: 'error', message: 'unknown sysvar' });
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
  // every drawing through the kernel's text buffer, never as a string.
  const notForThePage = [
    'display_list_binary', 'tracking_json', 'set_layout_page_setup', 'sysvar_names', 'camera_json', 'lisp_waiting',
    'open_dxf_document',
  ];

  it('lists exactly the methods the bridge calls, besides the ones only tests and tools call', () => {
    const listed = new Set<string>([...REQUIRED_KERNEL_METHODS, ...PLANNED_KERNEL_METHODS]);
    expect([...called].filter((name) => !listed.has(name))).toEqual([]);
    expect([...listed].filter((name) => !called.has(name)).sort()).toEqual([...notForThePage].sort());
  });
});
