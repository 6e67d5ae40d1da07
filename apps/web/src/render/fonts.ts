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

/**
 * Registers the faces shipped with the page (fonts/ beside it): texts are laid out in the drawing
 * face's own advance widths, and an installed copy is preferred, so nothing is fetched when the
 * machine has the fonts and the page still measures the same offline when it does not.
 */
export function registerDrawingFonts(doc: Document | undefined = globalThis.document): Promise<void> | null {
  if (registered || !doc?.fonts || typeof FontFace === 'undefined') return null;
  registered = true;
  const faces = [
    new FontFace('Liberation Sans', "local('Liberation Sans'), local('LiberationSans-Regular'), url(fonts/LiberationSans-Regular.ttf)"),
    new FontFace('Droid Sans Fallback', "local('Droid Sans Fallback'), url(fonts/DroidSansFallbackFull.ttf)", { unicodeRange: CJK_RANGE }),
  ];
  for (const face of faces) doc.fonts.add(face);
  // The Latin face is wanted by nearly every drawing: load it now. The CJK face loads when a
  // character of its range is first drawn.
  return faces[0]!.load().then(() => undefined, () => undefined);
}
