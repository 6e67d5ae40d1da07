// A controller in jsdom, with the containers of the root view, over a fake kernel (every kernel
// call recorded) or over the real Node build of the kernel, for tests of the page's commands.
import { afterEach } from 'vitest';
import { CadBridge } from '../../src/bridge/kernel_bridge';
import { CadApp } from '../../src/core/app';
import { ShellBridge } from '../../src/core/shell_bridge';
import { bridgeOver, type FakeMethods } from './fake_kernel';
import { loadNodeKernel } from './node_kernel';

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
  const calls: [string, unknown[]][] = [];
  const recorded: FakeMethods = {};
  for (const [name, fn] of Object.entries(methods)) {
    (recorded as Record<string, unknown>)[name] = (...args: unknown[]) => {
      calls.push([name, args]);
      return (fn as (...a: unknown[]) => unknown)(...args);
    };
  }
  const app = startApp(await bridgeOver(recorded), opts.shell);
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

function startApp(bridge: CadBridge, shell?: ShellBridge, panels = false): CadApp {
  document.body.innerHTML = `
    <div id="menu-bar-container"></div><div id="toolbar-container"></div><div id="mdi-tab-container"></div>
    <div><div id="mdi-viewport-container"></div><canvas id="canvas"></canvas></div>
    <div id="layout-tabs-container"></div><div id="command-line-container"></div><div id="status-bar-container"></div>${panels ? PANEL_HOSTS : ''}`;
  const app = new CadApp(document.getElementById('canvas') as HTMLCanvasElement, {}, bridge, shell ?? new ShellBridge({}));
  live.push(app);
  app.setupUi();
  return app;
}

const PANEL_HOSTS = '<div id="property-panel-container"></div><div id="snap-settings-container"></div>'
  + '<div id="layer-manager-container"></div><div id="xref-panel-container"></div>';

/**
 * A controller over a fresh engine of the real kernel (the start-up method check included);
 * `panels` adds the containers of the property and snap panels, `shell` stands in for the host.
 */
export async function realPageApp(opts: { panels?: boolean; shell?: ShellBridge } = {}): Promise<CadApp> {
  const bridge = new CadBridge(loadNodeKernel, true);
  await bridge.initialize();
  return startApp(bridge, opts.shell, opts.panels);
}

/** The command-line output, oldest line first. */
export function outputLines(app: CadApp): string[] {
  return (app.ui.commandLine?.getOutputs() ?? []).slice().reverse();
}

export const ok = (extra: Record<string, unknown> = {}) => JSON.stringify({ status: 'ok', ...extra });
