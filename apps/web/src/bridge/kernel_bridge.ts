// The page's only holder of the kernel engine. Every call has a fallback value, so a kernel that
// throws or answers something unparsable never breaks the page.
import type { CadEngineHandle, KernelModule } from './kernel_types';

export type SysvarValue = number | string | null;

export class KernelBridge {
  private readonly engine: CadEngineHandle;

  constructor(module: KernelModule) {
    this.engine = new module.CadEngine();
  }

  dataVersion(): bigint {
    try {
      return this.engine.data_version();
    } catch {
      return 0n;
    }
  }

  getSysvar(name: string): SysvarValue | undefined {
    const reply = this.json<{ status?: string; value?: SysvarValue }>(
      () => this.engine.get_sysvar(name),
      {},
    );
    return reply.status === 'ok' ? (reply.value ?? null) : undefined;
  }

  setSysvar(name: string, value: string): boolean {
    return this.json<{ status?: string }>(() => this.engine.set_sysvar(name, value), {}).status === 'ok';
  }

  sysvarNames(): string[] {
    return this.json<string[]>(() => this.engine.sysvar_names(), []);
  }

  private json<T>(call: () => string, fallback: T): T {
    try {
      return JSON.parse(call()) as T;
    } catch {
      return fallback;
    }
  }
}
