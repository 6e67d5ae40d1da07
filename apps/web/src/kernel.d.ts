// Types of the kernel module produced by the WebAssembly build.
declare module '@kernel/cad_wasm.mjs' {
  import type { KernelModuleFactory } from './bridge/kernel_types';
  const createCadModule: KernelModuleFactory;
  export default createCadModule;
}
