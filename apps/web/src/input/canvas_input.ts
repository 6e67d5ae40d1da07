// Pointer, wheel and keys on the drawing canvas turned into kernel calls and page actions: snap
// markers and rubber bands, panning, wheel zoom, picks and selection windows, grip drags, the
// right button as Enter, the context menu, and the page-side point picks of ID and DIST.
import type { CommandReply } from '../bridge/kernel_bridge';
import { idList, type PackedIds, type SelectedIds } from '../bridge/packed_ids';
import type { Output, PageContext, SnapResult } from '../core/page_state';
import { t } from '../i18n/i18n';
import type { OverlayGrip } from '../render/renderer';
import { escapeToPaperSpace, paperDoubleClick } from '../core/layout_space';
import { fire } from '../widgets/dom';
import { dialogOwnsKey, installDialogKeyGuard } from '../widgets/modal';
import { answerLisp, answerLispClick, cancelLisp, lispWaiting } from './lisp_input';
import { showSelectionProperties } from './selection_properties';

/** What canvas input reads and writes: no document tabs, clipboard, host or command words. */
export type InputContext = Pick<PageContext,
  'bridge' | 'canvas' | 'callbacks' | 'renderer' | 'ui' | 'pointer' | 'view' | 'pending' | 'life' | 'guard'
  | 'commandRunning' | 'updateCommandLinePrompt' | 'handleCommandLine' | 'runInput' | 'followInput'> & Output;

const CLICK_RADIUS = 6;
const SNAP_INTERVAL_MS = 80;
const SNAP_MAX_ENTITIES = 50000;

function dpr(): number {
  const r = window.devicePixelRatio;
  return Number.isFinite(r) && r > 0 ? r : 1;
}

function cssPoint(app: InputContext, clientX: number, clientY: number): { x: number; y: number } {
  const box = app.canvas.getBoundingClientRect();
  return { x: clientX - box.left, y: clientY - box.top };
}

function worldAt(app: InputContext, clientX: number, clientY: number): { x: number; y: number } {
  const p = cssPoint(app, clientX, clientY);
  return app.renderer ? app.renderer.screenToWorldCss(p.x, p.y) : { x: 0, y: 0 };
}

function isTextField(target: EventTarget | null): boolean {
  return target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement;
}

function notFound(x: number, y: number): SnapResult {
  return { found: false, x, y };
}

function readSnap(value: unknown, x: number, y: number): SnapResult {
  if (!value || typeof value !== 'object') return notFound(x, y);
  const s = value as { found?: unknown; x?: unknown; y?: unknown; type?: unknown };
  if (s.found === false || typeof s.x !== 'number' || typeof s.y !== 'number') return notFound(x, y);
  return { found: true, x: s.x, y: s.y, type: typeof s.type === 'string' ? s.type : undefined };
}

export function shouldBypassWindowSelect(app: InputContext): boolean {
  return app.pending.modify.kind !== 'none' || app.commandRunning();
}

function restoreCursor(app: InputContext): void {
  app.canvas.style.cursor = app.view.spaceHeld || app.view.panTool ? 'grab' : '';
}

// ---- selection display ----------------------------------------------------------------------

/**
 * Past this many selected objects no grips are shown: a select-all of a large drawing would ask
 * the kernel once per object and draw a square per point, and nobody drags one grip out of
 * hundreds of thousands. The selection itself is still highlighted.
 */
export const GRIP_OBJECT_LIMIT = 1000;

export function collectGrips(app: InputContext, ids: SelectedIds): OverlayGrip[] {
  const grips: OverlayGrip[] = [];
  if (ids.length > GRIP_OBJECT_LIMIT) return grips;
  for (const id of idList(ids)) {
    for (const g of app.bridge.gripsFor(id)) grips.push({ ...g, entityId: id });
  }
  return grips;
}

function showSelection(app: InputContext, ids: SelectedIds): void {
  app.renderer?.setOverlay({ grips: collectGrips(app, ids), selectionIds: ids });
  app.callbacks.onSelectionChange?.(ids);
}

/** Shows the kernel's selection (highlight, grips, panels); answers its ids. */
export function syncSelectionUi(app: InputContext): PackedIds {
  return showSelectionUi(app, app.bridge.selectionPacked());
}

/**
 * Shows `ids`, the kernel's selection as it stands (highlight, grips, panels); answers them. The
 * packed answer is passed on as it is: a whole drawing's selection makes no string per id here.
 */
export function showSelectionUi<T extends SelectedIds>(app: InputContext, ids: T): T {
  app.renderer?.setOverlay({ grips: collectGrips(app, ids), selectionIds: ids });
  syncSelectionUiFromIds(app, ids);
  return ids;
}

/** The property panel follows the selection. */
export function syncSelectionUiFromIds(app: InputContext, ids: SelectedIds): void {
  showSelectionProperties(app, ids);
}

function clearSelectionDisplay(app: InputContext): void {
  app.renderer?.setOverlay({ grips: [], selectionIds: [] });
  app.callbacks.onSelectionChange?.([]);
  syncSelectionUiFromIds(app, []);
}

// ---- clicks, Enter and Escape ---------------------------------------------------------------

export function resetModify(app: InputContext): void {
  app.pending.modify = { kind: 'none' };
  app.setPrompt(t('命令: '));
  app.renderer?.setOverlay({ rubberBand: null });
}

export function pickEntity(app: InputContext, x: number, y: number): string | null {
  const scale = app.bridge.view().scale;
  const tol = 8 / (scale || 1);
  const ids = app.bridge.selectWindow(x - tol, y - tol, x + tol, y + tol, true);
  return ids && ids.length ? ids[0]! : null;
}

function pickAdd(app: InputContext): number {
  return app.bridge.getSysvarNumber('PICKADD') ?? 1;
}

export function handleClick(app: InputContext, x: number, y: number, shift: boolean): void {
  try {
    takeClick(app, x, y, shift);
  } finally {
    // After the click was taken: a one-shot snap override must still apply to this very pick.
    fire(document, 'point:input', { x, y });
  }
}

function takeClick(app: InputContext, x: number, y: number, shift: boolean): void {
  if (answerLispClick(app, x, y)) return;
  const pick = app.pending.pick;
  if (pick) {
    app.pending.pick = null;
    app.setPrompt(t('命令: '));
    pick(pickEntity(app, x, y));
    return;
  }
  const m = app.pending.modify;
  if (m.kind === 'id-p1') {
    app.printRaw(`ID: X=${x.toFixed(4)} Y=${y.toFixed(4)}`);
    resetModify(app);
    app.flash(`ID ${x.toFixed(2)},${y.toFixed(2)}`);
    return;
  }
  if (m.kind === 'dist-p1') {
    app.pending.modify = { kind: 'dist-p2', x1: x, y1: y };
    app.setPrompt(t('DIST: 指定第二点: '));
    return;
  }
  if (m.kind === 'dist-p2') {
    const dx = x - m.x1;
    const dy = y - m.y1;
    const d = Math.hypot(dx, dy);
    app.printRaw(`DIST = ${d.toFixed(4)}  (ΔX=${dx.toFixed(4)} ΔY=${dy.toFixed(4)})`);
    resetModify(app);
    app.flash(t`距离 ${d.toFixed(3)}`);
    return;
  }
  const before = { command: app.commandRunning(), version: app.bridge.dataVersion() };
  const reply = app.bridge.click(x, y, shift);
  // The click started an edit the kernel works through in steps: asking the kernel anything of
  // the drawing now would finish the edit at once, with no progress shown and no Escape. Its end
  // shows the selection and the frame.
  if (reply.status === 'working') return;
  if (reply.status === 'ok' || reply.status === 'completed') {
    const ids = selectionAfterClick(app, before);
    if (ids) {
      showSelection(app, ids);
      syncSelectionUiFromIds(app, ids);
    }
    app.updateCommandLinePrompt(reply);
    app.render();
    return;
  }
  if ((app.bridge.getSysvarNumber('PICKFIRST') ?? 1) === 0) {
    app.flash(t('PICKFIRST=0：请先启动命令再选择'));
    return;
  }
  const picked = pickEntity(app, x, y);
  const current = app.bridge.selectionIds();
  if (picked) {
    let next: string[];
    const has = current.includes(picked);
    const toggled = has ? current.filter((id) => id !== picked) : [...current, picked];
    if (pickAdd(app) === 0) next = shift ? toggled : [picked];
    else next = shift ? toggled : has ? current : [...current, picked];
    app.bridge.selectByIds(next);
    showSelection(app, next);
    syncSelectionUiFromIds(app, next);
  } else if (!shift) {
    app.bridge.clearSelection();
    clearSelectionDisplay(app);
  }
  app.render();
}

/**
 * The kernel's selection after a click it took, or null when the click cannot have changed it: a
 * click a running command takes changes the selection only by dropping objects the command
 * removed, which a click that changed no data did not. A base point of MOVE on a whole large
 * drawing thus costs no read of hundreds of thousands of ids.
 */
export function selectionAfterClick(
  app: Pick<InputContext, 'bridge'>, before: { command: boolean; version: number },
): PackedIds | null {
  if (before.command && app.bridge.dataVersion() === before.version) return null;
  return app.bridge.selectionPacked();
}

export function handleEnter(app: InputContext): void {
  if (lispWaiting(app)) {
    answerLisp(app, '');
    return;
  }
  if (app.commandRunning()) {
    app.updateCommandLinePrompt(app.bridge.rightClick(app.pointer.lastMouseWorld.x, app.pointer.lastMouseWorld.y));
    // Enter ended the command: its rubber band goes with it.
    if (!app.commandRunning()) app.renderer?.setOverlay({ rubberBand: null, dynInput: null, tracking: null });
    app.render();
    return;
  }
  const reply = app.bridge.repeatLastCommand();
  if (reply.status === 'ok') {
    app.updateCommandLinePrompt(reply);
    app.flash(t`重复命令 ${app.bridge.lastCommandName()}`);
  }
  app.render();
}

/**
 * A corner of ZOOM's window given by a click or a typed point: the first waits for the opposite
 * one, the second zooms to the window between them.
 */
export function zoomWindowCorner(app: InputContext, p: { x: number; y: number }): void {
  const first = app.pending.zoomCorner;
  if (!first) {
    app.pending.zoomWindow = true;
    app.pending.zoomCorner = { x: p.x, y: p.y };
    app.print('指定对角点:');
    return;
  }
  app.pending.zoomWindow = false;
  app.pending.zoomCorner = null;
  app.bridge.zoomWindow(first.x, first.y, p.x, p.y);
  app.ui.statusBar?.updateZoom(app.bridge.view().scale);
  app.render();
}

export function cancelActive(app: InputContext): void {
  if (lispWaiting(app)) {
    cancelLisp(app);
    return;
  }
  app.pending.pick = null;
  app.pending.afterCommand = null;
  if (app.pending.lispMode) {
    // Escape leaves LISP mode as typing LISP again does; the next line is a command again.
    app.pending.lispMode = false;
    app.print('退出 LISP 模式');
  }
  const reply = app.bridge.cancelCommand();
  app.view.panTool = false;
  app.pending.zoomOption = false;
  app.pending.zoomWindow = false;
  app.pending.zoomCorner = null;
  app.canvas.style.cursor = '';
  app.pending.modify = { kind: 'none' };
  app.pointer.gripEdit = false;
  app.pointer.gripFrom = null;
  app.pending.purge = null;
  app.pending.sysvar = null;
  app.setPrompt(t('命令: '));
  app.ui.commandLine?.setTextInputMode(false);
  app.ui.dynamicInput?.clear();
  app.renderer?.setOverlay({ rubberBand: null, windowRect: null, hotGrip: null, dynInput: null, tracking: null });
  if (reply.status === 'cancelled') {
    // What the command had picked is no longer highlighted: the drawing's selection shows again.
    syncSelectionUi(app);
    app.flash(t('命令已取消'));
  } else if (app.bridge.selectionPacked().length > 0) {
    // Only an Escape that cleared something says so; an idle Escape leaves the history alone.
    app.bridge.clearSelection();
    clearSelectionDisplay(app);
    app.flash(t('已清除选择'));
  } else {
    clearSelectionDisplay(app);
  }
  app.render();
}

// ---- grips, Tab cycling, dynamic input ------------------------------------------------------

function tryGripHot(app: InputContext, e: MouseEvent, world: { x: number; y: number }): boolean {
  const grips = app.renderer?.getOverlay().grips ?? [];
  if (!grips.length) return false;
  const scale = app.bridge.view().scale;
  const tol = 8 / (scale || 1);
  const hit = grips.find((g) => Math.hypot(g.x - world.x, g.y - world.y) <= tol);
  if (!hit) return false;
  if (hit.entityId) app.bridge.gripsFor(hit.entityId);
  if ((app.renderer?.getOverlay().selectionIds.length ?? 0) > 1) {
    app.print('多选夹点：仅编辑命中的对象，其余对象保持选中');
  }
  if (e.ctrlKey || e.metaKey) {
    const reply = app.bridge.gripCycleMode();
    app.printRaw(t`夹点模式: ${String(reply.mode ?? 'Stretch')}（继续 Ctrl+点击 切换）`);
    return true;
  }
  app.bridge.gripSelect(hit.index);
  app.pointer.gripEdit = true;
  app.pointer.gripFrom = { world: { x: hit.x, y: hit.y }, client: { x: e.clientX, y: e.clientY }, pressed: true };
  app.renderer?.setOverlay({ hotGrip: hit.index });
  app.setPrompt(t('夹点编辑: 拖拽=Stretch, Ctrl+点击切换模式: '));
  return true;
}

export function updateDynInput(app: InputContext, p: { x: number; y: number }, eff: { x: number; y: number }): void {
  const r = app.renderer;
  if (!r) return;
  const band = r.getOverlay().rubberBand;
  if (!app.view.dynEnabled || !band || !app.commandRunning()) {
    r.setOverlay({ dynInput: null });
    return;
  }
  const dx = eff.x - band.x1;
  const dy = eff.y - band.y1;
  const angle = ((Math.atan2(dy, dx) * 180) / Math.PI + 360) % 360;
  const at = r.worldToCss(p.x, p.y);
  r.setOverlay({ dynInput: { x: at.x, y: at.y, label: Math.hypot(dx, dy).toFixed(2), sub: `<${angle.toFixed(1)}°` } });
}

export function cycleSnapCandidate(app: InputContext): void {
  const { x, y } = app.pointer.lastPointerWorld;
  const { candidates } = app.bridge.querySnapCandidates(x, y);
  if (!candidates.length) {
    app.pointer.snapCycle = null;
    app.flash(t('附近无捕捉点'));
    return;
  }
  const key = `${x.toFixed(1)},${y.toFixed(1)}`;
  if (app.pointer.snapCycle && app.pointer.snapCycle.key === key) {
    app.pointer.snapCycle = { key, index: (app.pointer.snapCycle.index + 1) % candidates.length, pts: candidates };
  } else {
    app.pointer.snapCycle = { key, index: 0, pts: candidates };
  }
  const c = candidates[app.pointer.snapCycle.index]!;
  app.pointer.lastMouseWorld = { x: c.x, y: c.y };
  app.renderer?.setOverlay({ snap: { x: c.x, y: c.y, type: c.type ?? 'cycle' } });
  app.flash(t`捕捉 ${app.pointer.snapCycle.index + 1}/${candidates.length}: ${c.type ?? ''}`);
}

// ---- the pointer-move frame step -------------------------------------------------------------

/**
 * The selection rectangle while the left button drags from an empty spot: a window to the
 * right of the press (solid), a crossing window to the left of it (dashed).
 */
function dragRect(app: InputContext, clientX: number, clientY: number, world: { x: number; y: number }) {
  const down = app.pointer.winSelect.downClient;
  if (!app.pointer.pressOnCanvas || !down || app.view.panning) return null;
  if (Math.hypot(clientX - down.x, clientY - down.y) <= CLICK_RADIUS) return null;
  const { x1, y1 } = app.pointer.winSelect;
  return { x1, y1, x2: world.x, y2: world.y, crossing: clientX < down.x };
}

function pointerStep(app: InputContext, clientX: number, clientY: number): void {
  const r = app.renderer;
  if (!r) return;
  const css = cssPoint(app, clientX, clientY);
  if (app.view.panning) {
    const ratio = dpr();
    app.bridge.pan((clientX - app.view.lastPan.x) * ratio, (clientY - app.view.lastPan.y) * ratio);
    app.view.lastPan = { x: clientX, y: clientY };
    app.render();
    return;
  }
  const world = r.screenToWorldCss(css.x, css.y);
  app.ui.statusBar?.updateCoords(world.x, world.y);
  app.pointer.lastMouseWorld = world;
  app.pointer.lastPointerWorld = world;
  if (app.pointer.gripEdit) {
    const from = app.pointer.gripFrom?.world;
    r.setOverlay({ crosshair: css, rubberBand: from ? { x1: from.x, y1: from.y, x2: world.x, y2: world.y } : null });
    app.render();
    return;
  }
  r.setOverlay({ windowRect: dragRect(app, clientX, clientY, world) });
  const state = app.bridge.commandState();
  if (!app.commandRunning(state)) {
    const osmode = Number(app.bridge.getSysvarValue('OSMODE') ?? 0) || 0;
    const count = osmode !== 0 ? app.bridge.entityCount() : 0;
    if (osmode !== 0 && count > 0 && count <= SNAP_MAX_ENTITIES) {
      const now = performance.now();
      if (now - app.pointer.lastSnapAt >= SNAP_INTERVAL_MS || !app.pointer.lastSnapResult) {
        // The idle marker follows the modes the user chose (OSMODE), as a command's points do.
        const best = app.bridge.querySnapBest(world.x, world.y);
        app.pointer.lastSnapResult = readSnap(best, world.x, world.y);
        app.pointer.lastSnapAt = now;
      }
    } else {
      app.pointer.lastSnapResult = notFound(world.x, world.y);
    }
    const s = app.pointer.lastSnapResult;
    r.setOverlay({
      snap: s?.found ? { x: s.x, y: s.y, type: s.type } : null,
      tracking: null, crosshair: css, rubberBand: null,
    });
    updateDynInput(app, world, world);
    app.render();
    return;
  }
  const reply = app.bridge.pointerMove(world.x, world.y);
  const snap = readSnap(reply.snap, world.x, world.y);
  app.pointer.lastSnapResult = snap;
  app.pointer.lastSnapAt = performance.now();
  const eff = reply.effective && typeof reply.effective.x === 'number' ? reply.effective : snap.found ? snap : world;
  // The marker shows the point a click takes: none when tracking pulls the cursor elsewhere.
  const marked = snap.found && Math.abs(eff.x - snap.x) <= 1e-9 && Math.abs(eff.y - snap.y) <= 1e-9;
  r.setOverlay({
    snap: marked ? { x: snap.x, y: snap.y, type: snap.type } : null,
    tracking: reply, rubberBand: reply.rubberBand ?? null, crosshair: css,
  });
  updateDynInput(app, world, eff);
  app.render();
}

// ---- press, release, wheel, menu, double click -----------------------------------------------

function onMouseDown(app: InputContext, e: MouseEvent): void {
  app.pointer.pressOnCanvas = true;
  app.pointer.contextMenuSeen = false;
  if (e.button === 1 || (e.button === 0 && (app.view.spaceHeld || app.view.panTool || e.altKey))) {
    app.view.panning = true;
    app.view.lastPan = { x: e.clientX, y: e.clientY };
    app.canvas.style.cursor = 'grabbing';
    e.preventDefault();
    return;
  }
  if (e.button !== 0) return;
  const world = worldAt(app, e.clientX, e.clientY);
  if (app.pointer.gripEdit) return;
  const record = () => {
    app.pointer.winSelect = { x1: world.x, y1: world.y, active: false, downClient: { x: e.clientX, y: e.clientY } };
  };
  if (shouldBypassWindowSelect(app)) {
    record();
    return;
  }
  if (tryGripHot(app, e, world)) {
    app.pointer.winSelect = { x1: world.x, y1: world.y, active: false };
    return;
  }
  record();
}

function endPan(app: InputContext): boolean {
  const was = app.view.panning;
  app.view.panning = false;
  if (was) restoreCursor(app);
  return was;
}

function onMouseUp(app: InputContext, e: MouseEvent): void {
  if (!app.pointer.pressOnCanvas) return;
  app.pointer.pressOnCanvas = false;
  if (e.button === 2 && !e.shiftKey && !app.view.panning) {
    const state = app.bridge.commandState();
    if (rightClickIsEnter(app, state)) {
      // Where the menu event comes before the release (Linux), there is no later event to swallow.
      if (!app.pointer.contextMenuSeen) app.pointer.suppressContextMenu = true;
      handleEnter(app);
    }
    endPan(app);
    return;
  }
  if (e.button === 1 || e.button === 2) {
    app.view.panning = false;
    restoreCursor(app);
    return;
  }
  if (e.button !== 0) return;
  if (endPan(app)) return;
  const world = worldAt(app, e.clientX, e.clientY);
  if (app.pointer.gripEdit) {
    const from = app.pointer.gripFrom;
    const onGrip = !!from && Math.hypot(e.clientX - from.client.x, e.clientY - from.client.y) <= CLICK_RADIUS;
    if (from?.pressed) {
      from.pressed = false;
      // A click on a grip makes it hot; the next click places it. A drag places it on release.
      if (onGrip) {
        app.setPrompt(t('指定拉伸点: '));
        return;
      }
    } else if (onGrip) {
      // A second click on the hot grip itself (a double click among them) moves nothing: the
      // grip is let go and the prompt is the idle one again.
      app.pointer.gripEdit = false;
      app.pointer.gripFrom = null;
      app.renderer?.setOverlay({ hotGrip: null, rubberBand: null });
      app.setPrompt(t('命令: '));
      return;
    }
    const reply = app.bridge.gripEditDrag(world.x, world.y);
    app.pointer.gripEdit = false;
    app.pointer.gripFrom = null;
    app.renderer?.setOverlay({ hotGrip: null, rubberBand: null });
    app.setPrompt(t('命令: '));
    if (reply.status === 'ok') app.flash(t`夹点${String(reply.mode ?? t('编辑'))}完成`);
    else app.flash(String(reply.message ?? ''));
    syncSelectionUi(app);
    return;
  }
  const down = app.pointer.winSelect.downClient;
  const drag = !!down && Math.hypot(e.clientX - down.x, e.clientY - down.y) > CLICK_RADIUS;
  const crossing = !!down && e.clientX < down.x;
  const { x1, y1 } = app.pointer.winSelect;
  app.pointer.winSelect = { x1, y1, active: false };
  app.renderer?.setOverlay({ windowRect: null });
  if (shouldBypassWindowSelect(app)) {
    if (!drag) {
      handleClick(app, world.x, world.y, e.shiftKey);
      return;
    }
    const ids = app.bridge.selectWindow(x1, y1, world.x, world.y, crossing);
    if (ids === null) {
      app.updateCommandLinePrompt(app.bridge.commandState());
      const state = app.bridge.commandState();
      if (app.commandRunning(state) && state.windowEndsStep === true) {
        app.updateCommandLinePrompt(app.bridge.enterText(''));
      }
      app.render();
    }
    return;
  }
  if (!drag) {
    if (app.pending.zoomWindow) zoomWindowCorner(app, world);
    else handleClick(app, world.x, world.y, e.shiftKey);
    return;
  }
  if (app.pending.zoomWindow) {
    app.pending.zoomWindow = false;
    app.pending.zoomCorner = null;
    app.bridge.zoomWindow(x1, y1, world.x, world.y);
    app.ui.statusBar?.updateZoom(app.bridge.view().scale);
    app.flash(t('窗口缩放'));
    return;
  }
  // Shift adds to a selection the window would replace (PICKADD 0) or takes the window out of it
  // (PICKADD 2): only then is the selection before the window needed, and the kernel told the
  // result. Otherwise the kernel's own answer to the window is the selection.
  const add = pickAdd(app);
  const shiftEdit = e.shiftKey && (add === 0 || add === 2);
  const current = shiftEdit ? app.bridge.selectionIds() : [];
  const windowIds = app.bridge.selectWindowPacked(x1, y1, world.x, world.y, crossing);
  if (windowIds === null) {
    app.updateCommandLinePrompt(app.bridge.commandState());
    app.render();
    return;
  }
  let next: SelectedIds;
  if (add === 0 && !e.shiftKey) {
    next = windowIds;
  } else if (shiftEdit) {
    let edited: string[];
    if (add === 0) {
      edited = union(current, windowIds.ids());
    } else {
      const taken = new Set(windowIds.ids());
      edited = current.filter((id) => !taken.has(id));
    }
    app.bridge.selectByIds(edited);
    next = edited;
  } else {
    // The kernel added the window to what it held, in order: reading that once costs less than
    // sending a whole drawing's ids back.
    next = app.bridge.selectionPacked();
  }
  showSelection(app, next);
  syncSelectionUiFromIds(app, next);
  app.flash(`${t`选择 ${next.length} 个对象`}${t(crossing ? ' (交叉)' : ' (窗口)')}`);
}

/** The ids of both in order, each once: a set beside the list, so a window over a whole drawing costs what it holds. */
function union(a: readonly string[], b: readonly string[]): string[] {
  const out = [...a];
  const held = new Set(a);
  for (const id of b) {
    if (held.has(id)) continue;
    held.add(id);
    out.push(id);
  }
  return out;
}

function onWheel(app: InputContext, e: WheelEvent): void {
  e.preventDefault();
  const ratio = dpr();
  if (e.ctrlKey || e.metaKey) {
    const p = cssPoint(app, e.clientX, e.clientY);
    app.bridge.zoomAt(e.deltaY > 0 ? 0.9 : 1.1, p.x * ratio, p.y * ratio);
    app.ui.statusBar?.updateZoom(app.bridge.view().scale);
  } else {
    app.bridge.pan(-e.deltaX * ratio, -e.deltaY * ratio);
  }
  app.render();
}

/**
 * A right click is Enter while a command runs and waits for a point (or offers no options):
 * it ends LINE, POLYLINE and the other point-collecting commands. A prompt that only asks for a
 * keyword shows its options in the menu instead.
 */
function rightClickIsEnter(app: InputContext, state: CommandReply): boolean {
  const options = Array.isArray(state.options) ? state.options : [];
  return app.commandRunning(state) && app.pending.modify.kind === 'none'
    && (options.length === 0 || state.requiresPoint === true);
}

function splitOption(option: string): { keyword: string; label: string } {
  const i = option.indexOf('/');
  if (i < 0) return { keyword: option, label: option };
  const keyword = option.slice(0, i);
  const label = option.slice(i + 1);
  return { keyword, label: label || keyword };
}

function onContextMenu(app: InputContext, e: MouseEvent): void {
  e.preventDefault();
  app.pointer.contextMenuSeen = true;
  if (app.pointer.suppressContextMenu) {
    app.pointer.suppressContextMenu = false;
    return;
  }
  if (app.view.panning) return;
  if (e.shiftKey) {
    fire(document, 'osnap-override:show', { x: e.clientX, y: e.clientY });
    return;
  }
  const state = app.bridge.commandState();
  const options = Array.isArray(state.options) ? state.options.map(String) : [];
  if (app.commandRunning(state)) {
    if (options.length && !rightClickIsEnter(app, state)) {
      app.ui.contextMenu?.show({
        x: e.clientX, y: e.clientY, commandOptions: options.map(splitOption), activeCommand: String(state.command ?? ''),
      });
    }
    return;
  }
  if (app.pending.modify.kind !== 'none') {
    app.ui.contextMenu?.show({
      x: e.clientX, y: e.clientY,
      commandOptions: [{ keyword: 'Enter', label: t('确认') }, { keyword: 'Esc', label: t('取消') }],
      activeCommand: app.pending.modify.kind.toUpperCase(),
    });
    return;
  }
  const ids = app.bridge.selectionIds();
  app.ui.contextMenu?.show({ x: e.clientX, y: e.clientY, selectionCount: ids.length, entityId: ids[0] });
}

function onDblClick(app: InputContext, e: MouseEvent): void {
  // In a paper layout a double click inside a viewport works the model through it, and one off
  // every viewport while doing so returns to paper space.
  const at = worldAt(app, e.clientX, e.clientY);
  if (paperDoubleClick(app, at.x, at.y)) {
    // The double click's first click picked what lay there in the other space.
    app.bridge.clearSelection();
    clearSelectionDisplay(app);
    app.render();
    return;
  }
  app.bridge.zoomExtents();
  app.ui.statusBar?.updateZoom(app.bridge.view().scale);
  app.render();
}

// ---- keys -----------------------------------------------------------------------------------

function onKeyDown(app: InputContext, e: KeyboardEvent): void {
  // A dialog's own keys stay its own: Enter or Space on its focused button presses the button
  // rather than ending the kernel's command behind it.
  if (isTextField(e.target) || dialogOwnsKey(e)) return;
  if (e.key === 'Escape') {
    e.preventDefault();
    if (app.ui.textWindow?.isVisible()) {
      app.ui.textWindow.hide();
      return;
    }
    if (escapeToPaperSpace(app)) return;
    cancelActive(app);
    return;
  }
  const cl = app.ui.commandLine;
  const typed = cl !== null && cl.pendingText().trim() !== '';
  if ((e.key === 'Enter' || e.key === ' ') && typed) {
    e.preventDefault();
    cl.submitTyped();
    return;
  }
  if (e.key === 'Enter') {
    e.preventDefault();
    handleEnter(app);
    return;
  }
  if (e.key === ' ') {
    e.preventDefault();
    if (app.commandRunning()) {
      handleEnter(app);
    } else if (!e.repeat) {
      app.view.spaceHeld = true;
      app.canvas.style.cursor = 'grab';
    }
    return;
  }
  if (e.key === 'Tab') {
    e.preventDefault();
    // A word typed on the canvas is completed like one typed in the command line.
    if (typed) cl.complete();
    else cycleSnapCandidate(app);
    return;
  }
  // Typing anywhere in the drawing area goes to the command line; nothing runs before Enter or
  // Space ends the line, so "REC" never starts ERASE on its first letter.
  if (e.key.length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey && cl) {
    e.preventDefault();
    cl.typeKey(e.key);
  }
}

function onKeyUp(app: InputContext, e: KeyboardEvent): void {
  if (e.key !== ' ') return;
  app.view.spaceHeld = false;
  if (!app.view.panning) app.canvas.style.cursor = app.view.panTool ? 'grab' : '';
}

export function setupCanvasEvents(app: InputContext & Pick<PageContext, 'flushRender'>): void {
  const canvas = app.canvas;
  let pending: { x: number; y: number } | null = null;
  const guarded = <E extends Event>(fn: (app: InputContext, e: E) => void) => (e: E) => app.guard(() => fn(app, e));
  const move = (e: MouseEvent) => {
    pending = { x: e.clientX, y: e.clientY };
  };
  // A press keeps its place behind a release or an Enter that waits for the busy mark.
  const down = (e: MouseEvent) => app.followInput(() => onMouseDown(app, e));
  const wheel = guarded(onWheel);
  const menu = guarded(onContextMenu);
  const dbl = guarded(onDblClick);
  // A release ends a window, places a grip or gives a command its last point: work that may be
  // long on a large drawing.
  const up = (e: MouseEvent) => app.runInput(() => onMouseUp(app, e));
  const keyDown = guarded(onKeyDown);
  const keyUp = guarded(onKeyUp);
  canvas.addEventListener('mousemove', move);
  canvas.addEventListener('mousedown', down);
  canvas.addEventListener('wheel', wheel, { passive: false });
  canvas.addEventListener('contextmenu', menu);
  canvas.addEventListener('dblclick', dbl);
  window.addEventListener('mouseup', up);
  window.addEventListener('keydown', keyDown);
  window.addEventListener('keyup', keyUp);
  const removeDialogGuard = installDialogKeyGuard();
  app.life.onDispose(() => {
    removeDialogGuard();
    canvas.removeEventListener('mousemove', move);
    canvas.removeEventListener('mousedown', down);
    canvas.removeEventListener('wheel', wheel);
    canvas.removeEventListener('contextmenu', menu);
    canvas.removeEventListener('dblclick', dbl);
    window.removeEventListener('mouseup', up);
    window.removeEventListener('keydown', keyDown);
    window.removeEventListener('keyup', keyUp);
  });
  const frame = () => {
    if (app.life.disposed) return;
    // A move made just before a click started an edit in steps waits for the edit's end: the
    // kernel would finish the edit at once to answer it.
    if (pending && document.documentElement.dataset.working === undefined) {
      const p = pending;
      pending = null;
      app.guard(() => pointerStep(app, p.x, p.y));
      // The step ran inside this frame: its picture belongs to this frame, not the next.
      app.guard(() => app.flushRender());
    }
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
}
