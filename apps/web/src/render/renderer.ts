// The page renderer: on Canvas 2D, background, grid and entities in a cached off-screen layer that
// is redrawn only when the drawing, the view, the size or the selection changed; on the GPU path,
// the kernel's layers on a canvas stacked over it, re-presented without rebuilding while panning
// and zooming, over the grid and what they cannot draw, each a picture moved by the compositor;
// the interaction overlay last, every frame.
import type { SelectedIds } from '../bridge/packed_ids';
import { MONO_FONT, registerDrawingFonts, SANS_FONT } from './fonts';
import { onLongTextReady } from './long_text';
import { onPicturesChanged } from './image_store';
import { forgetFontRatios } from './text';
import type { CadBridge, PointerMoveReply } from '../bridge/kernel_bridge';
import {
  AXIS_X_COLOR, AXIS_Y_COLOR, BACKGROUND, SELECTION_COLOR, WIDE_SELECTION_LIMIT, globalLtScale,
  layerLineweightMap, lineweightsShown, lwDefaultMm,
} from './colors';
import { paintGrid, ViewLayer } from './view_layers';
import { drawEntities, entityInViewport, type PaintFrame } from './paint';
import type { DisplayEntity } from '../bridge/display_list';
import type { GpuActiveParts, GpuView, WebGlEntityBackend } from './webgl_backend';
import { installSelectionTint, SelectionMemo, selectionTintable } from './selection_highlight';

/** The key of GPU geometry built with nothing selected, whatever the selection shown over it. */
const UNSELECTED = 'unselected';
const NO_SELECTION: ReadonlySet<string> = new Set();

const NO_GPU_PARTS: GpuActiveParts = Object.freeze({
  dimGeom: false, dimText: false, mleaderGeom: false, mleaderText: false, tableGeom: false,
});

export interface OverlayGrip {
  entityId?: string;
  index: number;
  x: number;
  y: number;
  type?: string;
}

export interface Overlay {
  rubberBand: { x1: number; y1: number; x2: number; y2: number } | null;
  tracking: PointerMoveReply | null;
  snap: { x: number; y: number; type?: string } | null;
  /** The kernel's packed answer as it came, or a list. */
  selectionIds: SelectedIds;
  grips: OverlayGrip[];
  windowRect: { x1: number; y1: number; x2: number; y2: number; crossing: boolean } | null;
  crosshair: { x: number; y: number } | null;
  dynInput: { x: number; y: number; label: string; sub?: string } | null;
  hotGrip: number | null;
  viewportRects?: {
    id: string; x: number; y: number; width: number; height: number; active?: boolean; locked?: boolean; scale?: number;
    /** The scale as the frame shows it ("1:2", "4:1"). */
    label?: string;
  }[];
  [key: string]: unknown;
}

/** The fills of the selection windows, told apart by colour as well as by their edges. */
export const WINDOW_FILL = { window: 'rgba(40, 110, 255, 0.2)', crossing: 'rgba(40, 200, 90, 0.2)' };

export { gridStepWorld } from './view_layers';

/** CSS pixels of grid drawn beyond each edge, so that a pan moves the grid without drawing it. */
const GRID_MARGIN_CSS = 128;

export function entityCacheKey(
  version: number, scale: number, offX: number, offY: number, w: number, h: number,
  selection: readonly string[] | string, dpr: number, grid = true,
): string {
  // The grid is drawn into the cached layer, and switching it is no drawing change: it keys too.
  return [version, scale.toFixed(4), offX.toFixed(1), offY.toFixed(1), w.toFixed(0), h.toFixed(0),
    typeof selection === 'string' ? selection : selection.join(','), dpr, grid ? 'g' : ''].join('|');
}

/** What a GPU build was made for: its view and CSS size. */
interface BuiltView {
  scale: number;
  offX: number;
  offY: number;
  w: number;
  h: number;
}

/** Milliseconds after the last view change before what depends on the view exactly is redrawn. */
const REBUILD_DELAY_MS = 150;

/** A rectangle of the drawing, in drawing units. */
export interface Region {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

export function sameView(a: GpuView | null, b: GpuView): boolean {
  return !!a && Math.abs(a.scale - b.scale) < 1e-9 && Math.abs(a.offsetX - b.offsetX) < 1e-6
    && Math.abs(a.offsetY - b.offsetY) < 1e-6;
}

/**
 * The drawing region a canvas of `width` × `height` device pixels shows at the view, grown by
 * `margin` canvas sizes beyond each edge.
 */
export function viewRegion(view: GpuView, width: number, height: number, margin: number): Region {
  const s = view.scale > 0 ? view.scale : 1;
  return {
    x0: (-margin * width - view.offsetX) / s,
    x1: ((1 + margin) * width - view.offsetX) / s,
    y0: (view.offsetY - (1 + margin) * height) / s,
    y1: (view.offsetY + margin * height) / s,
  };
}

export function regionHolds(outer: Region, inner: Region): boolean {
  return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 && inner.y1 <= outer.y1;
}

function devicePixelRatio(): number {
  const r = typeof window !== 'undefined' ? window.devicePixelRatio : 1;
  return Number.isFinite(r) && r > 0 ? r : 1;
}

export class CadRenderer {
  readonly canvas: HTMLCanvasElement;
  private readonly mainCtx: CanvasRenderingContext2D;
  readonly bridge: CadBridge;
  dpr: number;
  private entityCanvas: HTMLCanvasElement | null = null;
  private entityCtx: CanvasRenderingContext2D | null = null;
  private entityCacheKey = '';
  snapScale = 1;
  snapOffX = 0;
  snapOffY = 0;
  private frameJoinMiter = false;
  private readonly hatchSegCache = new Map<string, unknown>();
  private hatchCacheVersion = -1;
  private deviceWidth = 0;
  private deviceHeight = 0;
  // The GPU path.
  private webglBackend: WebGlEntityBackend | null = null;
  private webglRequested = false;
  private webglCanvas: HTMLCanvasElement | null = null;
  private overlayCanvas: HTMLCanvasElement | null = null;
  private overlayCtx: CanvasRenderingContext2D | null = null;
  /** Under the GPU canvas: the grid and the items left to Canvas 2D, each on a layer of its own. */
  private viewLayerBox: HTMLDivElement | null = null;
  private gridLayer: ViewLayer | null = null;
  private hybridLayer: ViewLayer | null = null;
  /** The drawing canvas's size when its background was last filled on the GPU path. */
  private underlayBackgroundKey = '';
  /** GRIDMODE as read once for the frame being drawn. */
  private frameGrid = true;
  private webglHybrid: DisplayEntity[] | null = null;
  private webglBuiltView: BuiltView | null = null;
  private webglBuiltDataVer = -1;
  private drawnDataVersion = -1;
  /** The version of the page's display list the GPU geometry shows, for patching it with later deltas. */
  private webglBuiltListVer: number | null = null;
  /** The selection the GPU geometry was built with: a selection key, or UNSELECTED. */
  private webglBuiltSel = '';
  private selectionMemo = new SelectionMemo();
  /** The GPU canvas is shown recoloured: every shown item is selected. */
  private selectionTinted = false;
  /** The selection the items under the GPU canvas were last drawn with. */
  private underlaySel = '';
  /** Whether the frame may be shown recoloured, for the selection and list of the key. */
  private tintMemo = { key: '', tintable: false };
  private webglBuiltJoinMiter = false;
  /** The view the GPU canvas and the drawing canvas under it show. */
  private webglShownView: GpuView | null = null;
  /** The drawing region the build holds, or null when it left nothing out. */
  private webglBuiltRegion: Region | null = null;
  private webglSettleTimer: ReturnType<typeof setTimeout> | null = null;
  /** A layer under the GPU canvas shows its picture scaled: it is drawn again once the view rests. */
  private underlayApprox = false;
  private lastViewMoveAt = -Infinity;
  private onBackendFallback: (() => void) | null = null;
  private fallbackNotified = false;
  /** Whether the grid was on when the drawing canvas under the GPU canvas was last painted. */
  private underlayGrid = true;
  gpuFillIds: ReadonlySet<string> = new Set();
  /** Which parts of annotations the last GPU build drew itself (none once the GPU path is gone). */
  gpuActiveParts: GpuActiveParts = NO_GPU_PARTS;
  private readonly stopPictures: () => void;
  overlay: Overlay = {
    rubberBand: null, tracking: null, snap: null, selectionIds: [], grips: [], windowRect: null,
    crosshair: null, dynInput: null, hotGrip: null,
  };

  constructor(canvas: HTMLCanvasElement, bridge: CadBridge) {
    const ctx = canvas.getContext('2d');
    if (!ctx) throw new Error('Canvas 2D context unavailable');
    this.canvas = canvas;
    this.mainCtx = ctx;
    this.bridge = bridge;
    this.dpr = devicePixelRatio();
    // A long text laid out in steps shows once its layout is whole.
    onLongTextReady(() => {
      this.entityCacheKey = '';
      requestAnimationFrame(() => {
        try {
          this.render();
        } catch {
          // The controller's next frame draws again and reports a failure once.
        }
      });
    });
    // A picture handed over for an IMAGE shows at the next frame, on either path.
    this.stopPictures = onPicturesChanged(() => {
      this.entityCacheKey = '';
      this.webglBuiltView = null;
      requestAnimationFrame(() => {
        try {
          this.render();
        } catch {
          // The controller's next frame draws again and reports a failure once.
        }
      });
    });
    void registerDrawingFonts()?.then(() => {
      // Texts drawn before the face arrived were measured in a fallback.
      forgetFontRatios();
      this.entityCacheKey = '';
      try {
        this.render();
      } catch {
        // The controller's next frame draws again and reports a failure once.
      }
    });
  }

  /** The callback runs once, when the GPU path is lost and Canvas 2D takes over. */
  setOnBackendFallback(callback: () => void): void {
    this.onBackendFallback = callback;
  }

  resize(): void {
    this.syncBufferToCss(true);
  }

  /** Turns the GPU path on; false (and Canvas 2D stays) when WebGL2 or the kernel's layers are missing. */
  async enableWebGl(): Promise<boolean> {
    if (this.webglBackend?.available) return true;
    this.webglRequested = true;
    let gpu: HTMLCanvasElement | null = null;
    let overlay: HTMLCanvasElement | null = null;
    let viewBox: HTMLDivElement | null = null;
    const removeCanvases = () => {
      gpu?.remove();
      overlay?.remove();
      viewBox?.remove();
    };
    try {
      const { WebGlEntityBackend } = await import('./webgl_backend');
      const parent = this.canvas.parentElement;
      if (!parent) return false;
      if (getComputedStyle(parent).position === 'static') parent.style.position = 'relative';
      const stacked = (z: number, testId: string) => {
        const c = document.createElement('canvas');
        c.width = this.canvas.width;
        c.height = this.canvas.height;
        Object.assign(c.style, {
          position: 'absolute', left: '0', top: '0', width: '100%', height: '100%', pointerEvents: 'none', zIndex: String(z),
        });
        c.dataset.testid = testId;
        return c;
      };
      // The grid and the Canvas 2D items are drawn beyond the canvas's edges: their box clips them.
      const box = document.createElement('div');
      Object.assign(box.style, {
        position: 'absolute', left: '0', top: '0', width: '100%', height: '100%', overflow: 'hidden', pointerEvents: 'none', zIndex: '0',
      });
      box.dataset.testid = 'canvas-view-layers';
      viewBox = box;
      this.canvas.after(box);
      gpu = stacked(1, 'webgl-entity-layer');
      box.after(gpu);
      overlay = stacked(2, 'canvas-overlay');
      gpu.after(overlay);
      const overlayCtx = overlay.getContext('2d');
      if (!overlayCtx) {
        removeCanvases();
        return false;
      }
      const backend = await WebGlEntityBackend.create(gpu, this.bridge);
      if (!backend) {
        removeCanvases();
        return false;
      }
      backend.warmUp();
      backend.onFontReady = () => {
        this.webglBuiltView = null;
        this.entityCacheKey = '';
        this.render();
      };
      this.webglBackend?.dispose();
      this.webglBackend = backend;
      this.webglCanvas = gpu;
      this.overlayCanvas = overlay;
      this.overlayCtx = overlayCtx;
      this.viewLayerBox?.remove();
      this.viewLayerBox = viewBox;
      this.gridLayer = new ViewLayer('canvas-grid');
      this.hybridLayer = new ViewLayer('canvas-hybrid');
      viewBox!.replaceChildren(this.gridLayer.canvas, this.hybridLayer.canvas);
      this.underlayBackgroundKey = '';
      this.entityCacheKey = '';
      this.webglBuiltView = null;
      this.webglHybrid = null;
      return true;
    } catch {
      removeCanvases();
      return false;
    }
  }

  getBackendName(): 'webgl' | 'canvas' {
    return this.webglBackend?.available && this.overlayCanvas ? 'webgl' : 'canvas';
  }

  /** The kernel's data version the last frame drew, -1 before the first (for benchmarks and tests). */
  getDrawnDataVersion(): number {
    return this.drawnDataVersion;
  }

  getWebGlStats(): ReturnType<WebGlEntityBackend['frameInfo']> | null {
    return this.webglBackend?.available ? this.webglBackend.frameInfo() : null;
  }

  /**
   * The picture as the user sees it: the drawing canvas with the GPU and overlay canvases over it,
   * in device pixels (for pixel checks and screenshots of the drawing alone).
   */
  snapshotCanvas(): HTMLCanvasElement {
    const out = document.createElement('canvas');
    out.width = this.canvas.width;
    out.height = this.canvas.height;
    const ctx = out.getContext('2d')!;
    ctx.drawImage(this.canvas, 0, 0);
    const shown = this.webglShownView;
    if (shown) {
      this.gridLayer?.composeInto(ctx, shown);
      this.hybridLayer?.composeInto(ctx, shown);
    }
    for (const c of [this.webglCanvas, this.overlayCanvas]) {
      if (!c) continue;
      // The GPU canvas as the compositor shows it, recoloured when everything is selected.
      ctx.filter = c === this.webglCanvas && this.selectionTinted ? c.style.filter || 'none' : 'none';
      ctx.drawImage(c, 0, 0);
    }
    ctx.filter = 'none';
    return out;
  }

  setOverlay(fields: Partial<Overlay>): void {
    Object.assign(this.overlay, fields);
  }

  getOverlay(): Overlay {
    return this.overlay;
  }

  getEntityCacheKey(): string {
    return this.entityCacheKey;
  }

  getHatchCacheSize(): number {
    return this.hatchSegCache.size;
  }

  private syncBufferToCss(force = false): boolean {
    const rect = this.canvas.getBoundingClientRect();
    const ratio = devicePixelRatio();
    const w = Math.max(1, Math.round(rect.width * ratio));
    const h = Math.max(1, Math.round(rect.height * ratio));
    const same = ratio === this.dpr && w === this.deviceWidth && h === this.deviceHeight;
    if (!force && same) return false;
    if (!same) {
      this.gridLayer?.forget();
      this.hybridLayer?.forget();
    }
    this.dpr = ratio;
    this.deviceWidth = w;
    this.deviceHeight = h;
    for (const c of [this.canvas, this.webglCanvas, this.overlayCanvas]) {
      if (!c) continue;
      if (c.width !== w) c.width = w;
      if (c.height !== h) c.height = h;
    }
    this.webglBackend?.resize(w, h);
    try {
      this.bridge.setCanvasSize(w, h);
    } catch {
      // Before the kernel is up the size is told again at the next frame.
      this.deviceWidth = 0;
    }
    return true;
  }

  screenToWorldCss(x: number, y: number): { x: number; y: number } {
    this.syncBufferToCss();
    return this.bridge.screenToWorld(x * this.dpr, y * this.dpr);
  }

  refreshViewSnapshot(): void {
    const v = this.bridge.view();
    this.snapScale = Number.isFinite(v.scale) ? v.scale : 1;
    this.snapOffX = Number.isFinite(v.offsetX) ? v.offsetX : 0;
    this.snapOffY = Number.isFinite(v.offsetY) ? v.offsetY : 0;
  }

  worldToCss(x: number, y: number): { x: number; y: number } {
    return {
      x: (x * this.snapScale + this.snapOffX) / this.dpr,
      y: (this.snapOffY - y * this.snapScale) / this.dpr,
    };
  }

  worldToScreen(x: number, y: number): { x: number; y: number } {
    this.refreshViewSnapshot();
    const p = this.worldToCss(x, y);
    const w = this.canvas.width / this.dpr;
    const h = this.canvas.height / this.dpr;
    return { x: Math.min(w, Math.max(0, p.x)), y: Math.min(h, Math.max(0, p.y)) };
  }

  worldLenToCss(length: number): number {
    return (length * this.snapScale) / this.dpr;
  }

  textPx(height: number): number {
    return Math.max(0.5, this.worldLenToCss(Number.isFinite(height) && height > 0 ? height : 2.5));
  }

  /** Draws one frame. */
  render(): void {
    this.syncBufferToCss();
    const dpr = this.dpr;
    const w = this.canvas.width / dpr;
    const h = this.canvas.height / dpr;
    this.refreshViewSnapshot();
    this.frameJoinMiter = this.bridge.getSysvarNumber('JOINSTYLE') === 1;
    this.frameGrid = this.gridOn();
    if (this.webglBackend?.available && this.overlayCanvas) {
      if (this.renderWebGlPath(w, h)) return;
    }
    if (this.webglRequested && this.webglBackend) {
      this.teardownWebGlLayers();
      if (!this.fallbackNotified) {
        this.fallbackNotified = true;
        this.onBackendFallback?.();
      }
    }
    this.ensureEntityLayer();
    const version = this.bridge.dataVersion();
    const key = entityCacheKey(
      version, this.snapScale, this.snapOffX, this.snapOffY, w, h, this.selectionMemo.key(this.overlay.selectionIds), dpr,
      this.frameGrid,
    );
    if (key !== this.entityCacheKey) {
      this.redrawEntityLayer(version, w, h);
      this.entityCacheKey = key;
    }
    this.drawnDataVersion = version;
    const ctx = this.mainCtx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, this.canvas.width, this.canvas.height);
    if (this.entityCanvas) ctx.drawImage(this.entityCanvas, 0, 0);
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    this.drawOverlay(ctx, w, h);
  }

  dispose(): void {
    this.stopPictures();
    this.teardownWebGlLayers();
    this.entityCanvas = null;
    this.entityCtx = null;
  }

  /** One frame on the GPU path; false when the backend is gone and Canvas 2D must draw it. */
  private renderWebGlPath(w: number, h: number): boolean {
    const backend = this.webglBackend!;
    const version = this.bridge.dataVersion();
    const shownSel = this.selectionMemo.key(this.overlay.selectionIds);
    const tint = this.selectionTintable(version, shownSel);
    // Nothing selected and everything selected show the same geometry, built without a selection.
    const selKey = tint || this.overlay.selectionIds.length === 0 ? UNSELECTED : shownSel;
    const built = this.webglBuiltView;
    const view = { scale: this.snapScale, offsetX: this.snapOffX, offsetY: this.snapOffY };
    const sameSize = !!built && built.w === w && built.h === h;
    const sameData = version === this.webglBuiltDataVer && selKey === this.webglBuiltSel;
    const sameJoin = this.frameJoinMiter === this.webglBuiltJoinMiter;
    let rebuild = !(sameSize && sameData && sameJoin && this.webglHybrid);
    if (rebuild && sameSize && sameJoin && this.webglHybrid && selKey === this.webglBuiltSel && this.patchWebGl(backend, version, w, h)) {
      // An edit drawn into the kept geometry: shown now, at the view as it is; where the canvas
      // shows that view already, only around what changed.
      const shown = sameView(this.webglShownView, view);
      rebuild = !(shown ? backend.presentPatch(view) : backend.presentView(view));
      if (!rebuild && !shown) {
        this.webglShownView = { ...view };
        this.paintCanvasUnderlay(w, h, true);
        this.scheduleViewSettle();
      }
    } else if (!rebuild) {
      if (sameView(this.webglShownView, view)) {
        // Nothing changed but the overlay, or the grid under the GPU canvas.
        if (this.underlayApprox || this.frameGrid !== this.underlayGrid || this.underlayMissing()) this.paintCanvasUnderlay(w, h);
      } else if (backend.presentView(view)) {
        // A pan or zoom: the kept GPU buffers under a new view matrix, the grid and the Canvas 2D
        // part moved by the compositor; whatever depends on the view exactly waits until the view
        // rests.
        this.webglShownView = { ...view };
        this.paintCanvasUnderlay(w, h, true);
        this.scheduleViewSettle();
      } else {
        rebuild = true;
      }
    }
    if (rebuild && !this.buildWebGl(backend, view, version, selKey, w, h)) return false;
    this.drawnDataVersion = version;
    this.showSelectionTint(tint, shownSel, w, h);
    const octx = this.overlayCtx!;
    octx.setTransform(1, 0, 0, 1, 0, 0);
    octx.clearRect(0, 0, this.overlayCanvas!.width, this.overlayCanvas!.height);
    octx.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
    this.drawOverlay(octx, w, h);
    return true;
  }

  /**
   * Builds the GPU geometry from the display list at the view. Items are kept for a region one
   * canvas wide beyond each edge, so that a pan shows them without a rebuild; false when the
   * backend is gone.
   */
  private buildWebGl(backend: WebGlEntityBackend, view: GpuView, version: number, selKey: string, w: number, h: number): boolean {
    this.cancelViewSettle();
    let list: Iterable<DisplayEntity>;
    try {
      list = this.bridge.displayItems();
    } catch {
      list = [];
    }
    const frame = this.paintFrame(this.mainCtx, w, h);
    const margin = { ...frame, offX: frame.offX + w * this.dpr, offY: frame.offY + h * this.dpr };
    let culled = false;
    const hybrid = backend.renderFrame(list, view, this.dpr, {
      selectedIds: selKey === UNSELECTED ? NO_SELECTION : frame.selected,
      inViewport: (item) => {
        const inside = entityInViewport(margin, item, 3 * w + 2, 3 * h + 2);
        if (!inside) culled = true;
        return inside;
      },
      layerLwMm: frame.layerLwMm, lwDefaultMm: frame.lwDefaultMm, showLw: frame.showLw, globalLtScale: frame.ltScale,
      wideSelection: frame.wideSelection,
    });
    if (hybrid === null) return false;
    this.webglHybrid = hybrid;
    this.gpuFillIds = backend.gpuFillIds;
    this.gpuActiveParts = backend.activeParts();
    this.webglBuiltView = { scale: view.scale, offX: view.offsetX, offY: view.offsetY, w, h };
    this.webglShownView = { ...view };
    this.webglBuiltRegion = culled || backend.viewBounded ? viewRegion(view, w * this.dpr, h * this.dpr, 1) : null;
    this.webglBuiltDataVer = version;
    this.webglBuiltListVer = this.bridge.displayCache?.version ?? null;
    this.webglBuiltSel = selKey;
    this.webglBuiltJoinMiter = this.frameJoinMiter;
    this.hybridLayer?.forget();
    this.underlaySel = this.selectionMemo.key(this.overlay.selectionIds);
    this.paintCanvasUnderlay(w, h);
    return true;
  }

  /**
   * Whether every shown item of the display list is selected and the selected frame is the
   * unselected one recoloured; walked once per selection and list.
   */
  private selectionTintable(version: number, selKey: string): boolean {
    if (this.overlay.selectionIds.length <= WIDE_SELECTION_LIMIT) return false;
    const key = `${selKey}|${version}|${this.bridge.displayCache?.version ?? ''}`;
    if (this.tintMemo.key !== key) {
      let tintable = false;
      try {
        const ids = this.overlay.selectionIds;
        tintable = selectionTintable(this.bridge.displayItems(), ids, () => this.selectionMemo.set(ids));
      } catch {
        tintable = false;
      }
      this.tintMemo = { key, tintable };
    }
    return this.tintMemo.tintable;
  }

  /**
   * Shows the GPU canvas recoloured or as built, and draws the items under it again when the
   * selection changed without a build (they are drawn with their selection).
   */
  private showSelectionTint(tint: boolean, selKey: string, w: number, h: number): void {
    if (tint !== this.selectionTinted && this.webglCanvas) {
      this.webglCanvas.style.filter = tint ? installSelectionTint(document) : '';
      this.selectionTinted = tint;
    }
    if (selKey !== this.underlaySel) {
      this.underlaySel = selKey;
      if (this.webglHybrid?.length) {
        this.hybridLayer?.forget();
        this.paintCanvasUnderlay(w, h);
      }
    }
  }

  /**
   * Brings the GPU geometry up to the display list's edits since the build without building it
   * again, when the backend can show them as a build would; false when a build is needed.
   */
  private patchWebGl(backend: WebGlEntityBackend, version: number, w: number, h: number): boolean {
    const built = this.webglBuiltView;
    if (!built || this.webglBuiltListVer === null) return false;
    // The kept frame serves the view as a build would only at its own scale and within its region.
    const view = { scale: this.snapScale, offsetX: this.snapOffX, offsetY: this.snapOffY };
    if (Math.abs(built.scale - view.scale) > 1e-9) return false;
    if (this.webglBuiltRegion !== null && !regionHolds(this.webglBuiltRegion, viewRegion(view, w * this.dpr, h * this.dpr, 0))) return false;
    let list: Iterable<DisplayEntity>;
    try {
      list = this.bridge.displayItems();
    } catch {
      return false;
    }
    const changes = this.bridge.displayChangesSince(this.webglBuiltListVer);
    const listVersion = this.bridge.displayCache?.version ?? null;
    if (!changes || listVersion === null) return false;
    const frame = this.paintFrame(this.mainCtx, w, h);
    // Culled as the build culled: around the view it was built at.
    const margin = { ...frame, scale: built.scale, offX: built.offX + w * this.dpr, offY: built.offY + h * this.dpr };
    const ok = backend.patchFrame(changes, { scale: built.scale, offsetX: built.offX, offsetY: built.offY }, this.dpr, {
      selectedIds: this.webglBuiltSel === UNSELECTED ? NO_SELECTION : frame.selected,
      inViewport: (item) => entityInViewport(margin, item, 3 * w + 2, 3 * h + 2),
      layerLwMm: frame.layerLwMm, lwDefaultMm: frame.lwDefaultMm, showLw: frame.showLw, globalLtScale: frame.ltScale,
      wideSelection: frame.wideSelection,
    }, list);
    if (!ok) return false;
    this.webglBuiltDataVer = version;
    this.webglBuiltListVer = listVersion;
    return true;
  }

  /**
   * What lies under the GPU canvas: the background on the drawing canvas, and over it the grid and
   * the items left to Canvas 2D, each a picture drawn at some view on a layer of its own. While the
   * view keeps moving the pictures are moved and scaled by the compositor instead of drawn again;
   * the grid is drawn with a margin, so that a pan within it never draws it, and what was shown
   * scaled is drawn again once the view rests.
   */
  private paintCanvasUnderlay(w: number, h: number, moving = false): void {
    const width = this.canvas.width, height = this.canvas.height, dpr = this.dpr;
    const backgroundKey = `${width}x${height}`;
    if (this.underlayBackgroundKey !== backgroundKey) {
      const ctx = this.mainCtx;
      ctx.setTransform(1, 0, 0, 1, 0, 0);
      ctx.fillStyle = BACKGROUND;
      ctx.fillRect(0, 0, width, height);
      this.underlayBackgroundKey = backgroundKey;
    }
    const now = performance.now();
    const inBurst = moving && now - this.lastViewMoveAt < REBUILD_DELAY_MS;
    if (moving) this.lastViewMoveAt = now;
    const view = { scale: this.snapScale, offsetX: this.snapOffX, offsetY: this.snapOffY };
    this.underlayApprox = false;
    this.underlayGrid = this.frameGrid;
    const grid = this.gridLayer;
    if (grid) {
      if (!this.frameGrid) {
        grid.hide();
      } else {
        // A whole-pixel move shows the very pixels a new drawing would.
        const p = grid.placementAt(view);
        const exact = !!p && p.k === 1 && Number.isInteger(p.tx) && Number.isInteger(p.ty);
        if (!grid.covers(view, width, height) || !(exact || inBurst)) {
          const m = Math.ceil(GRID_MARGIN_CSS * dpr);
          grid.draw(view, width, height, dpr, m, (ctx) => paintGrid(ctx, view, dpr, -m / dpr, -m / dpr, w + m / dpr, h + m / dpr));
        } else if (!exact) {
          this.underlayApprox = true;
        }
        grid.show(view, dpr);
      }
    }
    const layer = this.hybridLayer;
    if (!layer) return;
    const hybrid = this.webglHybrid ?? [];
    if (hybrid.length === 0) {
      layer.hide();
      layer.forget();
      return;
    }
    if (!layer.drawnAt || (!inBurst && !sameView(layer.drawnAt, view))) {
      const version = this.bridge.dataVersion();
      if (version !== this.hatchCacheVersion) {
        this.hatchSegCache.clear();
        this.hatchCacheVersion = version;
      }
      if (!layer.draw(view, width, height, dpr, 0, (ctx) => drawEntities(this.paintFrame(ctx, w, h), hybrid))) return;
    }
    if (!sameView(layer.drawnAt, view)) this.underlayApprox = true;
    layer.show(view, dpr);
  }

  /** A layer under the GPU canvas has no picture where it should show one (its size changed). */
  private underlayMissing(): boolean {
    return `${this.canvas.width}x${this.canvas.height}` !== this.underlayBackgroundKey
      || (this.frameGrid && this.gridLayer?.drawnAt === null)
      || (!!this.webglHybrid?.length && this.hybridLayer?.drawnAt === null);
  }

  /**
   * Once the view has rested: a rebuild when the kept geometry depends on the scale that changed
   * (widths, dashes, curve pieces, glyph sizes) or when the view left the region it holds;
   * otherwise only the Canvas 2D part is drawn again at the view, where it was shown scaled.
   */
  private settleView(): void {
    this.webglSettleTimer = null;
    const built = this.webglBuiltView;
    const backend = this.webglBackend;
    if (!built || !backend?.available) return;
    let now: GpuView;
    try {
      now = this.bridge.view();
    } catch {
      return;
    }
    const scaled = Math.abs(built.scale - now.scale) > 1e-9;
    const outside = this.webglBuiltRegion !== null
      && !regionHolds(this.webglBuiltRegion, viewRegion(now, built.w * this.dpr, built.h * this.dpr, 0));
    if ((scaled && backend.scaleDependent) || outside) this.webglBuiltView = null;
    else if (!this.underlayApprox) return;
    this.render();
  }

  private scheduleViewSettle(): void {
    this.cancelViewSettle();
    this.webglSettleTimer = setTimeout(() => this.settleView(), REBUILD_DELAY_MS);
  }

  private cancelViewSettle(): void {
    if (this.webglSettleTimer !== null) clearTimeout(this.webglSettleTimer);
    this.webglSettleTimer = null;
  }

  /**
   * Leaves the GPU path: the backend freed, its canvases removed. A context the browser lost may
   * come back: the GPU path is then set up afresh on a new canvas.
   */
  private teardownWebGlLayers(): void {
    this.cancelViewSettle();
    const lost = this.webglBackend?.contextLost || this.webglBackend?.available === false;
    const gpu = this.webglCanvas;
    this.webglBackend?.dispose();
    if (lost && gpu) {
      gpu.addEventListener('webglcontextrestored', () => {
        gpu.remove();
        void this.enableWebGl().then((on) => {
          if (on) this.render();
        });
      }, { once: true });
      // Hidden, not removed: the browser tells a canvas in the page that its context came back.
      gpu.style.display = 'none';
    } else {
      gpu?.remove();
    }
    this.overlayCanvas?.remove();
    this.viewLayerBox?.remove();
    this.viewLayerBox = null;
    this.gridLayer = this.hybridLayer = null;
    this.underlayBackgroundKey = '';
    this.webglBackend = null;
    this.webglCanvas = this.overlayCanvas = null;
    this.overlayCtx = null;
    this.webglHybrid = null;
    this.webglBuiltView = null;
    this.webglShownView = null;
    this.webglBuiltRegion = null;
    this.underlayApprox = false;
    this.webglBuiltDataVer = -1;
    this.webglBuiltListVer = null;
    this.webglBuiltSel = '';
    this.selectionTinted = false;
    this.underlaySel = '';
    this.webglBuiltJoinMiter = false;
    this.gpuFillIds = new Set();
    this.gpuActiveParts = NO_GPU_PARTS;
    this.entityCacheKey = '';
  }

  private ensureEntityLayer(): void {
    const { width, height } = this.canvas;
    if (this.entityCanvas && this.entityCanvas.width === width && this.entityCanvas.height === height) return;
    const layer = this.entityCanvas ?? document.createElement('canvas');
    layer.width = width;
    layer.height = height;
    this.entityCanvas = layer;
    this.entityCtx = layer.getContext('2d');
    this.entityCacheKey = '';
  }

  private redrawEntityLayer(version: number, w: number, h: number): void {
    const ctx = this.entityCtx;
    if (!ctx) return;
    if (version !== this.hatchCacheVersion) {
      this.hatchSegCache.clear();
      this.hatchCacheVersion = version;
    }
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, this.canvas.width, this.canvas.height);
    ctx.setTransform(this.dpr, 0, 0, this.dpr, 0, 0);
    ctx.fillStyle = BACKGROUND;
    ctx.fillRect(0, 0, w, h);
    this.drawGrid(ctx, w, h);
    this.drawEntities(ctx, w, h);
  }

  private paintFrame(ctx: CanvasRenderingContext2D, w: number, h: number): PaintFrame {
    const selected = this.selectionMemo.set(this.overlay.selectionIds);
    return {
      ctx, scale: this.snapScale, offX: this.snapOffX, offY: this.snapOffY, dpr: this.dpr, width: w, height: h,
      selected, wideSelection: selected.size <= WIDE_SELECTION_LIMIT, ltScale: globalLtScale(this.bridge),
      joinMiter: this.frameJoinMiter, showLw: lineweightsShown(this.bridge),
      layerLwMm: layerLineweightMap(this.bridge), lwDefaultMm: lwDefaultMm(this.bridge),
      hatchCache: this.hatchSegCache,
    };
  }

  private drawEntities(ctx: CanvasRenderingContext2D, w: number, h: number): void {
    let list;
    try {
      list = this.bridge.displayList();
    } catch {
      return;
    }
    const frame = this.paintFrame(ctx, w, h);
    ctx.save();
    try {
      drawEntities(frame, list);
    } finally {
      ctx.restore();
    }
  }

  /** GRIDMODE as the grid reads it: on unless the kernel holds 0. */
  private gridOn(): boolean {
    const mode = this.bridge.getSysvarValue('GRIDMODE');
    return mode === null || Number(mode) !== 0;
  }

  private drawGrid(ctx: CanvasRenderingContext2D, w: number, h: number): void {
    if (!this.frameGrid) return;
    paintGrid(ctx, { scale: this.snapScale, offsetX: this.snapOffX, offsetY: this.snapOffY }, this.dpr, 0, 0, w, h);
  }

  private drawOverlay(ctx: CanvasRenderingContext2D, w: number, h: number): void {
    const o = this.overlay;
    ctx.save();
    const line = (x1: number, y1: number, x2: number, y2: number) => {
      const a = this.worldToCss(x1, y1);
      const b = this.worldToCss(x2, y2);
      ctx.beginPath();
      ctx.moveTo(a.x, a.y);
      ctx.lineTo(b.x, b.y);
      ctx.stroke();
    };
    const tracking = o.tracking?.trackingLines;
    if (Array.isArray(tracking) && tracking.length) {
      ctx.strokeStyle = '#7c4dff';
      ctx.lineWidth = 1;
      ctx.setLineDash([6, 4]);
      for (const t of tracking) line(t.fromX, t.fromY, t.toX, t.toY);
      ctx.setLineDash([]);
    }
    if (o.rubberBand) {
      ctx.strokeStyle = '#ffd54f';
      ctx.lineWidth = 1.2;
      line(o.rubberBand.x1, o.rubberBand.y1, o.rubberBand.x2, o.rubberBand.y2);
    }
    if (o.windowRect) {
      const a = this.worldToCss(o.windowRect.x1, o.windowRect.y1);
      const b = this.worldToCss(o.windowRect.x2, o.windowRect.y2);
      const x = Math.min(a.x, b.x), y = Math.min(a.y, b.y), rw = Math.abs(b.x - a.x), rh = Math.abs(b.y - a.y);
      ctx.lineWidth = 1;
      // A window (dragged to the right) is solid and blue; a crossing window is dashed and green.
      if (o.windowRect.crossing) {
        ctx.fillStyle = WINDOW_FILL.crossing;
        ctx.strokeStyle = '#7dff9a';
        ctx.setLineDash([6, 4]);
      } else {
        ctx.fillStyle = WINDOW_FILL.window;
        ctx.strokeStyle = '#7db8ff';
      }
      ctx.fillRect(x, y, rw, rh);
      ctx.strokeRect(x, y, rw, rh);
      ctx.setLineDash([]);
    }
    for (const g of o.grips) {
      const c = this.worldToCss(g.x, g.y);
      ctx.fillStyle = g.index === o.hotGrip ? '#ff5252' : SELECTION_COLOR;
      ctx.fillRect(c.x - 4, c.y - 4, 8, 8);
      ctx.strokeStyle = '#ffffff';
      ctx.lineWidth = 1;
      ctx.strokeRect(c.x - 4, c.y - 4, 8, 8);
    }
    if (o.snap) {
      const c = this.worldToCss(o.snap.x, o.snap.y);
      ctx.strokeStyle = '#4fc3f7';
      ctx.lineWidth = 1.5;
      ctx.strokeRect(c.x - 6, c.y - 6, 12, 12);
      if (o.snap.type) {
        ctx.fillStyle = '#4fc3f7';
        ctx.font = `9px ${MONO_FONT}`;
        ctx.fillText(String(o.snap.type), c.x + 8, c.y - 6);
      }
    }
    if (o.crosshair) {
      const { x, y } = o.crosshair;
      ctx.strokeStyle = 'rgba(224, 224, 240, 0.55)';
      ctx.lineWidth = 1;
      ctx.beginPath();
      ctx.moveTo(0, y);
      ctx.lineTo(w, y);
      ctx.moveTo(x, 0);
      ctx.lineTo(x, h);
      ctx.stroke();
      ctx.fillStyle = BACKGROUND;
      ctx.fillRect(x - 5, y - 5, 10, 10);
      ctx.strokeStyle = '#e0e0f0';
      ctx.strokeRect(x - 5, y - 5, 10, 10);
    }
    if (o.dynInput) this.drawDynInput(ctx, o.dynInput);
    this.drawUcsIcon(ctx, w, h);
    for (const v of o.viewportRects ?? []) {
      const a = this.worldToCss(v.x, v.y);
      const b = this.worldToCss(v.x + v.width, v.y + v.height);
      const left = Math.min(a.x, b.x), top = Math.min(a.y, b.y);
      const vw = Math.abs(b.x - a.x), vh = Math.abs(b.y - a.y);
      if (vw < 1 || vh < 1) continue;
      ctx.strokeStyle = v.active ? '#0078d4' : '#888888';
      ctx.lineWidth = v.active ? 2 : 1;
      ctx.strokeRect(left, top, vw, vh);
      ctx.font = `10px ${SANS_FONT}`;
      ctx.fillStyle = '#666666';
      ctx.fillText(`${v.locked ? '🔒 ' : ''}${v.label ?? `1:${v.scale ?? 1}`}`, left + 4, top + 12);
    }
    ctx.restore();
  }

  private drawDynInput(ctx: CanvasRenderingContext2D, d: NonNullable<Overlay['dynInput']>): void {
    ctx.font = `11px ${MONO_FONT}`;
    const gap = ctx.measureText('  ').width;
    const labelW = ctx.measureText(d.label).width;
    const subW = d.sub ? gap + ctx.measureText(d.sub).width : 0;
    ctx.fillStyle = 'rgba(250, 250, 250, 0.92)';
    ctx.strokeStyle = '#533483';
    ctx.lineWidth = 1;
    ctx.fillRect(d.x + 14, d.y - 26, labelW + subW + 8, 18);
    ctx.strokeRect(d.x + 14, d.y - 26, labelW + subW + 8, 18);
    ctx.fillStyle = '#1a1a2e';
    ctx.fillText(d.label, d.x + 18, d.y - 13);
    if (d.sub) {
      ctx.fillStyle = '#666a8f';
      ctx.fillText(d.sub, d.x + 18 + labelW + gap, d.y - 13);
    }
  }

  private drawUcsIcon(ctx: CanvasRenderingContext2D, w: number, h: number): void {
    ctx.lineWidth = 1.5;
    ctx.font = `9px ${MONO_FONT}`;
    const arm = (color: string, to: [number, number], head: [number, number][], letter: [string, number, number]) => {
      ctx.strokeStyle = color;
      ctx.fillStyle = color;
      ctx.beginPath();
      ctx.moveTo(28, h - 28);
      ctx.lineTo(to[0], to[1]);
      ctx.stroke();
      ctx.beginPath();
      head.forEach(([x, y], i) => (i === 0 ? ctx.moveTo(x, y) : ctx.lineTo(x, y)));
      ctx.closePath();
      ctx.fill();
      ctx.fillText(letter[0], letter[1], letter[2]);
    };
    arm(AXIS_X_COLOR, [44, h - 28], [[44, h - 28], [40, h - 31], [40, h - 25]], ['X', 47, h - 25]);
    arm(AXIS_Y_COLOR, [28, h - 44], [[28, h - 44], [25, h - 40], [31, h - 40]], ['Y', 23, h - 46]);
    const origin = this.worldToCss(0, 0);
    if (origin.x >= 0 && origin.x <= w && origin.y >= 0 && origin.y <= h) {
      ctx.strokeStyle = '#e0e0f0';
      ctx.lineWidth = 1;
      ctx.strokeRect(origin.x - 3, origin.y - 3, 6, 6);
    }
  }
}
