// Font stacks of everything the page draws on a canvas: each names a CJK face after the Latin one,
// so that Chinese layer names, labels and drawing texts show glyphs instead of empty boxes.
export const CJK_SANS = "'Noto Sans CJK SC', 'Droid Sans Fallback'";
export const CJK_MONO = "'Noto Sans Mono CJK SC'";

/** Drawing texts (TEXT, MTEXT, attributes). */
export const DRAWING_FONT = `'Liberation Sans', Arial, ${CJK_SANS}, sans-serif`;
/** Labels on the canvas (viewport scale). */
export const SANS_FONT = `sans-serif, ${CJK_SANS}`;
/** Fixed-width labels on the canvas (snap markers, dynamic input, tolerance symbols). */
export const MONO_FONT = `monospace, ${CJK_MONO}, ${CJK_SANS}`;

/** CJK ideographs, kana, hangul and full-width forms: what the CJK fallback face is loaded for. */
const CJK_RANGE = 'U+1100-115F, U+2E80-A4CF, U+AC00-D7A3, U+F900-FAFF, U+FE30-FE4F, U+FF00-FFEF';

let registered = false;

/** Whether the platform already has a face of this family: text set in it measures differently. */
function installedFace(doc: Document, family: string, probe: string): boolean {
  const ctx = doc.createElement('canvas').getContext('2d');
  if (!ctx) return true;
  ctx.font = '40px monospace';
  const fallback = ctx.measureText(probe).width;
  ctx.font = `40px '${family}', monospace`;
  return ctx.measureText(probe).width !== fallback;
}

/**
 * Registers the faces shipped with the page (fonts/ beside it) for a platform that lacks them:
 * texts are laid out in the drawing face's own advance widths, so the page measures the same
 * offline on any machine. An installed face is used as it is and nothing is fetched.
 * Returns a promise that settles once the Latin face is ready, or null when nothing was added.
 */
export function registerDrawingFonts(doc: Document | undefined = globalThis.document): Promise<void> | null {
  if (registered || !doc?.fonts || typeof FontFace === 'undefined') return null;
  registered = true;
  const faces: FontFace[] = [];
  if (!installedFace(doc, 'Liberation Sans', 'mmmmmmmmmmlli WQ')) {
    faces.push(new FontFace('Liberation Sans', 'url(fonts/LiberationSans-Regular.ttf)'));
  }
  if (!installedFace(doc, 'Noto Sans CJK SC', '中文字') && !installedFace(doc, 'Droid Sans Fallback', '中文字')) {
    // Loaded when a character of its range is first drawn.
    faces.push(new FontFace('Droid Sans Fallback', 'url(fonts/DroidSansFallbackFull.ttf)', { unicodeRange: CJK_RANGE }));
  }
  for (const face of faces) doc.fonts.add(face);
  const latin = faces.find((f) => f.family.includes('Liberation'));
  return latin ? latin.load().then(() => undefined, () => undefined) : null;
}
