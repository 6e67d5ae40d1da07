// The pictures handed over for IMAGE records: what is kept, under which name, and what is refused
// without keeping anything (a file the decoder rejects, one too large to decode or to keep).
import { afterEach, describe, expect, it } from 'vitest';
import {
  PICTURE_MAX_BYTES, PICTURE_MAX_SIDE, addPicture, clearPictures, onPicturesChanged, pictureFor,
} from '../../src/render/image_store';

interface FakeBitmap { width: number; height: number; closed: boolean; close(): void }

function bitmap(width: number, height: number): FakeBitmap {
  return { width, height, closed: false, close() { this.closed = true; } };
}

/** What the store reads of a chosen file: its name and size (the decoder is the test's). */
function file(name: string, size = 100): Blob & { name: string } {
  return { name, size } as Blob & { name: string };
}

const decodes = (b: FakeBitmap) => async () => b as unknown as ImageBitmap;

afterEach(() => clearPictures());

describe('the picture store', () => {
  it('keeps a picture under its file name, whatever folders or case the drawing writes', async () => {
    const b = bitmap(4, 3);
    expect(await addPicture(file('Site Plan.PNG'), decodes(b))).toEqual({ ok: true, name: 'Site Plan.PNG', width: 4, height: 3 });
    for (const path of ['C:\\photos\\site plan.png', '/home/u/SITE PLAN.png', 'Site Plan.PNG']) {
      expect(pictureFor(path), path).toBe(b);
    }
    expect(pictureFor('C:\\photos\\other.png')).toBeUndefined();
    expect(pictureFor(undefined)).toBeUndefined();
  });

  it.each([
    ['a file the decoder refuses', file('broken.png'), async () => { throw new Error('bad'); }, 'unreadable'],
    ['a file too large to decode', file('huge.png', PICTURE_MAX_BYTES + 1), decodes(bitmap(1, 1)), 'too-large'],
    ['a picture too wide', file('wide.png'), decodes(bitmap(PICTURE_MAX_SIDE + 1, 1)), 'too-large'],
    ['a picture of too many pixels', file('big.png'), decodes(bitmap(PICTURE_MAX_SIDE, PICTURE_MAX_SIDE)), 'too-large'],
    ['a picture of no pixels', file('empty.png'), decodes(bitmap(0, 0)), 'unreadable'],
  ] as const)('refuses %s and keeps nothing', async (_what, f, decode, reason) => {
    let told = 0;
    const stop = onPicturesChanged(() => told++);
    expect(await addPicture(f, decode)).toEqual({ ok: false, name: f.name, reason });
    stop();
    expect(pictureFor(f.name)).toBeUndefined();
    expect(told).toBe(0);
  });

  it('replaces a picture of the same name, frees the old one and tells the drawers', async () => {
    const first = bitmap(2, 2), second = bitmap(8, 8);
    let told = 0;
    const stop = onPicturesChanged(() => told++);
    await addPicture(file('a.png'), decodes(first));
    await addPicture(file('A.png'), decodes(second));
    stop();
    expect(pictureFor('a.png')).toBe(second);
    expect(first.closed).toBe(true);
    expect(told).toBe(2);
  });
});
