// A drawing's IMAGE records in a real browser, on both drawing paths: before its file is handed
// over an IMAGE is its frame and nothing inside; once IMAGEFILE is given a picture of that name
// its pixels fill the frame the right way up (a clipped one only inside its clip outline), a file
// the browser cannot decode is refused, and saving writes the IMAGE and its definition unchanged.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { openPage, outputText, renderSync, typeLines, worldToPage } from '../support/page_ui';

const ezdxf = existsSync('/usr/bin/python3')
  && (() => { try { execFileSync('/usr/bin/python3', ['-c', 'import ezdxf']); return true; } catch { return false; } })();

type Rgb = [number, number, number];
// The picture's four pixels, rows from the top.
const TOP_LEFT: Rgb = [230, 30, 30], TOP_RIGHT: Rgb = [30, 220, 40], BOTTOM_LEFT: Rgb = [40, 60, 240], BOTTOM_RIGHT: Rgb = [240, 220, 20];

function crc32(bytes: Uint8Array): number {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

/** A PNG of RGB rows, written here so that the test needs no picture file. */
function png(rows: Rgb[][]): Buffer {
  const width = rows[0]!.length, height = rows.length;
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const raw = Buffer.concat(rows.map((row) => Buffer.from([0, ...row.flat()])));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
  ]);
}

// Two IMAGEs of one 2 × 2 picture, 40 × 20 drawing units each: the first whole at the origin, the
// second at (60, 0) clipped to its left column of pixels.
const MAKE_DRAWING = `
import sys, ezdxf
doc = ezdxf.new('R2000')
msp = doc.modelspace()
d = doc.add_image_def(filename='C:\\\\site\\\\Quadrants.png', size_in_pixel=(2, 2))
msp.add_image(d, insert=(0, 0), size_in_units=(40, 20))
clipped = msp.add_image(d, insert=(60, 0), size_in_units=(40, 20))
clipped.set_boundary_path([(-0.5, -0.5), (0.5, 1.5)])
doc.saveas(sys.argv[1])
`;

// What the IMAGEs and their definition say in a file, for comparing a save with its source.
const DESCRIBE = `
import sys, json, ezdxf
out = []
for path in sys.argv[1:]:
    doc = ezdxf.readfile(path)
    auditor = doc.audit()
    images = [dict(insert=list(e.dxf.insert), u=list(e.dxf.u_pixel), v=list(e.dxf.v_pixel),
                   size=list(e.dxf.image_size), flags=e.dxf.flags, clipping=e.dxf.clipping,
                   boundary=[list(p) for p in e.boundary_path], file=e.image_def.dxf.filename,
                   def_size=list(e.image_def.dxf.image_size))
              for e in doc.modelspace().query('IMAGE')]
    out.append(dict(images=images, errors=len(auditor.errors), fixes=len(auditor.fixes)))
print(json.dumps(out))
`;

let h: PageHarness;
let dir: string;
const pageErrors: string[] = [];

beforeAll(async () => {
  h = await openHarness();
  dir = mkdtempSync(join(tmpdir(), 'vexlora-images-'));
});

afterAll(async () => {
  await h?.close();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

/** The colour of the composed picture at a drawing point (a 3 × 3 pixel mean). */
async function colourAt(page: Page, x: number, y: number): Promise<Rgb> {
  const at = await worldToPage(page, x, y);
  return page.evaluate(([cx, cy]) => {
    const canvas = document.querySelector('#canvas') as HTMLCanvasElement;
    const dpr = canvas.width / canvas.getBoundingClientRect().width;
    const data = (window as any).__cad_test_hooks.snapshotCanvas().getContext('2d')!
      .getImageData(Math.round(cx * dpr) - 1, Math.round(cy * dpr) - 1, 3, 3).data;
    const sum = [0, 0, 0];
    for (let i = 0; i < data.length; i += 4) for (let k = 0; k < 3; k++) sum[k] += data[i + k]!;
    return sum.map((s) => Math.round(s / 9)) as [number, number, number];
  }, [at.cx, at.cy] as const);
}

function near(actual: Rgb, expected: Rgb): boolean {
  return actual.every((v, k) => Math.abs(v - expected[k]!) <= 24);
}

describe.skipIf(!ezdxf)('IMAGE pictures handed over by the user', () => {
  for (const [path, query] of [['webgl', ''], ['canvas', '?renderBackend=canvas']] as const) {
    it(`fills the frame with the picture on the ${path} path and saves the IMAGE unchanged`, async () => {
      const source = join(dir, `${path}-source.dxf`);
      execFileSync('/usr/bin/python3', ['-c', MAKE_DRAWING, source]);
      const picture = join(dir, 'quadrants.png');
      writeFileSync(picture, png([[TOP_LEFT, TOP_RIGHT], [BOTTOM_LEFT, BOTTOM_RIGHT]]));

      const page = await h.browser.newPage({ viewport: { width: 1000, height: 700 } });
      page.on('pageerror', (e) => pageErrors.push(e.message));
      await openPage(page, `${h.url}${query}`);
      expect(await page.evaluate(() => (window as any).__cad_test_hooks.renderBackend())).toBe(path);
      await page.locator('[data-testid=file-input]').setInputFiles(source);
      await expect.poll(() => page.evaluate(() => (window as any).__cad_test_hooks.mdiState().active)).toBe(`${path}-source.dxf`);
      // No grid: every point outside the pictures shows the bare background. The view holds
      // both whole frames (the clipped one's extents are its clip outline only).
      await typeLines(page, 'GRIDMODE 0', 'ZOOM C 50 10 100');
      await renderSync(page);
      // Quadrant centres of the whole picture, and of the clipped one's two columns.
      const whole: [number, number, Rgb][] = [[10, 15, TOP_LEFT], [30, 15, TOP_RIGHT], [10, 5, BOTTOM_LEFT], [30, 5, BOTTOM_RIGHT]];
      const background = await colourAt(page, 50, 10);
      for (const [x, y] of whole) expect(near(await colourAt(page, x, y), background), `${x},${y} before`).toBe(true);

      // A file the browser cannot decode is refused and changes nothing.
      await typeLines(page, 'IMAGEFILE');
      expect(await outputText(page)).toContain('Quadrants.png');
      await page.locator('[data-testid=image-file]').setInputFiles({ name: 'Quadrants.png', mimeType: 'image/png', buffer: Buffer.from('not a picture at all') });
      await expect.poll(() => outputText(page)).toContain('无法读取图像: Quadrants.png');
      await renderSync(page);
      expect(near(await colourAt(page, 10, 15), background)).toBe(true);

      await page.locator('[data-testid=image-file]').setInputFiles(picture);
      await expect.poll(() => outputText(page)).toContain('已载入 quadrants.png (2 x 2)');
      await renderSync(page);
      for (const [x, y, colour] of whole) expect(await colourAt(page, x, y), `${x},${y}`).toSatisfy((c: Rgb) => near(c, colour));
      // Clipped to its left column: the right one stays the background.
      expect(await colourAt(page, 70, 15)).toSatisfy((c: Rgb) => near(c, TOP_LEFT));
      expect(await colourAt(page, 70, 5)).toSatisfy((c: Rgb) => near(c, BOTTOM_LEFT));
      expect(await colourAt(page, 90, 15)).toSatisfy((c: Rgb) => near(c, background));
      expect(await colourAt(page, 90, 5)).toSatisfy((c: Rgb) => near(c, background));

      const saved = join(dir, `${path}-saved.dxf`);
      writeFileSync(saved, await page.evaluate(() => (window as any).__cad_test_hooks.bridge.saveDxfToString() as string));
      const [before, after] = JSON.parse(execFileSync('/usr/bin/python3', ['-c', DESCRIBE, source, saved]).toString());
      expect(before.images).toHaveLength(2);
      expect(after).toEqual({ ...before, errors: 0, fixes: 0 });
      await page.close();
      expect(pageErrors).toEqual([]);
    });
  }
});
