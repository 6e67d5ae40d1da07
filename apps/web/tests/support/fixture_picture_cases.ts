// What the picture checks of the test drawings share: the drawings checked, the tiles each may
// differ in from its reference (and why), the comparison's result and its verdict, and opening a
// drawing in the page zoomed to its extents with nothing of the page's own drawn over it.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { expect } from 'vitest';
import { FIXTURES } from './fixtures';
import { blurInputs, typeLines } from './page_ui';

export const PICTURE_VIEWPORT = { width: 1200, height: 800 };

/**
 * Tiles allowed to differ, per drawing (of several hundred inked tiles each). The default covers
 * what two text rasterisers and two line rasterisers always differ in; the exceptions are where
 * the reference itself draws something else, each said why.
 */
export const ALLOWED_BAD_TILES: Readonly<Record<string, number>> = {
  // ezdxf fills the ANSI31 hatch solid, and draws nothing for the dimension that dxflib wrote
  // without its picture block.
  'dxflib_r2000.dxf': 30,
  // ezdxf draws no TOLERANCE frame, shows \U+ escapes undecoded and the layer-0 lines of the
  // dimension blocks white.
  'r2000_mechanical_part.dxf': 32,
  // Chinese text: the reference's face has no CJK glyphs.
  'r2000_text_gbk.dxf': 55,
  'r2007_text_mtext.dxf': 55,
  // ezdxf paints the wipeout in its own lighter background, and draws nothing for the two
  // IMAGEs, which the page shows as their frames with their file's name.
  'r2004_layouts_viewports.dxf': 50,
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
export const DEFAULT_BAD_TILES = 12;

/** Drawing-wide share of ink that may differ. */
export const ALLOWED_GLOBAL: Readonly<Record<string, number>> = { 'r2004_text_escaped.dxf': 0.6 };
export const DEFAULT_GLOBAL = 0.5;

/** Drawn by ezdxf in more than two minutes: too slow for these checks. */
const SKIPPED = new Set(['r2018_large_30k.dxf']);

/** The test drawings the picture checks compare, in name order. */
export const PICTURE_FILES = readdirSync(join(FIXTURES, 'dxf')).filter((f) => f.endsWith('.dxf') && !SKIPPED.has(f)).sort();

/**
 * How long comparing every drawing may take: the reference pictures are drawn by ezdxf at test
 * time, a few seconds each on a machine of two cores.
 */
export const PICTURES_TIMEOUT_MS = 900_000;

export interface PictureResult {
  file: string;
  global: number;
  tiles: number;
  bad: number;
  worst: [number, number, number][];
  error?: string;
}

/** Fails unless the comparison ran and stayed within the drawing's allowances. */
export function expectAlike(r: PictureResult | undefined, file: string, badTiles: Readonly<Record<string, number>> = ALLOWED_BAD_TILES): void {
  expect(r, 'no result').toBeDefined();
  expect(r!.error).toBeUndefined();
  const detail = `${file}: ${JSON.stringify(r)}`;
  expect(r!.tiles, detail).toBeGreaterThan(0);
  expect(r!.bad, detail).toBeLessThanOrEqual(badTiles[file] ?? DEFAULT_BAD_TILES);
  expect(r!.global, detail).toBeLessThanOrEqual(ALLOWED_GLOBAL[file] ?? DEFAULT_GLOBAL);
}

/**
 * Opens a test drawing in the page (which must show no other drawing yet), turns the grid off,
 * zooms to the extents and hides the crosshair, snap marker, tracking and dynamic input.
 */
export async function openZoomedFixture(page: Page, file: string): Promise<void> {
  await page.locator('[data-testid=file-input]').setInputFiles(join(FIXTURES, 'dxf', file));
  await page.waitForFunction((name) => (window as any).__cad_test_hooks.mdiState().active === name, file, { timeout: 20_000 });
  await page.evaluate(() => (window as any).__cad_test_hooks.bridge.setSysvar('GRIDMODE', '0'));
  await typeLines(page, 'ZOOM E');
  await blurInputs(page);
  await page.evaluate(() => (window as any).__cad_test_hooks.setOverlay({ crosshair: null, snap: null, tracking: null, dynInput: null }));
}
