// The shapes of the kernel's exported classes as the page sees them.

export interface CadEngineHandle {
  data_version(): bigint;
  get_sysvar(name: string): string;
  set_sysvar(name: string, value: string): string;
  sysvar_names(): string;
  delete(): void;
}

export interface KernelModule {
  CadEngine: new () => CadEngineHandle;
}

export interface KernelModuleOptions {
  locateFile?: (path: string, prefix: string) => string;
  wasmBinary?: ArrayBuffer | Uint8Array;
}

export type KernelModuleFactory = (options?: KernelModuleOptions) => Promise<KernelModule>;
