// Page benchmark of editing a whole large drawing as a user does: headless Chromium on the built
// page, a generated mixed drawing (lines, circles, arcs, light polylines and texts over twenty
// layers, 370,000 entities unless PAGE_EDIT_BENCH_SIZE says otherwise) opened through the file
// input, then Ctrl+A, a window dragged over everything, MOVE typed with its two points clicked on
// the canvas, and the frame that shows the moved drawing. Each step is timed from its first key
// or click until its frame is on the screen (a pixel read back) and printed against the goal of
// at most 1.5x the page's load of the same drawing (from the file handed over to the first frame
// that shows it).
// The frame after MOVE is timed from the kernel's last step of the edit to the frame shown.
// Last, one LINE is moved and the move undone, and the time from each change to the frame that
// shows it is set against the page's frame of the untouched drawing: a small edit and its undo
// should cost about what they change, not what the drawing holds.
import { mkdtempSync, rmSync, writeFileSync, existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));
const web = `${root}apps/web/`;
const COUNT = Number(process.env.PAGE_EDIT_BENCH_SIZE ?? 370000);
const VIEWPORT = { width: 1280, height: 800 };
const GOAL = 1.5;
/** A one-line edit's frame against the untouched drawing's: room for the command's own round trip. */
const LINE_GOAL = 3;

if (!existsSync(`${web}dist/index.html`) || !existsSync(`${web}node_modules/playwright-core`)) {
  console.log('page_edit: skipped (the page is not built; run make web)');
  process.exit(0);
}
if (!existsSync(process.env.CHROMIUM_PATH ?? '/usr/bin/chromium')) {
  console.log('page_edit: skipped (no Chromium at /usr/bin/chromium)');
  process.exit(0);
}
const webRequire = createRequire(`${web}package.json`);
const { chromium } = webRequire('playwright-core');
const { startServer } = await import(`${web}scripts/serve.mjs`);

/** Lines, circles, arcs, light polylines and texts in turn over twenty layers, deterministic. */
function drawing(count) {
  const p = (code, value) => `${String(code).padStart(3)}\n${value}\n`;
  const parts = [p(0, 'SECTION'), p(2, 'HEADER'), p(9, '$ACADVER'), p(1, 'AC1015'), p(0, 'ENDSEC'),
    p(0, 'SECTION'), p(2, 'TABLES'), p(0, 'TABLE'), p(2, 'LAYER')];
  for (let k = 0; k < 20; k++) parts.push(p(0, 'LAYER') + p(2, `Layer-${k}`) + p(70, 0) + p(62, k + 1) + p(6, 'CONTINUOUS'));
  parts.push(p(0, 'ENDTAB'), p(0, 'ENDSEC'), p(0, 'SECTION'), p(2, 'ENTITIES'));
  let seed = 7;
  const r = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) % 1000000) / 1000;
  for (let i = 0; i < count; i++) {
    const x = r(), y = r();
    const layer = p(100, 'AcDbEntity') + p(8, `Layer-${i % 20}`);
    switch (i % 5) {
      case 0: parts.push(p(0, 'LINE') + layer + p(100, 'AcDbLine') + p(10, x) + p(20, y) + p(30, 0) + p(11, x + r() / 100) + p(21, y + r() / 100) + p(31, 0)); break;
      case 1: parts.push(p(0, 'CIRCLE') + layer + p(100, 'AcDbCircle') + p(10, x) + p(20, y) + p(30, 0) + p(40, 0.5 + r() / 200)); break;
      case 2: parts.push(p(0, 'ARC') + layer + p(100, 'AcDbCircle') + p(10, x) + p(20, y) + p(30, 0) + p(40, 0.5 + r() / 200) + p(100, 'AcDbArc') + p(50, 15.5) + p(51, 200.25)); break;
      case 3: parts.push(p(0, 'LWPOLYLINE') + layer + p(100, 'AcDbPolyline') + p(90, 4) + p(70, 1) + p(10, x) + p(20, y) + p(10, x + 3) + p(20, y) + p(42, 0.41421356) + p(10, x + 3) + p(20, y + 2) + p(10, x) + p(20, y + 2)); break;
      default: parts.push(p(0, 'TEXT') + layer + p(100, 'AcDbText') + p(10, x) + p(20, y) + p(30, 0) + p(40, 1.5) + p(1, `Room ${i}`)); break;
    }
  }
  parts.push(p(0, 'ENDSEC'), p(0, 'EOF'));
  return parts.join('');
}

/**
 * Resolves once the page has done what it was asked (it is not busy) and drawn a frame after it,
 * read back to be sure.
 */
function frameShown() {
  return new Promise((done) => {
    const settle = () => requestAnimationFrame(() => requestAnimationFrame(() => {
      const gpu = document.querySelector('[data-testid=webgl-entity-layer]');
      const gl = gpu?.getContext('webgl2');
      if (gl) gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
      else document.querySelector('#canvas').getContext('2d').getImageData(0, 0, 1, 1);
      done(performance.now());
    }));
    // Drawn means drawn at the kernel's data version: a drawing read in steps is drawn a few
    // frames after its last entity is in, with nothing marked busy meanwhile.
    const hooks = window.__cad_test_hooks;
    const drawn = () => !hooks.drawnDataVersion || hooks.drawnDataVersion() === window.__cad_engine.dataVersion();
    const idle = () => (document.documentElement.dataset.busy || !drawn() ? setTimeout(idle, 5) : settle());
    idle();
  });
}

const dir = mkdtempSync(join(tmpdir(), 'page-edit-bench-'));
const file = join(dir, `mixed-${COUNT}.dxf`);
writeFileSync(file, drawing(COUNT));
const server = await startServer(`${web}dist`, 0);
const url = `http://127.0.0.1:${server.address().port}/?automation=1`;
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run'],
});
try {
  const page = await browser.newPage({ viewport: VIEWPORT });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(url);
  await page.waitForFunction(() => document.documentElement.dataset.kernelReady !== undefined, null, { timeout: 120_000 });
  const hooks = (name, ...args) => page.evaluate(([n, a]) => window.__cad_test_hooks[n](...a), [name, args]);
  const timed = async (action) => {
    const t0 = performance.now();
    await action();
    await page.evaluate(frameShown);
    return performance.now() - t0;
  };
  const figures = {};
  figures.load = await timed(async () => {
    await page.locator('[data-testid=file-input]').setInputFiles(file);
    await page.waitForFunction((n) => window.__cad_test_hooks.entityCount() === n, COUNT, { timeout: 600_000, polling: 50 });
  });
  const backend = await hooks('renderBackend');
  const canvas = await page.locator('#canvas').boundingBox();
  const input = page.locator('[data-testid=command-input]');
  const selected = () => hooks('selectionCount');

  figures['Ctrl+A'] = await timed(async () => {
    await input.click();
    await page.keyboard.press('Control+a');
  });
  const afterCtrlA = await selected();
  await page.keyboard.press('Escape');
  await page.evaluate(frameShown);

  // A window from the canvas's top left corner (below the drawing's title bar) to its bottom right
  // one holds the whole drawing as opened (zoomed to its extents).
  const title = await page.locator('.mdi-viewport-titlebar').first().boundingBox().catch(() => null);
  const top = Math.max(canvas.y, title ? title.y + title.height : canvas.y) + 2;
  figures['window select'] = await timed(async () => {
    await page.mouse.move(canvas.x + 2, top);
    await page.mouse.down();
    await page.mouse.move(canvas.x + canvas.width - 2, canvas.y + canvas.height - 2, { steps: 4 });
    await page.mouse.up();
  });
  const afterWindow = await selected();

  // MOVE over the selection: the word typed, the base point and the second point clicked.
  const before = await page.evaluate(() => window.__cad_engine.dataVersion());
  const cx = canvas.x + canvas.width / 2, cy = canvas.y + canvas.height / 2;
  let frameAfter = 0;
  const moveStartedAt = await page.evaluate(() => performance.now());
  figures.MOVE = await timed(async () => {
    await input.click();
    await input.pressSequentially('MOVE');
    await input.press('Enter');
    await page.mouse.click(cx, cy);
    await page.mouse.click(cx + 40, cy + 25);
    await page.waitForFunction((v) => window.__cad_engine.dataVersion() !== v, before, { timeout: 600_000, polling: 50 });
    const t = performance.now();
    const shownAt = await page.evaluate(frameShown);
    // An edit worked through in steps ends inside the page's own task, which the poll above
    // cannot see into: its end is read on the page's clock instead.
    const endedAt = await page.evaluate(() => window.__cad_test_hooks.editEndedAt?.() ?? null);
    frameAfter = endedAt !== null && endedAt > moveStartedAt ? shownAt - endedAt : performance.now() - t;
  });
  figures['frame after MOVE'] = frameAfter;
  const moved = (await page.evaluate(() => window.__cad_engine.dataVersion())) !== before;

  // The frame of the untouched drawing: the fastest of a few, asked for with nothing changed.
  await page.keyboard.press('Escape');
  await page.evaluate(frameShown);
  const idle = [];
  for (let i = 0; i < 5; i++) idle.push(await timed(async () => {}));
  figures['untouched frame'] = Math.min(...idle);
  // The first LINE of the drawing moved by a few units along x: the kernel's property calls, the
  // page's display list patched (timed on its own too) and the frame drawn. The first such edit
  // after a whole-drawing change may set up what later ones reuse, so the second is the figure.
  const line = await page.evaluate(() => {
    const e = window.__cad_test_hooks.getDisplayList().find((i) => i.type === 'Line');
    return e ? { id: e.id, x1: e.x1, x2: e.x2 } : null;
  });
  let patchMs = NaN;
  const moveOneLine = (dx) => timed(async () => {
    patchMs = await page.evaluate(([l, d]) => {
      const hooks = window.__cad_test_hooks, bridge = hooks.bridge;
      for (const [key, value] of [['x1', l.x1 + d], ['x2', l.x2 + d]]) {
        if (bridge.setEntityProperty(l.id, key, String(value)).status !== 'ok') throw new Error('the LINE was not moved');
      }
      const t = performance.now();
      bridge.displayItems();
      const patch = performance.now() - t;
      hooks.renderSync();
      return patch;
    }, [line, dx]);
  });
  const firstLineMove = line ? await moveOneLine(3) : NaN;
  figures['one LINE moved'] = line ? await moveOneLine(-3) : NaN;
  // The same move undone: the kernel's undo, the display list patched and the frame drawn, as
  // the page's Ctrl+Z does it.
  let undone = false;
  figures['one LINE move undone'] = line ? await timed(async () => {
    undone = await page.evaluate(() => {
      const hooks = window.__cad_test_hooks;
      const ok = hooks.bridge.undo().status === 'ok';
      hooks.bridge.displayItems();
      hooks.renderSync();
      return ok;
    });
  }) : NaN;

  console.log(`page_edit: ${COUNT} entities in headless Chromium (${backend}); selected ${afterCtrlA} by Ctrl+A, ${afterWindow} by a window; MOVE ${moved ? 'changed the drawing' : 'DID NOT CHANGE THE DRAWING'}`);
  console.log(`  load ${figures.load.toFixed(0)} ms`);
  for (const what of ['Ctrl+A', 'window select', 'MOVE', 'frame after MOVE']) {
    const ratio = figures[what] / figures.load;
    const met = ratio <= GOAL && (what !== 'Ctrl+A' || afterCtrlA === COUNT)
      && (what !== 'window select' || afterWindow === COUNT) && (what === 'Ctrl+A' || what === 'window select' || moved);
    console.log(`${what} at ${COUNT} entities: ${figures[what].toFixed(0)} ms, ${ratio.toFixed(2)}x the page's load (goal: <= ${GOAL}x: ${met ? 'met' : 'NOT MET'})`);
  }
  const lineRatio = figures['one LINE moved'] / figures['untouched frame'];
  console.log(`  untouched frame ${figures['untouched frame'].toFixed(1)} ms; first LINE move after the whole-drawing MOVE ${firstLineMove.toFixed(0)} ms; display list patched for the second in ${patchMs.toFixed(2)} ms`);
  console.log(`one LINE moved at ${COUNT} entities, until its frame: ${figures['one LINE moved'].toFixed(1)} ms, ${lineRatio.toFixed(2)}x the untouched frame (goal: <= ${LINE_GOAL}x: ${lineRatio <= LINE_GOAL ? 'met' : 'NOT MET'})`);
  const undoRatio = figures['one LINE move undone'] / figures['untouched frame'];
  console.log(`one LINE move undone at ${COUNT} entities, until its frame: ${figures['one LINE move undone'].toFixed(1)} ms, ${undoRatio.toFixed(2)}x the untouched frame (goal: <= ${LINE_GOAL}x: ${undone && undoRatio <= LINE_GOAL ? 'met' : 'NOT MET'})`);
  if (errors.length) console.log(`  page errors: ${errors.slice(0, 3).join(' | ')}`);
} finally {
  await browser.close();
  await new Promise((ok) => server.close(ok));
  rmSync(dir, { recursive: true, force: true });
}
