import { beforeAll, describe, expect, it } from 'vitest';
import { CadBridge } from '../../src/bridge/kernel_bridge';
import type { KernelModule } from '../../src/bridge/kernel_types';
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

  it('reads the data version as a number that grows with display settings', async () => {
    const bridge = await realBridge();
    const v0 = bridge.dataVersion();
    expect(Number.isInteger(v0)).toBe(true);
    bridge.setSysvar('LTSCALE', '2');
    expect(bridge.dataVersion()).toBe(v0 + 1);
  });

  it('falls back when the engine throws', async () => {
    const throwing = {
      CadEngine: class {
        data_version(): bigint { throw new Error('boom'); }
        get_sysvar(): string { throw new Error('boom'); }
        set_sysvar(): string { return 'not json'; }
      },
    } as unknown as KernelModule;
    const bridge = new CadBridge(async () => throwing);
    await bridge.initialize();
    expect(() => bridge.dataVersion()).toThrow('boom');
    expect(() => bridge.getSysvarValue('X')).toThrow('boom');
    expect(bridge.setSysvar('X', '1')).toEqual({ status: 'error' });
  });
});
