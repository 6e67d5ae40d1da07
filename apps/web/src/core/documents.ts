// Document tabs on the controller's side: the kernel holds the drawing of the active tab, every
// other tab's drawing is kept here as a DXF snapshot with its name and view. Switching stores the
// current drawing in the tab being left and loads the chosen tab's snapshot into the kernel.
import type { ViewRecord } from '../bridge/kernel_bridge';
import { t } from '../i18n/i18n';
import { MdiManager } from '../widgets/mdi_manager';
import { MdiViewportRenderer, MdiWindowManager } from '../widgets/mdi_windows';
import type { CadApp } from './app';

export const UNTITLED = 'Drawing1';

export interface DocumentSnapshot {
  dxf: string;
  filename: string;
  view: Pick<ViewRecord, 'scale' | 'offsetX' | 'offsetY'>;
}

/** The part of a path after its last slash or backslash. */
export function baseName(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return cut >= 0 ? path.slice(cut + 1) : path;
}

export function newDocId(app: CadApp): string {
  app.docCounter += 1;
  return `doc-${Date.now()}-${app.docCounter}`;
}

export function snapshotActiveDoc(app: CadApp): DocumentSnapshot {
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
export function rememberCleanState(app: CadApp): void {
  app.cleanDataVersion = app.bridge.dataVersion();
}

/**
 * Document windows take the size of the drawing area: the manager's area follows its container,
 * and windows that covered the whole old area cover the whole new one.
 */
function followDrawingArea(app: CadApp): void {
  const container = app.mdiViewportRenderer?.container;
  const m = app.mdiWindowManager;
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

function addWindow(app: CadApp, id: string, title: string): void {
  followDrawingArea(app);
  app.mdiWindowManager?.addViewport(id, title);
  app.mdiWindowManager?.activateViewport(id);
}

/** Builds the tab strip and the document windows with the first document, "Drawing1". */
export function setupDocuments(app: CadApp): void {
  const windows = new MdiWindowManager();
  const frames = new MdiViewportRenderer();
  app.mdiWindowManager = windows;
  app.mdiViewportRenderer = frames;
  frames.setContainer(document.getElementById('mdi-viewport-container'));
  windows.setOnViewportChange(() => renderMDIViewports(app));
  frames.setActions({
    onActivate: (id) => {
      windows.activateViewport(id);
      app.mdi?.activateDocument(id);
    },
    onClose: (id) => {
      app.mdi?.closeDocument(id);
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
  app.disposers.push(() => window.removeEventListener('resize', onResize));

  const mdi = new MdiManager(document.getElementById('mdi-tab-container'));
  app.mdi = mdi;
  const first = newDocId(app);
  mdi.openDocument(first, UNTITLED);
  addWindow(app, first, UNTITLED);
  mdi.activateDocument(first);
  mdi.setOnDocumentSwitched((id, previousId) => switchToDocument(app, id, previousId));
  mdi.setOnBeforeClose((id) => confirmClose(app, id));
  mdi.setOnDocumentClosed((id) => afterClose(app, id));
  rememberCleanState(app);
}

export function renderMDIViewports(app: CadApp): void {
  followDrawingArea(app);
  app.mdiViewportRenderer?.render(app.mdiWindowManager?.getAllViewports() ?? []);
}

function applyView(app: CadApp, snapshot: DocumentSnapshot): void {
  const { scale, offsetX, offsetY } = snapshot.view;
  if (Number.isFinite(scale) && scale > 0) {
    app.bridge.setView(scale, offsetX, offsetY);
    app.statusBar?.updateZoom(scale);
  } else {
    app.zoomExtents();
  }
}

export function switchToDocument(app: CadApp, id: string, previousId: string | null): void {
  if (app.switchingDoc) return;
  const snapshot = app.docSnapshots.get(id);
  if (!snapshot || id === previousId) return;
  app.switchingDoc = true;
  try {
    // A document closed a moment ago needs no snapshot: its records are being dropped.
    if (previousId !== null && app.mdi?.documents.has(previousId)) {
      app.docSnapshots.set(previousId, snapshotActiveDoc(app));
    }
    app.bridge.invalidateDisplayCache();
    try {
      // A snapshot the kernel could not write holds no text: it comes back as an empty drawing
      // rather than leaving the previous document's drawing under this tab.
      if (snapshot.dxf === '') app.bridge.clear();
      else app.bridge.loadDxf(snapshot.dxf);
    } catch {
      app.bridge.clear();
    }
    app.bridge.setFilename(snapshot.filename);
  } finally {
    app.switchingDoc = false;
  }
  rememberCleanState(app);
  app.renderer?.setOverlay({ grips: [], selectionIds: [] });
  applyView(app, snapshot);
  app.syncLayersUi();
  app.flash(t`切换到 ${snapshot.filename}`);
}

/** After a successful open: a tab for the drawing now in the kernel. */
export function mdiOpenIntoTab(app: CadApp, name: string): void {
  const mdi = app.mdi;
  if (!mdi) return;
  const id = newDocId(app);
  const title = baseName(name);
  mdi.openDocument(id, title, name);
  mdi.activateDocument(id);
  addWindow(app, id, title);
  app.docSnapshots.set(id, snapshotActiveDoc(app));
  rememberCleanState(app);
}

/** Asks before closing a document with unsaved changes; the answer may come later (the host). */
export async function confirmClose(app: CadApp, id: string): Promise<boolean> {
  const doc = app.mdi?.documents.get(id);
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
function clearKernelDrawing(app: CadApp): void {
  app.switchingDoc = true;
  try {
    app.bridge.invalidateDisplayCache();
    app.bridge.clear();
    app.bridge.setFilename(UNTITLED);
  } finally {
    app.switchingDoc = false;
  }
  rememberCleanState(app);
}

function afterClose(app: CadApp, id: string): void {
  app.docSnapshots.delete(id);
  app.mdiWindowManager?.removeViewport(id);
  if ((app.mdi?.getDocumentCount() ?? 0) > 0) {
    renderMDIViewports(app);
    return;
  }
  app.docSnapshots.clear();
  const fresh = newDocId(app);
  clearKernelDrawing(app);
  app.renderer?.setOverlay({ grips: [], selectionIds: [] });
  app.mdi?.openDocument(fresh, UNTITLED);
  addWindow(app, fresh, UNTITLED);
  app.mdi?.activateDocument(fresh);
  app.zoomExtents();
  app.syncLayersUi();
  app.flash(t('已关闭所有文档'));
}

export function mdiCloseAll(app: CadApp): void {
  const mdi = app.mdi;
  if (!mdi) return;
  for (const doc of mdi.getAllDocuments()) {
    mdi.closeDocument(doc.id);
    app.mdiWindowManager?.removeViewport(doc.id);
  }
  renderMDIViewports(app);
}

/** NEW: an empty "Drawing1" in the current tab. */
export function newDrawing(app: CadApp): void {
  clearKernelDrawing(app);
  const active = app.mdi?.getActiveDocument();
  if (active) {
    app.docSnapshots.delete(active.id);
    app.mdi?.retitleDocument(active.id, UNTITLED);
    app.mdiWindowManager?.retitleViewport(active.id, UNTITLED);
    app.mdi?.markClean(active.id);
  }
  app.renderer?.setOverlay({ grips: [], selectionIds: [] });
  app.zoomExtents();
  app.syncLayersUi();
  app.flash(t('新建图形'));
}

/** The kernel reports changes since the drawing was loaded or last saved. */
export function activeDrawingChanged(app: CadApp): boolean {
  return app.bridge.isModified() && app.bridge.dataVersion() !== app.cleanDataVersion;
}

/** Called after every drawn frame: a changed drawing marks its tab. */
export function markDirtyAfterFrame(app: CadApp): void {
  const active = app.mdi?.getActiveDocument();
  if (!active || app.switchingDoc || active.isDirty) return;
  if (activeDrawingChanged(app)) app.mdi?.markDirty(active.id);
}
