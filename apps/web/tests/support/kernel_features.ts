// What the built kernel can already do, read from the real Node build before the end-to-end
// flows are collected, so that a flow runs as soon as the kernel features it needs exist.
import { loadNodeKernel } from './node_kernel';

export interface KernelFeatures {
  /** The engine offers every named method. */
  has(...methods: string[]): boolean;
  /** The kernel begins each named command (its begin reply has status "ok"). */
  runs(...commands: string[]): boolean;
}

export async function kernelFeatures(): Promise<KernelFeatures> {
  const module = await loadNodeKernel();
  const methods = new Set<string>();
  const begins = new Set<string>();
  const engine = new module.CadEngine() as unknown as Record<string, unknown>;
  for (let proto = Object.getPrototypeOf(engine); proto && proto !== Object.prototype; proto = Object.getPrototypeOf(proto)) {
    for (const name of Object.getOwnPropertyNames(proto)) {
      if (typeof engine[name] === 'function') methods.add(name);
    }
  }
  const probe = (command: string): boolean => {
    if (!methods.has('begin_command')) return false;
    const e = new module.CadEngine() as unknown as Record<string, (...a: unknown[]) => unknown>;
    try {
      const reply = JSON.parse(String(e.begin_command!(command))) as { status?: string };
      return reply.status === 'ok';
    } catch {
      return false;
    } finally {
      e.delete?.();
    }
  };
  (engine.delete as (() => void) | undefined)?.call(engine);
  return {
    has: (...names) => names.every((n) => methods.has(n)),
    runs: (...commands) =>
      commands.every((c) => {
        if (!begins.has(c) && probe(c)) begins.add(c);
        return begins.has(c);
      }),
  };
}
