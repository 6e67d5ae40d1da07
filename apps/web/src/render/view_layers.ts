// Pictures under the GPU canvas that follow the view without being drawn again: each is drawn at
// one view and shown at another through a CSS transform, which the compositor applies, so a pan
// or zoom costs the page no Canvas 2D drawing.
import { AXIS_X_COLOR, AXIS_Y_COLOR } from './colors';
import type { GpuView } from './webgl_backend';

/** The grid step in drawing units for a zoom of `cssPerUnit` CSS pixels per unit. */
export function gridStepWorld(cssPerUnit: number): number {
  for (const step of [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000]) {
    if (cssPerUnit * step >= 12) return step;
  }
  return 10000;
}

/**
 * Draws the grid and the axes for a view (device pixels per unit and offsets), over the CSS
 * rectangle from (x0, y0) to (x1, y1) of the canvas the view belongs to; the context's transform
 * maps that canvas's CSS pixels.
 */
export function paintGrid(
  ctx: CanvasRenderingContext2D, view: GpuView, dpr: number, x0: number, y0: number, x1: number, y1: number,
): void {
  const perUnit = view.scale / dpr;
  const step = gridStepWorld(perUnit);
  const stepCss = step * perUnit;
  if (!Number.isFinite(stepCss) || stepCss < 5) return;
  const ox = view.offsetX / dpr, oy = view.offsetY / dpr;
  if (!Number.isFinite(ox) || !Number.isFinite(oy)) return;
  const lines = (spacing: number, width: number, color: string) => {
    ctx.beginPath();
    const first = (origin: number, from: number) => from + ((((origin - from) % spacing) + spacing) % spacing);
    for (let x = first(ox, x0); x <= x1; x += spacing) {
      ctx.moveTo(x, y0);
      ctx.lineTo(x, y1);
    }
    for (let y = first(oy, y0); y <= y1; y += spacing) {
      ctx.moveTo(x0, y);
      ctx.lineTo(x1, y);
    }
    ctx.lineWidth = width;
    ctx.strokeStyle = color;
    ctx.stroke();
  };
  lines(stepCss, 0.5, '#1c1c2a');
  lines(stepCss * 10, 0.75, '#242436');
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.moveTo(x0, oy);
  ctx.lineTo(x1, oy);
  ctx.strokeStyle = AXIS_X_COLOR;
  ctx.stroke();
  ctx.beginPath();
  ctx.moveTo(ox, y0);
  ctx.lineTo(ox, y1);
  ctx.strokeStyle = AXIS_Y_COLOR;
  ctx.stroke();
}

/** Where a picture drawn at `drawn` with `margin` device pixels around the canvas lies at `view`. */
export interface Placement {
  k: number;
  tx: number;
  ty: number;
}

export function placement(drawn: GpuView, margin: number, view: GpuView): Placement {
  const k = view.scale / drawn.scale;
  return { k, tx: view.offsetX - k * (drawn.offsetX + margin), ty: view.offsetY - k * (drawn.offsetY + margin) };
}

/**
 * Whether a picture of a `width` × `height` canvas plus `margin` around it, placed so, still
 * covers the whole canvas at a scale it can be shown at without a visible loss.
 */
export function placementCovers(p: Placement, margin: number, width: number, height: number): boolean {
  if (!(p.k >= 0.5 && p.k <= 2)) return false;
  return p.tx <= 1e-6 && p.ty <= 1e-6 && p.tx + p.k * (width + 2 * margin) >= width - 1e-6
    && p.ty + p.k * (height + 2 * margin) >= height - 1e-6;
}

/** One picture on a canvas of its own, drawn at a view and shown at others. */
export class ViewLayer {
  readonly canvas: HTMLCanvasElement;
  /** The view it was drawn at, or null when it shows nothing. */
  drawnAt: GpuView | null = null;
  private margin = 0;
  private shownTransform = '';

  constructor(testId: string) {
    this.canvas = document.createElement('canvas');
    Object.assign(this.canvas.style, {
      position: 'absolute', left: '0', top: '0', pointerEvents: 'none', transformOrigin: '0 0', display: 'none',
    });
    this.canvas.dataset.testid = testId;
  }

  /**
   * Draws the picture at the view over a canvas of `width` × `height` device pixels and `margin`
   * more around it; `paint` gets the context in the canvas's CSS pixels.
   */
  draw(view: GpuView, width: number, height: number, dpr: number, margin: number,
    paint: (ctx: CanvasRenderingContext2D) => void): boolean {
    const m = Math.max(0, Math.ceil(margin));
    const c = this.canvas;
    if (c.width !== width + 2 * m) c.width = width + 2 * m;
    if (c.height !== height + 2 * m) c.height = height + 2 * m;
    c.style.width = `${c.width / dpr}px`;
    c.style.height = `${c.height / dpr}px`;
    const ctx = c.getContext('2d');
    if (!ctx) return false;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, c.width, c.height);
    ctx.setTransform(dpr, 0, 0, dpr, m, m);
    ctx.save();
    try {
      paint(ctx);
    } finally {
      ctx.restore();
    }
    this.margin = m;
    this.drawnAt = { ...view };
    return true;
  }

  /** Where the picture lies at the view, or null when nothing is drawn. */
  placementAt(view: GpuView): Placement | null {
    return this.drawnAt ? placement(this.drawnAt, this.margin, view) : null;
  }

  covers(view: GpuView, width: number, height: number): boolean {
    const p = this.placementAt(view);
    return !!p && placementCovers(p, this.margin, width, height);
  }

  /** Shows the picture placed for the view (device pixels, `dpr` of them to a CSS pixel). */
  show(view: GpuView, dpr: number): void {
    const p = this.placementAt(view);
    if (!p) {
      this.hide();
      return;
    }
    const transform = `matrix(${p.k}, 0, 0, ${p.k}, ${p.tx / dpr}, ${p.ty / dpr})`;
    if (transform !== this.shownTransform) {
      this.canvas.style.transform = transform;
      this.shownTransform = transform;
    }
    if (this.canvas.style.display !== 'block') this.canvas.style.display = 'block';
  }

  hide(): void {
    if (this.canvas.style.display !== 'none') this.canvas.style.display = 'none';
  }

  get shown(): boolean {
    return this.canvas.style.display !== 'none' && this.drawnAt !== null;
  }

  /** Forgets the picture: the next frame draws it again. */
  forget(): void {
    this.drawnAt = null;
  }

  /** Draws the picture as shown at the view onto a canvas of the same device size (snapshots). */
  composeInto(ctx: CanvasRenderingContext2D, view: GpuView): void {
    const p = this.placementAt(view);
    if (!p || !this.shown) return;
    ctx.save();
    ctx.setTransform(p.k, 0, 0, p.k, p.tx, p.ty);
    ctx.drawImage(this.canvas, 0, 0);
    ctx.restore();
  }
}
