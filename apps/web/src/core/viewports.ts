// The page's view of the paper-space viewports of the current layout: hit testing, which one is
// active, and the edits (create, delete, camera, crop, scale, lock). The viewports are the
// drawing's entities; every record here is read from the kernel, and only the choice of the active
// viewport is the page's own.
import type { CadBridge, StatusReply } from '../bridge/kernel_bridge';
import type { ViewportRecord } from '../bridge/page_layouts';

/** A viewport as the page shows it: its window's lower-left corner and size in paper units. */
export interface PageViewport {
  id: string;
  /** The name of the layout it belongs to. */
  layoutId: string;
  x: number;
  y: number;
  width: number;
  height: number;
  /** The model point at the window's centre (the viewport's camera). */
  viewCenter: { x: number; y: number };
  cameraTarget: { x: number; y: number };
  /** The window on the paper through which the model shows. */
  clipBounds: { minX: number; minY: number; maxX: number; maxY: number };
  /** Paper units per model unit. */
  scale: number;
  locked: boolean;
}

/** A ratio's side as a drafter writes it: whole when it nearly is, else two or three figures. */
function readableRatio(v: number): string {
  const whole = Math.round(v);
  if (whole >= 1 && Math.abs(v - whole) <= 1e-6 * v) return String(whole);
  const decimals = v >= 100 ? 0 : v >= 10 ? 1 : 2;
  return String(Number(v.toFixed(decimals)));
}

/**
 * A viewport's scale (paper units per model unit) as drafters write it: "1:2" for a view at half
 * size, "4:1" for a detail drawn four times as large, "1:1" at full size.
 */
export function viewportScaleLabel(scale: number): string {
  if (!(scale > 0) || !Number.isFinite(scale)) return '1:1';
  return scale >= 1 ? `${readableRatio(scale)}:1` : `1:${readableRatio(1 / scale)}`;
}

export type ViewportSource = Pick<
  CadBridge,
  'viewportList' | 'viewportCreate' | 'viewportDelete' | 'viewportSetView' | 'viewportSetClip' | 'viewportSetScale'
  | 'viewportSetLock' | 'dataVersion'
>;

export interface ViewportFields {
  /** A scale as the kernel reads it: "1:50", "1/2XP", "2xp" or a number. */
  scale?: string | number;
  locked?: boolean;
  viewCenter?: { x: number; y: number };
}

function num(v: unknown, fallback = 0): number {
  const n = Number(v);
  return Number.isFinite(n) ? n : fallback;
}

/** The kernel's record as the page shows it; a garbled field reads as 0 (scale 1). */
function fromKernel(v: Partial<ViewportRecord>, layout: string): PageViewport {
  const width = num(v.width), height = num(v.height);
  const x = num(v.center?.x) - width / 2;
  const y = num(v.center?.y) - height / 2;
  const view = { x: num(v.view_center?.x), y: num(v.view_center?.y) };
  return {
    id: String(v.id ?? ''), layoutId: layout, x, y, width, height, viewCenter: view, cameraTarget: { ...view },
    clipBounds: { minX: x, minY: y, maxX: x + width, maxY: y + height }, scale: num(v.scale, 1), locked: v.locked === true,
  };
}

export class ViewportManager {
  private activeViewportId: string | null = null;
  private readonly onViewportChangeCallbacks: ((viewport: PageViewport) => void)[] = [];
  private cache: { key: string; list: PageViewport[] } | null = null;

  /** `currentLayout` names the layout the kernel lists viewports of (the current one). */
  constructor(private readonly source: ViewportSource, private readonly currentLayout: () => string) {}

  /** The viewports of the named layout in the order they were made; none for another layout. */
  getViewportsForLayout(layout: string): PageViewport[] {
    return layout === this.currentLayout() ? this.current() : [];
  }

  getAllViewports(): PageViewport[] {
    return this.current();
  }

  getActiveViewport(): PageViewport | null {
    return this.current().find((v) => v.id === this.activeViewportId) ?? null;
  }

  /**
   * Makes a viewport in the current layout, the active one when none is; a refusal answers the
   * kernel's message instead.
   */
  createViewport(layout: string, x: number, y: number, width: number, height: number): PageViewport | string {
    if (layout !== this.currentLayout()) return 'viewports belong to paper layouts';
    const reply = this.source.viewportCreate(x, y, x + width, y + height);
    if (reply.status !== 'ok') return String(reply.message ?? 'viewport not created');
    const made = fromKernel(reply.viewport as ViewportRecord, layout);
    this.cache = null;
    if (!this.getActiveViewport()) this.activeViewportId = made.id;
    return made;
  }

  activateViewport(id: string): boolean {
    const vp = this.find(id);
    if (!vp) return false;
    this.activeViewportId = vp.id;
    this.notice(vp);
    return true;
  }

  // The edits name the viewport to the kernel as typed: it knows the viewports of every layout
  // and refuses an id that names none.

  /** Deletes the viewport; when it was the active one, the layout's first remaining one is. */
  deleteViewport(id: string): boolean {
    const reply = this.source.viewportDelete(this.find(id)?.id ?? id);
    this.cache = null;
    if (reply.status !== 'ok') return false;
    if (!this.getActiveViewport()) this.activeViewportId = this.current()[0]?.id ?? null;
    return true;
  }

  /** Changes the scale, the lock or the camera; the kernel's refusal comes back as it is. */
  updateViewport(id: string, fields: ViewportFields): StatusReply {
    const vp = { id: this.find(id)?.id ?? id };
    const steps: (() => StatusReply)[] = [];
    if (fields.locked === false) steps.push(() => this.source.viewportSetLock(vp.id, false));
    if (fields.scale !== undefined) steps.push(() => this.source.viewportSetScale(vp.id, String(fields.scale)));
    if (fields.viewCenter) {
      const c = fields.viewCenter;
      steps.push(() => this.source.viewportSetView(vp.id, c.x, c.y));
    }
    if (fields.locked === true) steps.push(() => this.source.viewportSetLock(vp.id, true));
    let reply: StatusReply = { status: 'ok' };
    for (const step of steps) {
      reply = step();
      this.cache = null;
      if (reply.status !== 'ok') return reply;
    }
    this.noticeIfActive(vp.id);
    return reply;
  }

  setViewportCamera(id: string, x: number, y: number): boolean {
    return this.updateViewport(id, { viewCenter: { x, y } }).status === 'ok';
  }

  setViewportClip(id: string, minX: number, minY: number, maxX: number, maxY: number): boolean {
    const vp = { id: this.find(id)?.id ?? id };
    const reply = this.source.viewportSetClip(vp.id, minX, minY, maxX, maxY);
    this.cache = null;
    if (reply.status !== 'ok') return false;
    this.noticeIfActive(vp.id);
    return true;
  }

  /** The newest viewport whose window holds the paper point (edges included), or null. */
  hitTest(x: number, y: number): string | null {
    const list = this.current();
    for (let i = list.length - 1; i >= 0; --i) {
      const v = list[i]!;
      if (x >= v.x && x <= v.x + v.width && y >= v.y && y <= v.y + v.height) return v.id;
    }
    return null;
  }

  onViewportChange(callback: (viewport: PageViewport) => void): void {
    this.onViewportChangeCallbacks.push(callback);
  }

  /** The viewport of that id, letter case aside (ids are printed as the kernel writes them). */
  private find(id: string): PageViewport | undefined {
    const wanted = id.toLowerCase();
    return this.current().find((v) => v.id.toLowerCase() === wanted);
  }

  private current(): PageViewport[] {
    const layout = this.currentLayout();
    // Every drawing change raises the data version, and a layout switch is one: the list is read
    // again only then, not on every frame that draws the frames.
    const key = `${this.source.dataVersion()}|${layout}`;
    if (this.cache?.key !== key) this.cache = { key, list: this.source.viewportList().map((v) => fromKernel(v, layout)) };
    return this.cache.list.map((v) => ({ ...v }));
  }

  private noticeIfActive(id: string): void {
    if (id !== this.activeViewportId) return;
    const vp = this.find(id);
    if (vp) this.notice(vp);
  }

  private notice(vp: PageViewport): void {
    for (const callback of this.onViewportChangeCallbacks) callback({ ...vp });
  }
}
