// Font stacks of everything the page draws on a canvas: each names a CJK face after the Latin one,
// so that Chinese layer names, labels and drawing texts show glyphs instead of empty boxes.
export const CJK_SANS = "'Noto Sans CJK SC'";
export const CJK_MONO = "'Noto Sans Mono CJK SC'";

/** Drawing texts (TEXT, MTEXT, attributes). */
export const DRAWING_FONT = `'Liberation Sans', Arial, ${CJK_SANS}, sans-serif`;
/** Labels on the canvas (viewport scale). */
export const SANS_FONT = `sans-serif, ${CJK_SANS}`;
/** Fixed-width labels on the canvas (snap markers, dynamic input, tolerance symbols). */
export const MONO_FONT = `monospace, ${CJK_MONO}, ${CJK_SANS}`;
