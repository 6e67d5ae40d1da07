// A controller over a fake kernel in jsdom, with the containers of the root view, for tests of
// the dispatcher and the command-line routing. Every kernel call is recorded.
import { afterEach } from 'vitest';
import { CadApp } from '../../src/core/app';
import { ShellBridge } from '../../src/core/shell_bridge';
import { bridgeOver, type FakeMethods } from './fake_kernel';

export interface KernelLog {
  calls: string[];
  /** The calls of one method, as argument lists. */
  of(name: string): unknown[][];
}

const live: CadApp[] = [];
afterEach(() => {
  for (const app of live.splice(0)) app.dispose();
});

/** `shell` stands in for the desktop host; without it the page runs in browser mode. */
export async function pageApp(
  methods: FakeMethods, opts: { shell?: ShellBridge } = {},
): Promise<{ app: CadApp; log: KernelLog }> {
  document.body.innerHTML = `
    <div id="menu-bar-container"></div><div id="toolbar-container"></div><div id="mdi-tab-container"></div>
    <div><div id="mdi-viewport-container"></div><canvas id="canvas"></canvas></div>
    <div id="command-line-container"></div><div id="status-bar-container"></div>`;
  const calls: [string, unknown[]][] = [];
  const recorded: FakeMethods = {};
  for (const [name, fn] of Object.entries(methods)) {
    (recorded as Record<string, unknown>)[name] = (...args: unknown[]) => {
      calls.push([name, args]);
      return (fn as (...a: unknown[]) => unknown)(...args);
    };
  }
  const bridge = await bridgeOver(recorded);
  const app = new CadApp(document.getElementById('canvas') as HTMLCanvasElement, {}, bridge,
    opts.shell ?? new ShellBridge({}));
  live.push(app);
  app.setupUi();
  calls.length = 0;
  return {
    app,
    log: {
      get calls() {
        return calls.map(([n, a]) => `${n}(${a.map((x) => (typeof x === 'bigint' ? `${x}n` : JSON.stringify(x))).join(', ')})`);
      },
      of: (name) => calls.filter(([n]) => n === name).map(([, a]) => a),
    },
  };
}

/** The command-line output, oldest line first. */
export function outputLines(app: CadApp): string[] {
  return (app.ui.commandLine?.getOutputs() ?? []).slice().reverse();
}

export const ok = (extra: Record<string, unknown> = {}) => JSON.stringify({ status: 'ok', ...extra });
