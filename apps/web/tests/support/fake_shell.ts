// A stand-in for the desktop host's injected API: records every command call, answers them from
// a table of handlers, and lets a test fire the host's events.
import { ShellBridge, type ShellEvent } from '../../src/core/shell_bridge';

export type HostHandler = (args: Record<string, unknown>) => unknown;

export interface FakeHost {
  shell: ShellBridge;
  calls: [string, Record<string, unknown>][];
  /** Names of the commands called, in order (debug_log left out). */
  commands(): string[];
  argsOf(command: string): Record<string, unknown>[];
  emit(event: string, payload?: unknown): void;
  subscribed(): string[];
}

/** Handlers answer a value, or throw a text, which rejects the call as the host does. */
export function fakeHost(handlers: Record<string, HostHandler> = {}, where: 'core' | 'root' = 'core'): FakeHost {
  const calls: [string, Record<string, unknown>][] = [];
  const listeners = new Map<string, ((e: ShellEvent) => void)[]>();
  const invoke = async (command: string, args: Record<string, unknown> = {}) => {
    calls.push([command, args]);
    const handler = handlers[command];
    if (!handler) return null;
    return handler(args);
  };
  const listen = (event: string, handler: (e: ShellEvent) => void) => {
    listeners.set(event, [...(listeners.get(event) ?? []), handler]);
    return Promise.resolve(() => undefined);
  };
  const api = where === 'core' ? { core: { invoke }, event: { listen } } : { invoke, event: { listen } };
  return {
    shell: new ShellBridge({ __SHELL__: api }),
    calls,
    commands: () => calls.map(([c]) => c).filter((c) => c !== 'debug_log'),
    argsOf: (command) => calls.filter(([c]) => c === command).map(([, a]) => a),
    emit: (event, payload) => {
      for (const h of listeners.get(event) ?? []) h({ payload });
    },
    subscribed: () => [...listeners.keys()],
  };
}

/** Lets pending promise callbacks run (host answers, file reads). */
export async function settle(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((r) => setTimeout(r, 0));
}
