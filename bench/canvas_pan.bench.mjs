// Page benchmark: a drawing of 100,000 lines on the Canvas 2D path in headless Chromium. Prints
// the time to the first full frame and the median frame time while panning. Skips (and says why)
// while the kernel cannot take a drawing yet.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));
const web = `${root}apps/web/`;
const LINES = 100_000;
const PAN_FRAMES = 60;

if (!existsSync(`${web}dist/index.html`) || !existsSync(`${web}node_modules/playwright-core`)) {
  const built = existsSync(`${web}node_modules/playwright-core`)
    && spawnSync('npm', ['run', '--silent', 'build'], { cwd: web, stdio: 'inherit' }).status === 0;
  if (!built) {
    console.log('canvas_pan: skipped (the page is not built; run make web)');
    process.exit(0);
  }
}

const { chromium } = createRequire(`${web}package.json`)('playwright-core');
const { startServer } = await import(`${web}scripts/serve.mjs`);

/** A drawing of `count` lines on a jittered grid, as DXF text. */
function linesDxf(count) {
  const parts = ['0\nSECTION\n2\nENTITIES\n'];
  const side = Math.ceil(Math.sqrt(count));
  for (let i = 0; i < count; i++) {
    const x = (i % side) * 10;
    const y = Math.floor(i / side) * 10;
    parts.push(`0\nLINE\n8\n0\n10\n${x}\n20\n${y}\n30\n0\n11\n${x + 7 + (i % 3)}\n21\n${y + 5 - (i % 5)}\n31\n0\n`);
  }
  parts.push('0\nENDSEC\n0\nEOF\n');
  return parts.join('');
}

const server = await startServer(`${web}dist`, 0);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run'],
});
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(`http://127.0.0.1:${server.address().port}/?renderBackend=canvas&automation=1`);
  await page.waitForFunction(() => document.documentElement.dataset.kernelReady !== undefined, null, { timeout: 60_000 });
  const result = await page.evaluate(async ({ dxf, count, frames }) => {
    const hooks = window.__cad_test_hooks;
    const bridge = hooks.bridge;
    if (!bridge.hasKernelMethod('load_dxf')) return { skipped: 'the kernel has no load_dxf yet' };
    const t0 = performance.now();
    const loaded = bridge.loadDxf(dxf);
    const load = performance.now() - t0;
    if (loaded.status !== 'ok') return { skipped: `load_dxf answered ${JSON.stringify(loaded).slice(0, 200)}` };
    bridge.invalidateDisplayCache();
    bridge.zoomExtents();
    const canvas = document.querySelector('#canvas');
    const ctx = canvas.getContext('2d');
    // Reading a pixel makes the browser finish rasterising the frame inside the timing.
    const frame = () => {
      const t0 = performance.now();
      hooks.renderSync();
      ctx.getImageData(0, 0, 1, 1);
      return performance.now() - t0;
    };
    const first = frame();
    const listed = hooks.getDisplayList().length;
    const times = [];
    for (let i = 0; i < frames; i++) {
      bridge.pan(7, 3);
      times.push(frame());
    }
    times.sort((a, b) => a - b);
    return { load, first, median: times[Math.floor(times.length / 2)], worst: times.at(-1), listed, count };
  }, { dxf: linesDxf(LINES), count: LINES, frames: PAN_FRAMES });
  if (result.skipped) {
    console.log(`canvas_pan: skipped (${result.skipped})`);
  } else {
    console.log(`canvas_pan: ${result.listed} of ${result.count} lines listed`);
    console.log(`canvas_pan: load_dxf ${result.load.toFixed(1)} ms, then first full frame ${result.first.toFixed(1)} ms`);
    console.log(`canvas_pan: panning median ${result.median.toFixed(1)} ms, worst ${result.worst.toFixed(1)} ms over ${PAN_FRAMES} frames`);
  }
} finally {
  await browser.close();
  server.close();
}
