// Loads the Node build of the real kernel for unit tests.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { KernelModule, KernelModuleFactory } from '../../src/bridge/kernel_types';

// Resolved without the URL class, which a jsdom test environment replaces with its own.
const dir = join(dirname(fileURLToPath(import.meta.url)), '../../../../build/wasm/node/');

export function loadNodeKernel(): Promise<KernelModule> {
  const factory = createRequire(import.meta.url)(`${dir}cad_wasm.cjs`) as KernelModuleFactory;
  return factory({ wasmBinary: readFileSync(`${dir}cad_wasm.wasm`) });
}

// An engine of the loaded kernel, typed loosely: the tests call kernel methods that the page's
// bridge types do not list.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
export type Engine = any;

export function newEngine(kernel: KernelModule): Engine {
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  return new (kernel as any).CadEngine();
}
