// The drawing aids (grid, snap, ortho, polar, object snap, tracking, dynamic input) switched from
// the status bar and the TOGGLE_ words, and the status bar brought in line with the kernel.
import { t } from '../i18n/i18n';
import { TextWindow } from '../widgets/text_window';
import type { Output, PageContext } from './page_state';

/** What the drawing aids read and write. */
export type TogglesContext = Pick<PageContext, 'bridge' | 'ui' | 'view'> & Output;

export const DEFAULT_OSMODE = 4133;

const STATUS_VARS: Record<string, string> = {
  grid: 'GRIDMODE', snap: 'SNAPMODE', ortho: 'ORTHOMODE', polar: 'POLARMODE',
};

const FN_TOGGLES: Record<string, [key: string, variable: string, label: string]> = {
  TOGGLE_OSNAP: ['osnap', 'OSNAPOVERRIDE', '对象捕捉'],
  TOGGLE_GRID: ['grid', 'GRIDMODE', '栅格'],
  TOGGLE_ORTHO: ['ortho', 'ORTHOMODE', '正交'],
  TOGGLE_SNAP: ['snap', 'SNAPMODE', '捕捉'],
  TOGGLE_POLAR: ['polar', 'POLARMODE', '极轴追踪'],
};

export function getSysvarBool(app: Pick<PageContext, 'bridge'>, name: string): boolean {
  const v = app.bridge.getSysvarValue(name);
  return v === 1 || v === '1' || v === 'true';
}

/**
 * Whether a drawing aid is on: its variable, for object snap OSNAPOVERRIDE. The snap modes are
 * what object snap uses once it is on, so modes kept while it is off (OSMODE 37 with
 * OSNAPOVERRIDE 0) do not make it count as on. A drawing that has never switched object snap
 * has no OSNAPOVERRIDE at all: its modes decide then, as the status bar shows them, so that the
 * first F3 switches off the snapping the user sees.
 */
export function drawingAidOn(app: Pick<PageContext, 'bridge'>, variable: string): boolean {
  if (variable === 'OSNAPOVERRIDE' && app.bridge.getSysvarValue(variable) === null) {
    return (app.bridge.getSysvarNumber('OSMODE') ?? 0) > 0;
  }
  return getSysvarBool(app, variable);
}

/** OSMODE to take when object snap is switched on: the current modes, or the default set. */
export function osmodeOnSwitchOn(app: Pick<PageContext, 'bridge'>): number {
  const n = app.bridge.getSysvarNumber('OSMODE');
  return n !== null && n !== 0 ? n : DEFAULT_OSMODE;
}

export function applyToggle(app: TogglesContext, name: string, on: boolean): void {
  if (name === 'osnap') {
    app.bridge.setSysvar('OSNAPOVERRIDE', on ? '1' : '0');
    app.bridge.setOsmode(on ? osmodeOnSwitchOn(app) : 0);
    app.ui.snapPanel?.setState(app.bridge.getSysvarNumber('OSMODE') ?? 0);
  } else if (STATUS_VARS[name]) {
    app.bridge.setSysvar(STATUS_VARS[name]!, on ? '1' : '0');
  }
  app.render();
}

export function applyFnToggle(app: TogglesContext, word: string): void {
  const toggle = FN_TOGGLES[word];
  if (toggle) {
    const [key, variable, label] = toggle;
    const wasOn = drawingAidOn(app, variable);
    app.bridge.setSysvar(variable, wasOn ? '0' : '1');
    if (key === 'osnap') app.bridge.setOsmode(wasOn ? 0 : osmodeOnSwitchOn(app));
    syncStatusToggles(app);
    app.printRaw(`${t(label)} ${t(wasOn ? '关' : '开')}`);
    app.render();
    return;
  }
  switch (word) {
    case 'TOGGLE_OTRACK': {
      const a = app.bridge.getSysvarNumber('AUTOSNAP') ?? 63;
      const on = (a & 16) === 0;
      app.bridge.setSysvar('OTRACKMODE', on ? '1' : '0');
      app.bridge.setSysvar('AUTOSNAP', String(on ? a | 16 : a & ~16));
      app.printRaw(`${t('对象追踪 ')}${t(on ? '开' : '关')}`);
      app.render();
      return;
    }
    case 'TOGGLE_DYN': {
      const wasOn = getSysvarBool(app, 'DYNMODE');
      app.bridge.setSysvar('DYNMODE', wasOn ? '0' : '1');
      app.view.dynEnabled = !wasOn;
      app.printRaw(`${t('动态输入 ')}${t(wasOn ? '关' : '开')}`);
      app.render();
      return;
    }
    case 'TOGGLE_COORDS':
      app.print('坐标显示：状态栏实时更新');
      return;
    case 'TOGGLE_ISOMETRIC':
      app.print('等轴测：暂未实现');
      return;
    case 'TOGGLE_TEXT': {
      const cl = app.ui.commandLine;
      const lines = cl ? [...cl.getHistory().reverse().map((h) => h.command), ...cl.getOutputs()] : [];
      app.ui.textWindow ??= new TextWindow();
      app.ui.textWindow.toggle(lines.length ? lines : [t('(无命令历史)')]);
      return;
    }
  }
}

export function syncStatusToggles(app: Pick<PageContext, 'bridge' | 'ui'>): void {
  // The snap panel shows the same OSMODE as the status bar's object-snap toggle.
  app.ui.snapPanel?.setState(app.bridge.getSysvarNumber('OSMODE') ?? 0);
  const bar = app.ui.statusBar;
  if (!bar) return;
  for (const [name, variable] of Object.entries(STATUS_VARS)) bar.updateToggleState(name, getSysvarBool(app, variable));
  bar.updateToggleState('osnap', (app.bridge.getSysvarNumber('OSMODE') ?? 0) > 0);
}
