// Layouts and the two spaces as the page works them: the layout tabs and the viewport manager
// wired to the command line and the status bar, the viewport frames over the canvas, the default
// viewport of a new paper layout, and the words LAYOUT, MVIEW/VIEWPORT/VPORTS, MSPACE, PSPACE and
// TILEMODE. Layouts and viewports are the drawing's; the page keeps which viewport is active.
import { TILEMODE_USAGE, tileModeValue } from '../bridge/page_layouts';
import { t } from '../i18n/i18n';
import { LayoutTabs } from '../widgets/layout_tabs';
import type { PageContext } from './page_state';
import { ViewportManager, viewportScaleLabel, type PageViewport } from './viewports';

interface Input {
  words: string[];
  upper: string[];
}
type Register = (names: string[], handler: (app: PageContext, input: Input) => void) => void;

export type LayoutContext = Pick<
  PageContext, 'bridge' | 'ui' | 'canvas' | 'renderer' | 'print' | 'printRaw' | 'flash' | 'render' | 'guard'
  | 'commandRunning' | 'pending'
>;

/** The default viewport of a new paper layout: 400 by 400 paper units centred on the origin. */
export const DEFAULT_VIEWPORT = { x: -200, y: -200, width: 400, height: 400 } as const;
/** The smallest frame shown for a viewport, in CSS pixels, so that a tiny one stays reachable. */
const MIN_FRAME_CSS = 40;

/** Paper layouts made in this drawing that were never shown: they get their default viewport. */
const unopened = new WeakMap<object, Set<number>>();

function unopenedOf(app: LayoutContext): Set<number> {
  let set = unopened.get(app.ui);
  if (!set) unopened.set(app.ui, (set = new Set()));
  return set;
}

/** The active layout's name, "Model" without tabs. */
export function activeLayoutName(app: Pick<LayoutContext, 'ui'>): string {
  return app.ui.layoutTabs?.getActiveLayout()?.name ?? 'Model';
}

function inPaperLayout(app: Pick<LayoutContext, 'ui'>): boolean {
  const active = app.ui.layoutTabs?.getActiveLayout();
  return !!active && !active.isModel;
}

/** In a paper layout and working the model through one of its viewports. */
export function inViewportModelSpace(app: Pick<LayoutContext, 'ui'>): boolean {
  return inPaperLayout(app) && app.ui.layoutTabs?.getSpaceMode() === 'mspace';
}

export function mountLayoutTabs(app: LayoutContext): void {
  const viewports = new ViewportManager(app.bridge, () => activeLayoutName(app));
  app.ui.viewports = viewports;
  viewports.onViewportChange((vp) => {
    app.ui.statusBar?.updateCoords(vp.viewCenter.x, vp.viewCenter.y);
    app.printRaw(t`视口已激活: ${vp.id}`);
    app.render();
  });
  app.ui.viewportFramesSync = () => syncViewportOverlays(app);
  const host = document.getElementById('layout-tabs-container');
  if (!host) return;
  const tabs = new LayoutTabs(host, app.bridge);
  app.ui.layoutTabs = tabs;
  tabs.onNotice((text) => app.printRaw(text));
  tabs.onLayoutAdd((_name, id) => unopenedOf(app).add(id));
  tabs.onLayoutChange((name, isModel) => app.guard(() => {
    app.printRaw(t`切换到${isModel ? t('模型') : t('图纸')}空间: ${name}`);
    app.ui.statusBar?.updateSpaceMode(isModel ? 'MODEL' : 'PSPACE');
    const active = tabs.getActiveLayout();
    if (active && !active.isModel && unopenedOf(app).delete(active.id)
      && viewports.getViewportsForLayout(active.name).length === 0) {
      const { x, y, width, height } = DEFAULT_VIEWPORT;
      viewports.createViewport(active.name, x, y, width, height);
    }
    app.bridge.zoomExtents();
    app.ui.statusBar?.updateZoom(app.bridge.view().scale);
    syncViewportOverlays(app);
    app.render();
  }));
  tabs.onSpaceModeChange((mode) => {
    showSpace(app);
    app.print(mode === 'mspace' ? 'MSPACE - 模型空间编辑模式' : 'PSPACE - 图纸空间');
    syncViewportOverlays(app);
    app.render();
  });
  // Another drawing, opened or switched to, brings its own layouts.
  app.ui.layoutTabsSync = () => {
    unopenedOf(app).clear();
    tabs.syncFromWasm();
    showSpace(app);
    syncViewportOverlays(app);
  };
}

/** The status bar's space: MODEL on the Model layout, else the paper layout's MSPACE or PSPACE. */
function showSpace(app: LayoutContext): void {
  const mspace = app.ui.layoutTabs?.getSpaceMode() === 'mspace';
  app.ui.statusBar?.updateSpaceMode(!inPaperLayout(app) ? 'MODEL' : mspace ? 'MSPACE' : 'PSPACE');
}

/** Adds a paper layout through the tabs; it gets its default viewport when first shown. */
function addLayout(app: LayoutContext, name?: string): string | null {
  return app.ui.layoutTabs?.addLayout(name) ?? null;
}

/**
 * Model space: through the viewport `id` (empty: the active one, else the one the kernel
 * picks) in a paper layout, else the Model layout. False when the layout has no viewport.
 */
export function enterModelSpace(app: LayoutContext, id = ''): boolean {
  const tabs = app.ui.layoutTabs;
  if (!tabs) return false;
  if (inPaperLayout(app)) {
    const viewports = app.ui.viewports;
    const chosen = id || viewports?.getActiveViewport()?.id || '';
    if (id) viewports?.activateViewport(id);
    if (!tabs.enterModelSpace(chosen)) return false;
    // Without a choice the kernel picks the viewport: the page marks the one it picked.
    const worked = app.bridge.activeViewport();
    if (worked && viewports && viewports.getActiveViewport()?.id !== worked) viewports.activateViewport(worked);
    return true;
  }
  return tabs.enterModelSpace();
}

/**
 * Paper space: the active paper layout's; from the Model layout the first paper layout (one is
 * made when there is none), since the Model layout has no paper.
 */
export function enterPaperSpace(app: LayoutContext): boolean {
  const tabs = app.ui.layoutTabs;
  if (!tabs) return false;
  if (inPaperLayout(app)) return tabs.enterPaperSpace();
  const name = tabs.getLayouts().find((l) => !l.isModel)?.name ?? addLayout(app);
  if (!name) return false;
  tabs.activateLayout(name);
  return inPaperLayout(app);
}

/**
 * Escape while the model is worked through a viewport: back to the layout's paper space, once
 * nothing nearer is left to end (a running command, a pick the page waits for, a selection);
 * those go first, one Escape each. False when Escape has its usual meaning.
 */
export function escapeToPaperSpace(app: LayoutContext): boolean {
  if (!inViewportModelSpace(app) || app.commandRunning() || app.pending.modify.kind !== 'none'
    || app.pending.pick || app.pending.lisp || app.bridge.selectionIds().length > 0) return false;
  enterPaperSpace(app);
  if (app.bridge.getTileMode() !== 0) app.bridge.setTileMode(0);
  syncViewportOverlays(app);
  app.render();
  return true;
}

/**
 * The viewport frames over the canvas and in the renderer's overlay, rebuilt from the active
 * layout's viewports after every change and on every drawn frame. The frames only show: the
 * canvas keeps every pointer event, and its double click enters and leaves viewports.
 */
export function syncViewportOverlays(app: Pick<LayoutContext, 'ui' | 'canvas' | 'renderer'>): void {
  const parent = app.canvas.parentElement;
  const viewports = app.ui.viewports;
  const renderer = app.renderer;
  if (!parent || !viewports || !renderer) return;
  for (const old of parent.querySelectorAll('.viewport-entity')) old.remove();
  const list = inPaperLayout(app) ? viewports.getViewportsForLayout(activeLayoutName(app)) : [];
  const active = list.length > 0 ? viewports.getActiveViewport()?.id ?? null : null;
  const rects = list.map((v) => ({
    id: v.id, x: v.x, y: v.y, width: v.width, height: v.height, active: v.id === active, locked: v.locked, scale: v.scale,
    label: viewportScaleLabel(v.scale),
  }));
  renderer.setOverlay({ viewportRects: rects, viewports: rects });
  if (list.length === 0) return;
  if (getComputedStyle(parent).position === 'static') parent.style.position = 'relative';
  const mspace = app.ui.layoutTabs?.getSpaceMode() === 'mspace';
  const box = app.canvas.getBoundingClientRect();
  const parentBox = parent.getBoundingClientRect();
  list.forEach((v, i) => parent.appendChild(frameElement(v, i, v.id === active, mspace, renderer, {
    left: box.left - parentBox.left, top: box.top - parentBox.top,
  })));
}

function frameElement(
  v: PageViewport, index: number, active: boolean, mspace: boolean,
  renderer: NonNullable<LayoutContext['renderer']>, at: { left: number; top: number },
): HTMLElement {
  const a = renderer.worldToScreen(v.x, v.y);
  const b = renderer.worldToScreen(v.x + v.width, v.y + v.height);
  const width = Math.max(MIN_FRAME_CSS, Math.abs(b.x - a.x));
  const height = Math.max(MIN_FRAME_CSS, Math.abs(b.y - a.y));
  const frame = document.createElement('div');
  frame.className = ['viewport-entity', active ? 'active' : '', mspace ? 'mspace' : ''].filter(Boolean).join(' ');
  frame.dataset.viewportId = v.id;
  frame.dataset.testid = `viewport-${index}`;
  frame.style.cssText = [
    'position:absolute', `left:${at.left + Math.min(a.x, b.x)}px`, `top:${at.top + Math.min(a.y, b.y)}px`,
    `width:${width}px`, `height:${height}px`, 'box-sizing:border-box',
    `border:2px solid ${mspace && active ? '#4fc3f7' : '#888'}`, 'pointer-events:none', 'z-index:5',
    'background:rgba(80, 140, 200, 0.08)',
  ].join(';');
  return frame;
}

/** A double click on the paper: into the viewport under it, or back to paper space off them all. */
export function paperDoubleClick(app: LayoutContext, x: number, y: number): boolean {
  if (!inPaperLayout(app) || !app.ui.viewports) return false;
  const hit = app.ui.viewports.hitTest(x, y);
  if (hit) {
    if (!enterModelSpace(app, hit)) return false;
    app.printRaw(t`已进入视口 ${hit} 的模型空间`);
  } else if (inViewportModelSpace(app)) {
    enterPaperSpace(app);
    app.print('已退出视口模型空间');
  } else {
    return false;
  }
  syncViewportOverlays(app);
  app.render();
  return true;
}

// ---- command words ----------------------------------------------------------------------------

function layoutWords(app: LayoutContext, { words, upper }: Input): void {
  const tabs = app.ui.layoutTabs;
  const sub = upper[1];
  if (!sub) return app.print('LAYOUT [新建(New)/删除(Delete)/设置(Set)/列表(List)]');
  if (!tabs) return;
  const name = words.slice(2).join(' ');
  if (sub === 'NEW') {
    const made = addLayout(app, name || undefined);
    if (made) app.printRaw(t`已创建布局: ${made}`);
  } else if (sub === 'DELETE' || sub === 'DEL') {
    if (!name) return app.print('用法: LAYOUT DELETE <布局名>');
    app.printRaw(tabs.removeLayout(name) ? t`已删除布局: ${name}` : t`无法删除布局: ${name}`);
  } else if (sub === 'SET') {
    if (!name) return app.print('用法: LAYOUT SET <布局名>');
    const tab = tabs.getLayouts().find((l) => l.name === name || (l.isModel && name.toUpperCase() === 'MODEL'));
    if (!tab) return app.printRaw(t`无法切换布局: ${name}`);
    tabs.activateLayout(tab.name);
    app.printRaw(t`已切换到布局: ${name}`);
  } else if (sub === 'LIST') {
    app.printRaw(`${t('布局: ')}${tabs.getLayouts().map((l) => (l.isActive ? `${l.name} *` : l.name)).join(', ')}`);
  } else {
    app.printRaw(t`未知子命令: ${sub}`);
  }
}

function viewportWords(app: LayoutContext, { words, upper }: Input): void {
  const viewports = app.ui.viewports;
  if (!viewports) return;
  const sub = upper[1];
  const id = words[2];
  const done = () => {
    syncViewportOverlays(app);
    app.render();
  };
  if (!sub || sub === 'CREATE' || sub === 'NEW') {
    const n = (i: number, d: number) => {
      const v = Number(words[i]);
      return words[i] !== undefined && Number.isFinite(v) && v !== 0 ? v : d;
    };
    const made = viewports.createViewport(activeLayoutName(app), n(2, 0), n(3, 0), n(4, 100), n(5, 75));
    if (typeof made === 'string') return app.printRaw(made);
    app.printRaw(t`已创建视口: ${made.id}`);
    return done();
  }
  if (sub === 'DELETE' || sub === 'DEL') {
    if (!id) return app.print('用法: VIEWPORT DELETE <视口ID>');
    app.printRaw(viewports.deleteViewport(id) ? t`已删除视口: ${id}` : t`无法删除视口: ${id}`);
    return done();
  }
  if (sub === 'SELECT' || sub === 'SEL') {
    if (!id) return app.print('用法: VIEWPORT SELECT <视口ID>');
    app.printRaw(viewports.activateViewport(id) ? t`已选择视口: ${id}` : t`无法选择视口: ${id}`);
    return done();
  }
  if (sub === 'LIST') {
    const list = viewports.getViewportsForLayout(activeLayoutName(app));
    if (list.length === 0) return app.print('无活动视口');
    const active = viewports.getActiveViewport()?.id;
    const lines = list.map((v) => `${v.id} (${v.x.toFixed(1)},${v.y.toFixed(1)}) ${v.width.toFixed(0)}x${v.height.toFixed(0)}`
      + `${v.id === active ? ' *' : ''}${v.locked ? ' 🔒' : ''}`);
    return app.printRaw(`${t('视口列表:')}\n${lines.join('\n')}`);
  }
  if (sub === 'SCALE') {
    if (!id) return app.print('用法: VIEWPORT SCALE <视口ID> <比例|XPSyntax>');
    const scale = words[3];
    if (!scale) return app.print('用法: VIEWPORT SCALE <视口ID> <比例>');
    const reply = viewports.updateViewport(id, { scale });
    if (reply.status !== 'ok') return app.printRaw(String(reply.message ?? t`无法设置视口比例: ${id}`));
    app.printRaw(t`视口 ${id} 比例设为 ${scale}`);
    return done();
  }
  if (sub === 'LOCK') {
    if (!id || !upper[3]) return app.print('用法: VIEWPORT LOCK <视口ID> <ON|OFF>');
    const on = upper[3] === 'ON';
    const reply = viewports.updateViewport(id, { locked: on });
    if (reply.status !== 'ok') return app.printRaw(String(reply.message ?? t`无法设置视口锁定: ${id}`));
    app.printRaw(on ? t`视口 ${id} 已锁定` : t`视口 ${id} 已解锁`);
    return done();
  }
  app.printRaw(t`未知子命令: ${sub}`);
}

function tileMode(app: LayoutContext, { words }: Input): void {
  const mode = tileModeValue(words[1]);
  if (mode === null) return app.print(TILEMODE_USAGE);
  if (mode === 0) {
    if (!enterPaperSpace(app)) return;
    app.print('PSPACE - TILEMODE=0 图纸空间模式');
  } else {
    // TILEMODE 1 is the Model layout itself, not the model seen through a viewport.
    const model = app.ui.layoutTabs?.getLayouts().find((l) => l.isModel);
    if (model && inPaperLayout(app)) app.ui.layoutTabs!.activateLayout(model.name);
    else app.ui.layoutTabs?.enterModelSpace();
    app.print('MSPACE - TILEMODE=1 模型空间模式');
  }
  syncViewportOverlays(app);
  app.render();
}

export function registerLayoutCommands(on: Register): void {
  on(['LAYOUT'], layoutWords);
  on(['MVIEW'], viewportWords);
  on(['TILEMODE'], tileMode);
  on(['MSPACE'], (app, { words }) => {
    // In a paper layout the model is worked through a viewport; a layout without one, and the
    // Model layout, give the Model layout itself.
    const tabs = app.ui.layoutTabs;
    if (inPaperLayout(app) && enterModelSpace(app, words[1] ?? '')) {
      app.print('MSPACE: 进入模型空间（TILEMODE=1）');
      syncViewportOverlays(app);
      app.render();
      return;
    }
    const model = tabs?.getLayouts().find((l) => l.isModel);
    if (model && inPaperLayout(app)) tabs!.activateLayout(model.name);
    else tabs?.enterModelSpace();
    app.print('MSPACE: 进入模型空间（TILEMODE=1）');
    syncViewportOverlays(app);
    app.render();
  });
  on(['PSPACE'], (app) => {
    if (!enterPaperSpace(app)) return;
    app.print('PSPACE: 返回图纸空间（TILEMODE=0）');
    syncViewportOverlays(app);
    app.render();
  });
}
