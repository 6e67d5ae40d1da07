// The document tab strip: one record per open document, exactly one of them active while any
// exist. It only keeps records and draws tabs; the controller moves drawings in and out of the
// kernel when it is told that the active document changed.
import { el } from './dom';

export interface MdiDocument {
  id: string;
  title: string;
  filePath?: string;
  isActive: boolean;
  isDirty: boolean;
  createdAt: number;
}

/** Answers whether the document may close; the answer may wait for the user. */
export type BeforeCloseCallback = (id: string) => boolean | Promise<boolean>;

export class MdiManager {
  readonly documents = new Map<string, MdiDocument>();
  activeDocumentId: string | null = null;
  readonly tabContainer: HTMLElement | null;
  private onDocumentSwitched: ((id: string, previousId: string | null) => void) | null = null;
  private onDocumentClosed: ((id: string) => void) | null = null;
  private onBeforeClose: BeforeCloseCallback | null = null;

  private onTabsChanged: (() => void) | null = null;

  constructor(tabContainer: HTMLElement | null) {
    this.tabContainer = tabContainer;
    // Tabs that do not fit scroll sideways; a plain wheel over the strip scrolls it too.
    tabContainer?.addEventListener('wheel', (e) => {
      const strip = tabContainer;
      if (strip.scrollWidth <= strip.clientWidth || e.deltaY === 0 || e.deltaX !== 0) return;
      e.preventDefault();
      strip.scrollLeft += e.deltaY;
    }, { passive: false });
  }

  /** Told after every change of the tabs: titles, the active one, the modified marks. */
  setOnTabsChanged(callback: () => void): void {
    this.onTabsChanged = callback;
  }

  /** The open document with this path, if any. */
  findByPath(filePath: string): MdiDocument | null {
    for (const doc of this.documents.values()) if (doc.filePath === filePath) return doc;
    return null;
  }

  setOnDocumentSwitched(callback: (id: string, previousId: string | null) => void): void {
    this.onDocumentSwitched = callback;
  }

  setOnDocumentClosed(callback: (id: string) => void): void {
    this.onDocumentClosed = callback;
  }

  setOnBeforeClose(callback: BeforeCloseCallback): void {
    this.onBeforeClose = callback;
  }

  openDocument(id: string, title: string, filePath?: string): MdiDocument {
    const doc: MdiDocument = { id, title, isActive: false, isDirty: false, createdAt: Date.now() };
    if (filePath !== undefined) doc.filePath = filePath;
    this.documents.set(id, doc);
    this.renderTabs();
    return doc;
  }

  activateDocument(id: string): void {
    this.activate(id, this.activeDocumentId);
  }

  closeDocument(id: string): boolean {
    const doc = this.documents.get(id);
    if (!doc) return false;
    this.documents.delete(id);
    if (this.activeDocumentId === id) {
      this.activeDocumentId = null;
      const next = this.documents.keys().next();
      if (!next.done) this.activate(next.value, id);
    }
    this.renderTabs();
    this.onDocumentClosed?.(id);
    return true;
  }

  /** Asks the before-close callback and closes the document unless it refuses. */
  async requestClose(id: string): Promise<boolean> {
    if (!this.documents.has(id)) return false;
    const allowed = this.onBeforeClose ? await this.onBeforeClose(id) : true;
    return allowed ? this.closeDocument(id) : false;
  }

  /** Gives a document a new title and path (a new drawing, or a save under another name). */
  retitleDocument(id: string, title: string, filePath?: string): void {
    const doc = this.documents.get(id);
    if (!doc) return;
    doc.title = title;
    if (filePath === undefined) delete doc.filePath;
    else doc.filePath = filePath;
    this.renderTabs();
  }

  markDirty(id: string): void {
    this.setDirty(id, true);
  }

  markClean(id: string): void {
    this.setDirty(id, false);
  }

  getActiveDocument(): MdiDocument | null {
    return this.activeDocumentId === null ? null : this.documents.get(this.activeDocumentId) ?? null;
  }

  getAllDocuments(): MdiDocument[] {
    return [...this.documents.values()];
  }

  getDocumentCount(): number {
    return this.documents.size;
  }

  private setDirty(id: string, dirty: boolean): void {
    const doc = this.documents.get(id);
    if (!doc || doc.isDirty === dirty) return;
    doc.isDirty = dirty;
    this.renderTabs();
  }

  private activate(id: string, previousId: string | null): void {
    const doc = this.documents.get(id);
    if (!doc) return;
    const previous = previousId === null ? undefined : this.documents.get(previousId);
    if (previous) previous.isActive = false;
    for (const other of this.documents.values()) other.isActive = false;
    doc.isActive = true;
    this.activeDocumentId = id;
    this.renderTabs();
    this.onDocumentSwitched?.(id, previousId);
  }

  private renderTabs(): void {
    const container = this.tabContainer;
    if (!container) {
      this.onTabsChanged?.();
      return;
    }
    container.replaceChildren();
    for (const doc of this.documents.values()) {
      const tab = el('div', doc.isActive ? 'mdi-tab active' : 'mdi-tab');
      tab.dataset.docId = doc.id;
      tab.dataset.testid = 'mdi-tab';
      if (doc.filePath) tab.title = doc.filePath;
      const title = el('span', 'mdi-tab-title', doc.isDirty ? `${doc.title} •` : doc.title);
      const close = el('button', 'mdi-tab-close', '×');
      close.type = 'button';
      close.addEventListener('click', (e) => {
        e.stopPropagation();
        void this.requestClose(doc.id);
      });
      tab.addEventListener('click', () => this.activateDocument(doc.id));
      tab.append(title, close);
      container.append(tab);
    }
    container.querySelector<HTMLElement>('.mdi-tab.active')?.scrollIntoView?.({ block: 'nearest', inline: 'nearest' });
    this.onTabsChanged?.();
  }
}
