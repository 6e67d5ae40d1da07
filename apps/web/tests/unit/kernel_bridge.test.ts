import { beforeAll, describe, expect, it } from 'vitest';
import { KernelBridge } from '../../src/bridge/kernel_bridge';
import type { KernelModule } from '../../src/bridge/kernel_types';
import { loadNodeKernel } from '../support/node_kernel';

let kernel: KernelModule;
beforeAll(async () => {
  kernel = await loadNodeKernel();
});

describe('kernel bridge over the real kernel', () => {
  it.each([
    ['LUNITS', '2', 2],
    ['textsize', '2.5', 2.5],
    ['CLAYER', 'Walls', 'Walls'],
    ['N', 'nan', null],
  ])('stores %s = %s and reads it back typed', (name, text, value) => {
    const bridge = new KernelBridge(kernel);
    expect(bridge.setSysvar(name, text)).toBe(true);
    expect(bridge.getSysvar(name)).toEqual(value);
  });

  it('answers an unknown variable with the kernel error reply and no value', () => {
    const engine = new kernel.CadEngine();
    expect(JSON.parse(engine.get_sysvar('NO_SUCH'))).toEqual({ status: 'error', message: 'unknown sysvar' });
    engine.delete();
    expect(new KernelBridge(kernel).getSysvar('NO_SUCH')).toBeUndefined();
  });

  it('reads the data version as a big integer that grows with display settings', () => {
    const bridge = new KernelBridge(kernel);
    const v0 = bridge.dataVersion();
    expect(typeof v0).toBe('bigint');
    bridge.setSysvar('LTSCALE', '2');
    expect(bridge.dataVersion()).toBe(v0 + 1n);
  });

  it('falls back when the engine throws', () => {
    const throwing = {
      CadEngine: class {
        data_version(): bigint { throw new Error('boom'); }
        get_sysvar(): string { throw new Error('boom'); }
        set_sysvar(): string { return 'not json'; }
        sysvar_names(): string { throw new Error('boom'); }
        delete(): void {}
      },
    } as unknown as KernelModule;
    const bridge = new KernelBridge(throwing);
    expect(bridge.dataVersion()).toBe(0n);
    expect(bridge.getSysvar('X')).toBeUndefined();
    expect(bridge.setSysvar('X', '1')).toBe(false);
    expect(bridge.sysvarNames()).toEqual([]);
  });
});
