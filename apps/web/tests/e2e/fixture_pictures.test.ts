// Every test drawing as the page draws it, on both drawing paths, against ezdxf's picture of the
// same window at the same size in the same background and line widths. The pictures are compared
// tile by tile after a small blur (tests/support/ezdxf_picture.py): a missing entity, arrowhead or
// hatch, a text box of another width or a dash pattern drawn solid leaves tiles whose ink the
// other picture does not have. The reference pictures are drawn at test time, never stored.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { FIXTURES } from '../support/fixtures';
import {
  PICTURES_TIMEOUT_MS, PICTURE_FILES, PICTURE_VIEWPORT, expectAlike, openZoomedFixture, type PictureResult,
} from '../support/fixture_picture_cases';
import { openPage } from '../support/page_ui';

const SCRIPT = fileURLToPath(new URL('../support/ezdxf_picture.py', import.meta.url));
/**
 * Drawings the page still draws differently, for its own faults: their check is expected to fail
 * until the fault is mended, and then says so.
 */
const KNOWN_DIFFERENT = new Set<string>();

let h: PageHarness;
let dir: string;
const results = new Map<string, PictureResult>();
const pageErrors: string[] = [];

interface Shot {
  width: number;
  height: number;
  window: number[];
}

async function capture(page: Page, file: string, out: string): Promise<Shot> {
  await openZoomedFixture(page, file);
  const shot = await page.evaluate(() => {
    const hooks = (window as any).__cad_test_hooks;
    hooks.renderSync();
    const v = hooks.bridge.view();
    const canvas = hooks.snapshotCanvas() as HTMLCanvasElement;
    return { v, w: canvas.width, h: canvas.height, png: canvas.toDataURL('image/png') };
  });
  writeFileSync(out, Buffer.from(shot.png.split(',')[1]!, 'base64'));
  const { scale, offsetX, offsetY } = shot.v;
  const { w, h } = shot;
  return { width: w, height: h, window: [-offsetX / scale, (offsetY - h) / scale, (w - offsetX) / scale, offsetY / scale] };
}

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), 'vexlora-pictures-'));
  h = await openHarness();
  const jobs: object[] = [];
  for (const [path, query] of [['gpu', ''], ['canvas', '?renderBackend=canvas']] as const) {
    const page = await h.browser.newPage({ viewport: PICTURE_VIEWPORT, deviceScaleFactor: 1 });
    page.on('pageerror', (e) => pageErrors.push(e.message));
    for (const file of PICTURE_FILES) {
      // Each drawing in a fresh page: one drawing's state never leaks into the next picture.
      await openPage(page, `${h.url}${query}`);
      const pagePng = join(dir, `${path}-${file}.png`);
      const shot = await capture(page, file, pagePng);
      jobs.push({
        file: `${path}:${file}`, dxf: join(FIXTURES, 'dxf', file), page_png: pagePng, ref_png: join(dir, `ref-${path}-${file}.png`),
        ...shot,
        // The UCS icon in the corner is the page's own.
        ignore: [[0, shot.height - 64, 64, 64]],
      });
    }
    await page.close();
  }
  const out = execFileSync('/usr/bin/python3', [SCRIPT], { input: JSON.stringify(jobs), maxBuffer: 1 << 24, stdio: ['pipe', 'pipe', 'ignore'] });
  for (const r of JSON.parse(out.toString()) as PictureResult[]) results.set(r.file, r);
}, PICTURES_TIMEOUT_MS);

afterAll(async () => {
  await h?.close();
  if (dir && !process.env.KEEP_PICTURES) rmSync(dir, { recursive: true, force: true });
});

describe('each test drawing matches ezdxf\'s picture of it', () => {
  const check = (path: string, file: string) => expectAlike(results.get(`${path}:${file}`), file);
  const cases = PICTURE_FILES.flatMap((f) => [['gpu', f], ['canvas', f]]);
  it.each(cases.filter(([, f]) => !KNOWN_DIFFERENT.has(f!)))('%s path: %s', check);
  it.fails.each(cases.filter(([, f]) => KNOWN_DIFFERENT.has(f!)))('%s path: %s still differs', check);

  it('raised no page errors', () => {
    expect(pageErrors).toEqual([]);
  });
});
