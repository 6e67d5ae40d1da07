// Every test drawing as the page draws it, on both drawing paths, against ezdxf's picture of the
// same window at the same size in the same background and line widths. The pictures are compared
// tile by tile after a small blur (tests/support/ezdxf_picture.py): a missing entity, arrowhead or
// hatch, a text box of another width or a dash pattern drawn solid leaves tiles whose ink the
// other picture does not have. The reference pictures are drawn at test time, never stored.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openHarness, type PageHarness } from '../support/browser';
import { FIXTURES } from '../support/fixtures';
import { blurInputs, openPage, typeLines } from '../support/page_ui';

const SCRIPT = fileURLToPath(new URL('../support/ezdxf_picture.py', import.meta.url));
const VIEWPORT = { width: 1200, height: 800 };

/**
 * Tiles allowed to differ, per drawing (of several hundred inked tiles each). The default covers
 * what two text rasterisers and two line rasterisers always differ in; the exceptions are where
 * the reference itself draws something else, each said why.
 */
const ALLOWED_BAD_TILES: Record<string, number> = {
  // ezdxf fills the ANSI31 hatch solid, and draws nothing for the dimension that dxflib wrote
  // without its picture block.
  'dxflib_r2000.dxf': 30,
  // ezdxf draws no TOLERANCE frame, shows \U+ escapes undecoded and the layer-0 lines of the
  // dimension blocks white.
  'r2000_mechanical_part.dxf': 32,
  // Chinese text: the reference's face has no CJK glyphs.
  'r2000_text_gbk.dxf': 55,
  'r2007_text_mtext.dxf': 55,
  // ezdxf paints the wipeout in its own lighter background.
  'r2004_layouts_viewports.dxf': 38,
  // ezdxf leaves \U+ escapes undecoded and sets bold and italic runs in other faces.
  'r2004_text_escaped.dxf': 105,
  // ezdxf fills pattern hatches solid.
  'r2007_hatches.dxf': 25,
  'r2018_polylines_mesh.dxf': 17,
  // ezdxf draws no HELIX; the page draws it seen from above.
  'r2018_all_entities.dxf': 15,
  // The helix again, and ezdxf draws the closed spline on an unclamped knot vector from its first
  // knot to its last: past the closed curve it trails off out of the window.
  'r2018_curves.dxf': 15,
};
const DEFAULT_BAD_TILES = 12;

/** Drawing-wide share of ink that may differ. */
const ALLOWED_GLOBAL: Record<string, number> = { 'r2004_text_escaped.dxf': 0.6 };
const DEFAULT_GLOBAL = 0.5;

/**
 * Drawings the page still draws differently, for its own faults: their check is expected to fail
 * until the fault is mended, and then says so.
 */
const KNOWN_DIFFERENT = new Set<string>();

/** Drawn by ezdxf in more than two minutes: too slow for this check. */
const SKIPPED = new Set(['r2018_large_30k.dxf']);

const files = readdirSync(join(FIXTURES, 'dxf')).filter((f) => f.endsWith('.dxf') && !SKIPPED.has(f)).sort();

interface Result {
  file: string;
  global: number;
  tiles: number;
  bad: number;
  worst: [number, number, number][];
  error?: string;
}

let h: PageHarness;
let dir: string;
const results = new Map<string, Result>();
const pageErrors: string[] = [];

interface Shot {
  width: number;
  height: number;
  window: number[];
}

async function capture(page: Page, file: string, out: string): Promise<Shot> {
  await page.locator('[data-testid=file-input]').setInputFiles(join(FIXTURES, 'dxf', file));
  await page.waitForFunction((name) => (window as any).__cad_test_hooks.mdiState().active === name, file, { timeout: 20_000 });
  await page.evaluate(() => (window as any).__cad_test_hooks.bridge.setSysvar('GRIDMODE', '0'));
  await typeLines(page, 'ZOOM E');
  await blurInputs(page);
  const shot = await page.evaluate(() => {
    const hooks = (window as any).__cad_test_hooks;
    hooks.setOverlay({ crosshair: null, snap: null, tracking: null, dynInput: null });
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
    const page = await h.browser.newPage({ viewport: VIEWPORT, deviceScaleFactor: 1 });
    page.on('pageerror', (e) => pageErrors.push(e.message));
    for (const file of files) {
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
  for (const r of JSON.parse(out.toString()) as Result[]) results.set(r.file, r);
}, 240_000);

afterAll(async () => {
  await h?.close();
  if (dir && !process.env.KEEP_PICTURES) rmSync(dir, { recursive: true, force: true });
});

describe('each test drawing matches ezdxf\'s picture of it', () => {
  const check = (path: string, file: string) => {
    const r = results.get(`${path}:${file}`);
    expect(r, 'no result').toBeDefined();
    expect(r!.error).toBeUndefined();
    const detail = `${file}: ${JSON.stringify(r)}`;
    expect(r!.tiles, detail).toBeGreaterThan(0);
    expect(r!.bad, detail).toBeLessThanOrEqual(ALLOWED_BAD_TILES[file] ?? DEFAULT_BAD_TILES);
    expect(r!.global, detail).toBeLessThanOrEqual(ALLOWED_GLOBAL[file] ?? DEFAULT_GLOBAL);
  };
  const cases = files.flatMap((f) => [['gpu', f], ['canvas', f]]);
  it.each(cases.filter(([, f]) => !KNOWN_DIFFERENT.has(f!)))('%s path: %s', check);
  it.fails.each(cases.filter(([, f]) => KNOWN_DIFFERENT.has(f!)))('%s path: %s still differs', check);

  it('raised no page errors', () => {
    expect(pageErrors).toEqual([]);
  });
});
