// The pixels of the raster pictures that a drawing's IMAGE records name. A page cannot read a
// file by its path, so the user hands the files over; each is decoded by the browser's own image
// decoder and kept by its file name, for every drawing that names it. Nothing here is saved: the
// drawing keeps the path, the page the pixels.

/** Files larger than this are refused before they are decoded. */
export const PICTURE_MAX_BYTES = 64 * 1024 * 1024;
/** Decoded pictures wider or higher than this, or with more pixels, are refused. */
export const PICTURE_MAX_SIDE = 16384;
export const PICTURE_MAX_PIXELS = 64 * 1024 * 1024;

export type PictureResult =
  | { ok: true; name: string; width: number; height: number }
  | { ok: false; name: string; reason: 'too-large' | 'unreadable' };

type Decoder = (blob: Blob) => Promise<ImageBitmap>;

const pictures = new Map<string, ImageBitmap>();
const listeners = new Set<() => void>();

/**
 * The key a picture is kept under: the file's name without its folders, in lower case, as the
 * drawing's path may have been written on a system that does not tell cases apart.
 */
export function pictureKey(path: string): string {
  const cut = Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\'));
  return path.slice(cut + 1).toLowerCase();
}

/** The picture for a path an IMAGE names, when the user has handed its file over. */
export function pictureFor(path: unknown): ImageBitmap | undefined {
  if (typeof path !== 'string' || path === '' || pictures.size === 0) return undefined;
  return pictures.get(pictureKey(path));
}

/** Calls `listener` whenever a picture is added or replaced; answers the function that stops it. */
export function onPicturesChanged(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/**
 * Decodes a file the user handed over and keeps its pixels under its name (replacing an earlier
 * file of that name). What the decoder refuses, or what is too large, is refused and keeps nothing.
 */
export async function addPicture(file: Blob & { name: string }, decode: Decoder = (b) => createImageBitmap(b)): Promise<PictureResult> {
  const name = file.name;
  if (file.size > PICTURE_MAX_BYTES) return { ok: false, name, reason: 'too-large' };
  let bitmap: ImageBitmap;
  try {
    bitmap = await decode(file);
  } catch {
    return { ok: false, name, reason: 'unreadable' };
  }
  const { width, height } = bitmap;
  if (!(width > 0 && height > 0) || width > PICTURE_MAX_SIDE || height > PICTURE_MAX_SIDE || width * height > PICTURE_MAX_PIXELS) {
    bitmap.close();
    return { ok: false, name, reason: width > 0 && height > 0 ? 'too-large' : 'unreadable' };
  }
  const key = pictureKey(name);
  pictures.get(key)?.close();
  pictures.set(key, bitmap);
  for (const listener of listeners) listener();
  return { ok: true, name, width, height };
}

/** Forgets every picture (a test's fresh start). */
export function clearPictures(): void {
  for (const bitmap of pictures.values()) bitmap.close();
  pictures.clear();
  for (const listener of listeners) listener();
}
