// The only place that imports the kernel module: loads it once for the whole page.
import createCadModule from '@kernel/cad_wasm.mjs';
import wasmUrl from '@kernel/cad_wasm.wasm?url';
import type { KernelModule } from './kernel_types';

let loading: Promise<KernelModule> | null = null;

export function loadKernelModule(): Promise<KernelModule> {
  const pending = loading ?? createCadModule({ locateFile: () => wasmUrl });
  loading = pending;
  return pending;
}
