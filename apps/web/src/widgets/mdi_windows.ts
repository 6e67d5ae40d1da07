// Document windows: the layout of one frame per open document over the drawing area (whole
// area, tiled, cascaded or as icons) and the painter of their frames. A single whole window
// shows no frame at all.
import { t } from '../i18n/i18n';
import { el } from './dom';

export interface MdiWindow {
  docId: string;
  x: number;
  y: number;
  width: number;
  height: number;
  isActive: boolean;
  isMinimized: boolean;
  title: string;
}

export type ArrangeMode = 'tile' | 'cascade' | 'icons';

export class MdiWindowManager {
  readonly viewports = new Map<string, MdiWindow>();
  containerWidth = 800;
  containerHeight = 600;
  activeDocId: string | null = null;
  readonly cascadeOffset = 24;
  readonly minimizedHeight = 32;
  private onViewportChange: ((windows: MdiWindow[]) => void) | null = null;

  setOnViewportChange(callback: (windows: MdiWindow[]) => void): void {
    this.onViewportChange = callback;
  }

  setContainerSize(width: number, height: number): void {
    this.containerWidth = width;
    this.containerHeight = height;
  }

  addViewport(docId: string, title: string): MdiWindow {
    const w: MdiWindow = {
      docId, title, x: 0, y: 0, width: this.containerWidth, height: this.containerHeight,
      isActive: false, isMinimized: false,
    };
    this.viewports.set(docId, w);
    return w;
  }

  removeViewport(docId: string): void {
    if (!this.viewports.delete(docId)) return;
    if (this.activeDocId === docId) this.activeDocId = this.viewports.keys().next().value ?? null;
  }

  activateViewport(docId: string): void {
    for (const w of this.viewports.values()) w.isActive = false;
    const w = this.viewports.get(docId);
    if (w) {
      w.isActive = true;
      this.activeDocId = docId;
    }
    this.notify();
  }

  /** Renames a window (its document took another title). */
  retitleViewport(docId: string, title: string): void {
    const w = this.viewports.get(docId);
    if (!w || w.title === title) return;
    w.title = title;
    this.notify();
  }

  getActiveViewport(): MdiWindow | null {
    return this.activeDocId === null ? null : this.viewports.get(this.activeDocId) ?? null;
  }

  getAllViewports(): MdiWindow[] {
    return [...this.viewports.values()];
  }

  getViewportCount(): number {
    return this.viewports.size;
  }

  tileWindows(): MdiWindow[] {
    const shown = this.getAllViewports().filter((w) => !w.isMinimized);
    const n = shown.length;
    if (n === 0) return [];
    const columns = Math.ceil(Math.sqrt(n));
    const rows = Math.ceil(n / columns);
    const width = Math.floor(this.containerWidth / columns);
    const height = Math.floor(this.containerHeight / rows);
    shown.forEach((w, i) => {
      Object.assign(w, { x: (i % columns) * width, y: Math.floor(i / columns) * height, width, height, isMinimized: false });
    });
    this.notify();
    return shown;
  }

  cascadeWindows(): MdiWindow[] {
    const shown = this.getAllViewports().filter((w) => !w.isMinimized);
    const n = shown.length;
    if (n === 0) return [];
    const step = this.cascadeOffset;
    const width = Math.max(this.containerWidth - step * (n - 1), 200);
    const height = Math.max(this.containerHeight - step * (n - 1), 150);
    shown.forEach((w, i) => Object.assign(w, { x: step * i, y: step * i, width, height, isMinimized: false }));
    this.notify();
    return shown;
  }

  arrangeIcons(): MdiWindow[] {
    const all = this.getAllViewports();
    const y = this.containerHeight - this.minimizedHeight - 8;
    all.forEach((w, i) => Object.assign(w, { x: 8 + 168 * i, y, width: 160, height: this.minimizedHeight, isMinimized: true }));
    this.notify();
    return all;
  }

  restoreViewport(docId: string): void {
    const w = this.viewports.get(docId);
    if (!w) return;
    if (w.isMinimized) {
      Object.assign(w, { x: 0, y: 0, width: this.containerWidth, height: this.containerHeight, isMinimized: false });
    }
    this.activateViewport(docId);
  }

  arrange(mode: ArrangeMode): MdiWindow[] {
    if (mode === 'tile') return this.tileWindows();
    if (mode === 'cascade') return this.cascadeWindows();
    return this.arrangeIcons();
  }

  private notify(): void {
    this.onViewportChange?.(this.getAllViewports());
  }
}

export interface MdiFrameActions {
  onActivate?: (docId: string) => void;
  onClose?: (docId: string) => void;
  onMinimize?: (docId: string) => void;
  onMaximize?: (docId: string) => void;
  onDragStart?: (docId: string, e: MouseEvent) => void;
}

export class MdiViewportRenderer {
  container: HTMLElement | null = null;
  readonly viewportElements = new Map<string, HTMLElement>();
  actions: MdiFrameActions = {};

  setContainer(container: HTMLElement | null): void {
    this.clear();
    this.container = container;
  }

  setActions(actions: MdiFrameActions): void {
    this.actions = actions;
  }

  render(windows: MdiWindow[]): void {
    const container = this.container;
    if (!container) return;
    if (windows.length <= 1 && !windows.some((w) => w.isMinimized)) {
      this.clear();
      container.classList.remove('mdi-active');
      return;
    }
    const listed = new Set(windows.map((w) => w.docId));
    for (const [id, frame] of this.viewportElements) {
      if (!listed.has(id)) {
        frame.remove();
        this.viewportElements.delete(id);
      }
    }
    for (const w of windows) {
      let frame = this.viewportElements.get(w.docId);
      if (!frame) {
        frame = this.buildFrame(w.docId);
        this.viewportElements.set(w.docId, frame);
        container.append(frame);
      }
      this.place(frame, w);
    }
    container.classList.add('mdi-active');
  }

  clear(): void {
    for (const frame of this.viewportElements.values()) frame.remove();
    this.viewportElements.clear();
  }

  private place(frame: HTMLElement, w: MdiWindow): void {
    Object.assign(frame.style, { left: `${w.x}px`, top: `${w.y}px`, width: `${w.width}px`, height: `${w.height}px` });
    frame.classList.toggle('active', w.isActive && !w.isMinimized);
    frame.classList.toggle('minimized', w.isMinimized);
    const title = frame.querySelector('.mdi-viewport-title');
    if (title) title.textContent = w.title;
  }

  private buildFrame(docId: string): HTMLElement {
    const frame = el('div', 'mdi-viewport');
    frame.dataset.docId = docId;
    const bar = el('div', 'mdi-viewport-titlebar');
    const buttons: [string, string, string, keyof MdiFrameActions][] = [
      ['mdi-viewport-minimize', '—', '最小化', 'onMinimize'],
      ['mdi-viewport-maximize', '□', '最大化', 'onMaximize'],
      ['mdi-viewport-close', '×', '关闭', 'onClose'],
    ];
    bar.append(el('span', 'mdi-viewport-title'));
    for (const [cls, label, tip, action] of buttons) {
      const b = el('button', `mdi-viewport-btn ${cls}`, label);
      b.type = 'button';
      b.title = t(tip);
      b.addEventListener('mousedown', (e) => e.stopPropagation());
      b.addEventListener('click', (e) => {
        e.stopPropagation();
        (this.actions[action] as ((id: string) => void) | undefined)?.(docId);
      });
      bar.append(b);
    }
    bar.addEventListener('mousedown', (e) => {
      e.stopPropagation();
      this.actions.onActivate?.(docId);
      this.actions.onDragStart?.(docId, e);
    });
    frame.addEventListener('mousedown', () => this.actions.onActivate?.(docId));
    frame.append(bar, el('div', 'mdi-viewport-content'));
    return frame;
  }
}
