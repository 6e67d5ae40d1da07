// Painting an IMAGE's picture: the pixels the user handed over for the file it names, laid on the
// drawing by the item's corner and pixel steps and clipped to its outline when clipping is on.
// Without the pixels nothing is painted here: the frame and the file's name show where it lies;
// with them the name is left out.
import { pictureFor } from './image_store';
import { num, toCss, type PaintFrame } from './paint_frame';

type Geo = Record<string, unknown>;

/** The id the kernel gives an IMAGE's file name when it is drawn over a picture that may show. */
const PICTURE_NAME_ID = /(^|:)kept-\d+-name$/;

/**
 * Whether an item is the file name of an IMAGE whose picture the page has: the picture is drawn
 * in its place, on screen and on the sheet alike.
 */
export function nameUnderPicture(item: { type?: unknown; id?: unknown; text?: unknown; geometry?: unknown }): boolean {
  if (item.type !== 'Text' || typeof item.id !== 'string' || !PICTURE_NAME_ID.test(item.id)) return false;
  const text = item.text ?? (item.geometry as Geo | undefined)?.text;
  return pictureFor(text) !== undefined;
}

export function drawImage(f: PaintFrame, g: Geo): void {
  const picture = pictureFor(g.file);
  if (!picture) return;
  const width = num(g.pixel_width), height = num(g.pixel_height);
  if (!(width > 0 && height > 0)) return;
  const k = f.scale / f.dpr;
  // Pixel (x, y) from the top left lies at corner + x·u + y·v in the drawing; the screen's y
  // runs down.
  const at = toCss(f, num(g.ox), num(g.oy));
  const a = num(g.ux) * k, b = -num(g.uy) * k, c = num(g.vx) * k, d = -num(g.vy) * k;
  if (![a, b, c, d, at.x, at.y].every(Number.isFinite) || Math.abs(a * d - b * c) < 1e-12) return;
  const ctx = f.ctx;
  if (typeof ctx.drawImage !== 'function') return;
  ctx.save();
  try {
    if (g.clipped === true && Array.isArray(g.vertices) && g.vertices.length >= 3) {
      ctx.beginPath();
      (g.vertices as Geo[]).forEach((v, i) => {
        const p = toCss(f, num(v.x), num(v.y));
        if (i === 0) ctx.moveTo(p.x, p.y);
        else ctx.lineTo(p.x, p.y);
      });
      ctx.closePath();
      ctx.clip();
    }
    ctx.transform(a, b, c, d, at.x, at.y);
    ctx.drawImage(picture, 0, 0, width, height);
  } finally {
    ctx.restore();
  }
}
