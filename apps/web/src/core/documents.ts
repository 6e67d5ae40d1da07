// Document tabs on the controller's side: every tab's drawing is a live document of the kernel
// with its own history, selection, running command and view. Switching tabs switches the
// kernel's active document; no drawing is written out or read again.
import { t } from '../i18n/i18n';
import { syncSelectionUi, type InputContext } from '../input/canvas_input';
import { MdiManager, type MdiDocument } from '../widgets/mdi_manager';
import { MdiViewportRenderer, MdiWindowManager } from '../widgets/mdi_windows';
import { newPendingQuestions, type DocumentSnapshot, type PageContext } from './page_state';
import { syncDrawingAidStatus } from './panels';
import { syncStatusToggles } from './toggles';

export type { DocumentSnapshot } from './page_state';

/** What the document tabs read and write. */
export type DocsContext = Pick<PageContext, 'tabs'> & InputContext;

export const UNTITLED = 'Drawing1';
export const PRODUCT_NAME = 'Morvanta';

/** The window frame's title: the active drawing, marked while it has unsaved changes. */
export function windowTitle(doc: Pick<MdiDocument, 'title' | 'isDirty'> | null): string {
  return doc ? `${doc.title}${doc.isDirty ? ' *' : ''} - ${PRODUCT_NAME}` : PRODUCT_NAME;
}

/** Fits the drawing into the view and shows the new zoom. */
export function zoomExtents(app: Pick<PageContext, 'bridge' | 'ui'>): void {
  app.bridge.zoomExtents();
  app.ui.statusBar?.updateZoom(app.bridge.view().scale);
}

/** The sheet an empty drawing shows first, in drawing units (an A3 sheet in millimetres). */
export const FIRST_SHEET = { width: 420, height: 297 };
const FIRST_MARGIN_CSS = 40;

/**
 * The first view of a drawing: a drawing with content fits its extents; an empty one shows the
 * first sheet with the origin near the lower left corner, so positive x and y are in view.
 */
export function firstView(app: Pick<PageContext, 'bridge' | 'ui' | 'canvas'>): void {
  if (app.bridge.entityCount() > 0) {
    zoomExtents(app);
    return;
  }
  const width = app.canvas.width;
  const height = app.canvas.height;
  const ratio = width / Math.max(1, app.canvas.getBoundingClientRect().width) || 1;
  const margin = FIRST_MARGIN_CSS * ratio;
  const scale = Math.min((width - 2 * margin) / FIRST_SHEET.width, (height - 2 * margin) / FIRST_SHEET.height);
  if (!(scale > 0) || !Number.isFinite(scale)) {
    zoomExtents(app);
    return;
  }
  app.bridge.setView(scale, margin, height - margin);
  app.ui.statusBar?.updateZoom(scale);
}

/**
 * Brings the layer panel and the layout tabs in line with the drawing, when there is one, and then the status bar's
 * current colour, linetype and lineweight, its drawing-aid toggles and the snap panel: another
 * drawing brings its own.
 */
export function syncLayersUi(app: Pick<PageContext, 'ui' | 'bridge'>): void {
  app.ui.layersSync?.();
  app.ui.layoutTabsSync?.();
  syncDrawingAidStatus(app);
  syncStatusToggles(app);
}

/** The part of a path after its last slash or backslash. */
export function baseName(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut >= 0 ? path.slice(cut + 1) : path;
}

export function newDocId(app: DocsContext): string {
  app.tabs.counter += 1;
  return `doc-${Date.now()}-${app.tabs.counter}`;
}

/** The active drawing written out with its name and view (to carry it over a page reload). */
export function snapshotActiveDoc(app: DocsContext): DocumentSnapshot {
  let dxf = '';
  try {
    dxf = app.bridge.saveDxfToString();
  } catch {
    dxf = '';
  }
  const v = app.bridge.view();
  return { dxf, filename: app.bridge.filename() ?? UNTITLED, view: { scale: v.scale, offsetX: v.offsetX, offsetY: v.offsetY } };
}

/** The drawing as it is now counts as saved: frames mark the tab dirty only after a change. */
export function rememberCleanState(app: DocsContext): void {
  app.tabs.cleanDataVersion = app.bridge.dataVersion();
}

/**
 * Document windows take the size of the drawing area: the manager's area follows its container,
 * and windows that covered the whole old area cover the whole new one.
 */
function followDrawingArea(app: DocsContext): void {
  const container = app.tabs.frames?.container;
  const m = app.tabs.windows;
  if (!container || !m) return;
  const width = container.clientWidth;
  const height = container.clientHeight;
  if (width <= 0 || height <= 0 || (width === m.containerWidth && height === m.containerHeight)) return;
  for (const w of m.viewports.values()) {
    if (!w.isMinimized && w.x === 0 && w.y === 0 && w.width === m.containerWidth && w.height === m.containerHeight) {
      w.width = width;
      w.height = height;
    }
  }
  m.setContainerSize(width, height);
}

/** A document window for a new tab, made the active one. */
export function addWindow(app: DocsContext, id: string, title: string): void {
  followDrawingArea(app);
  app.tabs.windows?.addViewport(id, title);
  app.tabs.windows?.activateViewport(id);
}

/** Builds the tab strip and the document windows with the first document, "Drawing1". */
export function setupDocuments(app: DocsContext): void {
  const windows = new MdiWindowManager();
  const frames = new MdiViewportRenderer();
  app.tabs.windows = windows;
  app.tabs.frames = frames;
  frames.setContainer(document.getElementById('mdi-viewport-container'));
  windows.setOnViewportChange(() => renderMDIViewports(app));
  frames.setActions({
    onActivate: (id) => {
      windows.activateViewport(id);
      app.tabs.mdi?.activateDocument(id);
    },
    onClose: (id) => {
      app.tabs.mdi?.closeDocument(id);
      windows.removeViewport(id);
      renderMDIViewports(app);
    },
    onMinimize: () => {
      windows.arrangeIcons();
      renderMDIViewports(app);
    },
    onMaximize: (id) => {
      windows.restoreViewport(id);
      renderMDIViewports(app);
    },
  });

  const onResize = () => renderMDIViewports(app);
  window.addEventListener('resize', onResize);
  app.life.onDispose(() => window.removeEventListener('resize', onResize));

  const mdi = new MdiManager(document.getElementById('mdi-tab-container'));
  app.tabs.mdi = mdi;
  mdi.setOnTabsChanged(() => {
    document.title = windowTitle(mdi.getActiveDocument());
  });
  const first = newDocId(app);
  mdi.openDocument(first, UNTITLED);
  app.tabs.kernelIds.set(first, app.bridge.activeDocument());
  addWindow(app, first, UNTITLED);
  mdi.activateDocument(first);
  mdi.setOnDocumentSwitched((id, previousId) => switchToDocument(app, id, previousId));
  mdi.setOnBeforeClose((id) => confirmClose(app, id));
  mdi.setOnDocumentClosed((id) => afterClose(app, id));
  rememberCleanState(app);
}

export function renderMDIViewports(app: DocsContext): void {
  followDrawingArea(app);
  app.tabs.frames?.render(app.tabs.windows?.getAllViewports() ?? []);
}

/**
 * The page's own questions (a pick, a zoom window, ID or DIST points) belong to the drawing they
 * were asked in; so does a LISP program waiting for input, which ends rather than take a point
 * of another drawing.
 */
function dropPageQuestions(app: DocsContext): void {
  if (app.pending.lisp) app.bridge.lispCancel();
  Object.assign(app.pending, newPendingQuestions(), { lispMode: app.pending.lispMode });
  app.pointer.gripEdit = false;
  app.pointer.gripFrom = null;
  app.view.panTool = false;
  app.canvas.style.cursor = '';
  app.ui.dynamicInput?.clear();
  app.renderer?.setOverlay({ rubberBand: null, windowRect: null, hotGrip: null, dynInput: null, tracking: null });
}

/** The tab's drawing is the kernel's active document (the tab was just made, or it is shown). */
function isKernelActive(app: DocsContext, id: string): boolean {
  const kernelId = app.tabs.kernelIds.get(id);
  return kernelId !== undefined && kernelId === app.bridge.activeDocument();
}

/**
 * Before the kernel shows another drawing: an edit made in the tab's drawing since the last drawn
 * frame still marks the tab it was made in.
 */
export function markTabBeforeLeaving(app: DocsContext, id: string): void {
  const doc = app.tabs.mdi?.documents.get(id);
  if (doc && !doc.isDirty && isKernelActive(app, id) && activeDrawingChanged(app)) app.tabs.mdi?.markDirty(id);
}

export function switchToDocument(app: DocsContext, id: string, previousId: string | null): void {
  if (app.tabs.switching) return;
  const kernelId = app.tabs.kernelIds.get(id);
  if (kernelId === undefined || id === previousId) return;
  if (previousId !== null) markTabBeforeLeaving(app, previousId);
  dropPageQuestions(app);
  app.tabs.switching = true;
  try {
    if (!app.bridge.switchDocument(kernelId)) {
      // The kernel lost the drawing: the tab shows an empty one rather than another tab's.
      app.tabs.kernelIds.set(id, app.bridge.createDocument());
      app.bridge.setFilename(app.tabs.mdi?.documents.get(id)?.filePath ?? UNTITLED);
    }
  } finally {
    app.tabs.switching = false;
  }
  // A save under another name while the tab waited names the drawing now; a drawing without a
  // name takes the untitled one.
  const name = app.tabs.mdi?.documents.get(id)?.filePath ?? app.bridge.filename() ?? UNTITLED;
  if (app.bridge.filename() !== name) app.bridge.setFilename(name);
  rememberCleanState(app);
  // The drawing window shown is the tab's own, under its own name.
  app.tabs.windows?.activateViewport(id);
  app.ui.statusBar?.updateZoom(app.bridge.view().scale);
  syncSelectionUi(app);
  app.updateCommandLinePrompt(app.bridge.commandState());
  syncLayersUi(app);
  app.render();
  app.flash(t`切换到 ${name}`);
}

/** After a successful open: a tab for the kernel's document the drawing was read into. */
export function mdiOpenIntoTab(app: DocsContext, name: string, kernelId: number): void {
  const mdi = app.tabs.mdi;
  if (!mdi) return;
  const id = newDocId(app);
  const title = baseName(name);
  // The kernel shows the new drawing already: the tab is mapped once it is active.
  mdi.openDocument(id, title, name);
  mdi.activateDocument(id);
  app.tabs.kernelIds.set(id, kernelId);
  addWindow(app, id, title);
  rememberCleanState(app);
}

/** Asks before closing a document with unsaved changes; the answer may come later (the host). */
export async function confirmClose(app: DocsContext, id: string): Promise<boolean> {
  const doc = app.tabs.mdi?.documents.get(id);
  if (!doc) return false;
  const modified = doc.isDirty || (doc.isActive && activeDrawingChanged(app));
  if (!modified) return true;
  const question = t`「${doc.title || t('文档')}」已修改，确定关闭？未保存更改将丢失。`;
  try {
    return (await Promise.resolve(window.confirm(question))) === true;
  } catch {
    return false;
  }
}

/** Empties the kernel's drawing under the untitled name; the change is not a user edit. */
function clearKernelDrawing(app: DocsContext): void {
  app.tabs.switching = true;
  try {
    app.bridge.invalidateDisplayCache();
    app.bridge.clear();
    app.bridge.setFilename(UNTITLED);
  } finally {
    app.tabs.switching = false;
  }
  rememberCleanState(app);
}

/** The closed tab's kernel document goes, and with it all the memory its drawing held. */
function afterClose(app: DocsContext, id: string): void {
  const kernelId = app.tabs.kernelIds.get(id);
  app.tabs.kernelIds.delete(id);
  app.tabs.windows?.removeViewport(id);
  const remaining = app.tabs.mdi?.getDocumentCount() ?? 0;
  if (remaining > 0) {
    if (kernelId !== undefined) app.bridge.closeDocument(kernelId);
    renderMDIViewports(app);
    return;
  }
  // The last tab: the kernel gives way to a new empty drawing for the fresh "Drawing1".
  const fresh = newDocId(app);
  dropPageQuestions(app);
  app.tabs.switching = true;
  try {
    const reply = kernelId !== undefined ? app.bridge.closeDocument(kernelId) : null;
    const active = reply?.status === 'ok' && typeof reply.active === 'number' ? reply.active : null;
    app.tabs.kernelIds.set(fresh, active ?? app.bridge.activeDocument());
  } finally {
    app.tabs.switching = false;
  }
  clearKernelDrawing(app);
  syncSelectionUi(app);
  app.updateCommandLinePrompt(app.bridge.commandState());
  app.tabs.mdi?.openDocument(fresh, UNTITLED);
  addWindow(app, fresh, UNTITLED);
  app.tabs.mdi?.activateDocument(fresh);
  firstView(app);
  syncLayersUi(app);
  app.flash(t('已关闭所有文档'));
}

export function mdiCloseAll(app: DocsContext): void {
  const mdi = app.tabs.mdi;
  if (!mdi) return;
  for (const doc of mdi.getAllDocuments()) {
    mdi.closeDocument(doc.id);
    app.tabs.windows?.removeViewport(doc.id);
  }
  renderMDIViewports(app);
}

/** NEW: an empty "Drawing1" in the current tab. */
export function newDrawing(app: DocsContext): void {
  clearKernelDrawing(app);
  const active = app.tabs.mdi?.getActiveDocument();
  if (active) {
    app.tabs.mdi?.retitleDocument(active.id, UNTITLED);
    app.tabs.windows?.retitleViewport(active.id, UNTITLED);
    app.tabs.mdi?.markClean(active.id);
  }
  app.renderer?.setOverlay({ grips: [], selectionIds: [] });
  firstView(app);
  syncLayersUi(app);
  app.flash(t('新建图形'));
}

/** The kernel reports changes since the drawing was loaded or last saved. */
export function activeDrawingChanged(app: DocsContext): boolean {
  return app.bridge.isModified() && app.bridge.dataVersion() !== app.tabs.cleanDataVersion;
}

/** Called after every drawn frame: a changed drawing marks its tab. */
export function markDirtyAfterFrame(app: DocsContext): void {
  const active = app.tabs.mdi?.getActiveDocument();
  if (!active || app.tabs.switching || active.isDirty) return;
  if (activeDrawingChanged(app)) app.tabs.mdi?.markDirty(active.id);
}
