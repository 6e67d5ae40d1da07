// A stand-in kernel for unit tests: an engine object made of the given methods, so that a test
// shows exactly which kernel answers the page relies on. Every other method the bridge needs
// answers nothing (the bridge's fallback for a garbled answer); planned methods not given are
// absent, as in a kernel that does not offer them yet. `bare` leaves out the unanswered ones.
import { CadBridge } from '../../src/bridge/kernel_bridge';
import {
  REQUIRED_KERNEL_METHODS, type KernelMethods, type KernelModule, type PlannedKernelMethods,
} from '../../src/bridge/kernel_types';
import { loadNodeKernel, newEngine } from './node_kernel';

export type FakeMethods = { [K in keyof (KernelMethods & PlannedKernelMethods)]?: (...args: never[]) => unknown };

export function fakeModule(methods: FakeMethods, opts: { bare?: boolean } = {}): KernelModule {
  const silent = opts.bare ? {} : Object.fromEntries(REQUIRED_KERNEL_METHODS.map((name) => [name, () => undefined]));
  return {
    CadEngine: class {
      constructor() {
        Object.assign(this, silent, methods);
      }
    } as unknown as KernelModule['CadEngine'],
  };
}

// The real kernel's command table, which the page's words are filed by: read once, while the
// test file loads, so that no test's time pays for the kernel.
const realCommandTable: string = await loadNodeKernel().then((kernel) => {
  const engine = newEngine(kernel);
  const text = String(engine.command_table());
  engine.delete?.();
  return text;
});

/** A bridge over the methods; the command table is the real kernel's unless the methods give one. */
export async function bridgeOver(methods: FakeMethods): Promise<CadBridge> {
  const bridge = new CadBridge(async () => fakeModule({ command_table: () => realCommandTable, ...methods }));
  await bridge.initialize();
  return bridge;
}

/** Builds a "CDB1" buffer from records and floats; `patch` may spoil the header afterwards. */
export function cdb1(
  records: unknown[],
  floats: number[],
  patch: (view: DataView) => void = () => {},
  count = records.length,
): Uint8Array {
  const json = new TextEncoder().encode(JSON.stringify(records));
  const bytes = new Uint8Array(16 + floats.length * 8 + json.length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, 826426435, true);
  view.setUint32(4, count, true);
  view.setUint32(8, floats.length * 8, true);
  view.setUint32(12, json.length, true);
  floats.forEach((f, i) => view.setFloat64(16 + 8 * i, f, true));
  bytes.set(json, 16 + floats.length * 8);
  patch(view);
  return bytes;
}
