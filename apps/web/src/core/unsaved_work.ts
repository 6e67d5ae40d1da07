// Work the user has not saved is never dropped silently: the names of modified drawings for the
// host's quit question, the browser's question before the page is left, and the open drawings
// carried over the reload that switches the interface language.
import { getLocale, setLocale, t, type Locale } from '../i18n/i18n';
import {
  activeDrawingChanged, addWindow, newDocId, snapshotActiveDoc, type DocsContext, type DocumentSnapshot,
} from './documents';

/** Where the open drawings wait during the reload of a language switch (this tab only). */
export const CARRY_KEY = 'vexlora.carried-drawings.v1';

interface CarriedDoc {
  title: string;
  filePath?: string;
  dirty: boolean;
  active: boolean;
  snapshot: DocumentSnapshot;
}

/** The titles of the open drawings with changes that were not saved. */
export function unsavedTitles(app: DocsContext): string[] {
  const mdi = app.tabs.mdi;
  if (!mdi) return [];
  return mdi.getAllDocuments()
    .filter((d) => d.isDirty || (d.isActive && activeDrawingChanged(app)))
    .map((d) => d.title);
}

/**
 * Asks before the page is left (closed, reloaded, navigated away) while a drawing has unsaved
 * changes, and offers the host the list of such drawings for its own quit question.
 */
export function installUnloadGuard(app: DocsContext): void {
  const onBeforeUnload = (e: BeforeUnloadEvent) => {
    if (app.tabs.leaving || unsavedTitles(app).length === 0) return;
    e.preventDefault();
    // Older engines ask only when a non-empty text is set; the text itself is never shown.
    e.returnValue = 'unsaved';
  };
  window.addEventListener('beforeunload', onBeforeUnload);
  const w = window as unknown as { __vexlora_unsaved?: () => string[] };
  const list = () => unsavedTitles(app);
  w.__vexlora_unsaved = list;
  app.life.onDispose(() => {
    window.removeEventListener('beforeunload', onBeforeUnload);
    // A page controller that is replaced may end after its successor began: only its own goes.
    if (w.__vexlora_unsaved === list) delete w.__vexlora_unsaved;
  });
}

/** Every open drawing written out: each tab's kernel document is made active in turn for it. */
function carriedDocs(app: DocsContext): CarriedDoc[] {
  const mdi = app.tabs.mdi;
  if (!mdi) return [];
  const activeChanged = activeDrawingChanged(app);
  const shown = app.bridge.activeDocument();
  const out: CarriedDoc[] = [];
  app.tabs.switching = true;
  try {
    for (const doc of mdi.getAllDocuments()) {
      const kernelId = app.tabs.kernelIds.get(doc.id);
      if (kernelId === undefined || (kernelId !== app.bridge.activeDocument() && !app.bridge.switchDocument(kernelId))) continue;
      const dirty = doc.isDirty || (doc.isActive && activeChanged);
      out.push({
        title: doc.title, ...(doc.filePath !== undefined ? { filePath: doc.filePath } : {}), dirty, active: doc.isActive,
        snapshot: snapshotActiveDoc(app),
      });
    }
  } finally {
    if (app.bridge.activeDocument() !== shown) app.bridge.switchDocument(shown);
    app.tabs.switching = false;
  }
  return out;
}

/**
 * Switches the interface language, which reloads the page. The open drawings are stored for
 * this browser tab first and come back after the reload; when they cannot be stored and some
 * have unsaved changes, the user is asked before anything is lost.
 */
export function switchLanguage(app: DocsContext, target: Locale): void {
  if (target === getLocale()) return;
  let stored = false;
  try {
    sessionStorage.setItem(CARRY_KEY, JSON.stringify(carriedDocs(app)));
    stored = true;
  } catch {
    // Too large for the storage, or storage switched off: ask below.
  }
  if (!stored) {
    const unsaved = unsavedTitles(app);
    if (unsaved.length > 0 && !window.confirm(t`切换语言会重新载入页面，未保存的图形将丢失：${unsaved.join(t('、'))}。继续？`)) {
      app.flash(t('已取消切换语言'));
      return;
    }
  }
  app.tabs.leaving = true;
  setLocale(target);
}

function takeCarried(): CarriedDoc[] {
  let text: string | null = null;
  try {
    text = sessionStorage.getItem(CARRY_KEY);
    sessionStorage.removeItem(CARRY_KEY);
  } catch {
    return [];
  }
  if (!text) return [];
  try {
    const list = JSON.parse(text) as unknown;
    return Array.isArray(list) ? list.filter((d): d is CarriedDoc => !!d && typeof d === 'object'
      && typeof (d as CarriedDoc).title === 'string' && typeof (d as CarriedDoc).snapshot?.dxf === 'string') : [];
  } catch {
    return [];
  }
}

/**
 * A carried drawing read into a kernel document of its own, with its name and view; one the
 * kernel could not write or read back comes back empty rather than as another tab's drawing.
 */
function carriedIntoKernel(app: DocsContext, snapshot: DocumentSnapshot): number {
  const reply = snapshot.dxf === '' ? null : app.bridge.openDxfDocument(snapshot.dxf);
  const id = reply?.status === 'ok' && typeof reply.document === 'number' ? reply.document : app.bridge.createDocument();
  app.bridge.setFilename(snapshot.filename);
  const { scale, offsetX, offsetY } = snapshot.view;
  if (Number.isFinite(scale) && scale > 0) app.bridge.setView(scale, offsetX, offsetY);
  return id;
}

/** After a language switch: the drawings that were open come back in their tabs. */
export function restoreCarried(app: DocsContext): void {
  const mdi = app.tabs.mdi;
  const carried = takeCarried();
  if (!mdi || carried.length === 0) return;
  const blank = mdi.getActiveDocument();
  let activeId: string | null = null;
  for (const doc of carried) {
    const id = newDocId(app);
    mdi.openDocument(id, doc.title, doc.filePath);
    addWindow(app, id, doc.title);
    app.tabs.kernelIds.set(id, carriedIntoKernel(app, doc.snapshot));
    if (doc.dirty) mdi.markDirty(id);
    if (doc.active || activeId === null) activeId = id;
  }
  // The empty drawing the page starts with gives way to the carried ones.
  if (blank) mdi.closeDocument(blank.id);
  if (activeId !== null && mdi.activeDocumentId !== activeId) mdi.activateDocument(activeId);
  app.printRaw(t`已恢复 ${carried.length} 个打开的图形`);
}
