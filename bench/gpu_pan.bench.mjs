// Page benchmark: drawings of 100,000 and 1,000,000 lines in headless Chromium, on our GPU path,
// on our Canvas 2D path and in the npm WebGL viewer dxf-viewer (installed for this benchmark only,
// into build/bench-npm, never a dependency of the page; given a canvas as large as ours). Prints
// the first frame (from the moment the file's text is handed over, and after the load alone) and
// the median pan and zoom frames with the goals and the ratios. Every frame is finished before its
// time is taken (a pixel is read back). Also the main thread's work per pan and zoom step of the
// page's own input: a middle-button drag and ctrl+wheel dispatched on the canvas, timed over the
// event handlers and every animation-frame callback the step runs (the pointer handler and the
// render it asks for), the GPU's own work excluded. Skips with a note what it cannot run.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));
const web = `${root}apps/web/`;
const npmDir = `${root}build/bench-npm/`;
const SIZES = (process.env.GPU_BENCH_SIZES ?? '100000,1000000').split(',').map(Number);
const FRAMES = 40;
const VIEWPORT = { width: 1280, height: 800 };

if (!existsSync(`${web}dist/index.html`) || !existsSync(`${web}node_modules/playwright-core`)) {
  console.log('gpu_pan: skipped (the page is not built; run make web)');
  process.exit(0);
}
const webRequire = createRequire(`${web}package.json`);
const { chromium } = webRequire('playwright-core');
const { startServer } = await import(`${web}scripts/serve.mjs`);

/** dxf-viewer bundled for the browser, or null with the reason printed. */
async function dxfViewerBundle() {
  const bundle = `${npmDir}dxf-viewer.bundle.js`;
  if (existsSync(bundle)) return readFileSync(bundle, 'utf8');
  mkdirSync(npmDir, { recursive: true });
  if (!existsSync(`${npmDir}node_modules/dxf-viewer`)) {
    if (!existsSync(`${npmDir}package.json`)) writeFileSync(`${npmDir}package.json`, '{"private":true}\n');
    const r = spawnSync('npm', ['install', '--no-audit', '--no-fund', '--silent', 'dxf-viewer@^1.0.0'], { cwd: npmDir, stdio: 'inherit' });
    if (r.status !== 0) {
      console.log('gpu_pan: dxf-viewer could not be installed from npm (offline?); its column is left out');
      return null;
    }
  }
  writeFileSync(`${npmDir}entry.js`,
    "import { DxfViewer } from 'dxf-viewer';\nimport * as three from 'three';\nwindow.DxfViewer = DxfViewer;\nwindow.THREE = three;\n");
  try {
    const { rolldown } = webRequire('rolldown');
    const build = await rolldown({ input: `${npmDir}entry.js`, logLevel: 'silent' });
    await build.write({ file: bundle, format: 'iife', minify: true });
    return readFileSync(bundle, 'utf8');
  } catch (e) {
    console.log(`gpu_pan: dxf-viewer could not be bundled (${e.message}); its column is left out`);
    return null;
  }
}

/** A drawing of `count` lines on a jittered grid, as DXF text. */
function linesDxf(count) {
  const parts = ['0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n'];
  const side = Math.ceil(Math.sqrt(count));
  for (let i = 0; i < count; i++) {
    const x = (i % side) * 10;
    const y = Math.floor(i / side) * 10;
    parts.push(`0\nLINE\n8\n0\n62\n${1 + (i % 7)}\n10\n${x}\n20\n${y}\n30\n0\n11\n${x + 7 + (i % 3)}\n21\n${y + 5 - (i % 5)}\n31\n0\n`);
  }
  parts.push('0\nENDSEC\n0\nEOF\n');
  return parts.join('');
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/**
 * Installed before the page's scripts: every animation-frame callback is timed, so that the work
 * an input step causes on the main thread can be summed whichever frame it lands in.
 */
function timeFrameCallbacks() {
  const raf = window.requestAnimationFrame.bind(window);
  window.__rafBusy = 0;
  window.requestAnimationFrame = (cb) => raf((ts) => {
    const t = performance.now();
    try {
      cb(ts);
    } finally {
      window.__rafBusy += performance.now() - t;
    }
  });
}

async function ours(browser, url, dxf, backend) {
  const page = await browser.newPage({ viewport: VIEWPORT });
  try {
    await page.addInitScript(timeFrameCallbacks);
    await page.goto(`${url}?automation=1${backend === 'canvas' ? '&renderBackend=canvas' : ''}`);
    await page.waitForFunction(() => document.documentElement.dataset.kernelReady !== undefined, null, { timeout: 60_000 });
    return await page.evaluate(async ({ text, frames, backend }) => {
      const hooks = window.__cad_test_hooks;
      const bridge = hooks.bridge;
      if (hooks.renderBackend() !== backend) return { skipped: `the page runs on ${hooks.renderBackend()}` };
      const t0 = performance.now();
      const loaded = bridge.loadDxf(text);
      const load = performance.now() - t0;
      if (loaded.status !== 'ok') return { skipped: `load_dxf answered ${JSON.stringify(loaded).slice(0, 120)}` };
      bridge.invalidateDisplayCache();
      bridge.zoomExtents();
      const px = new Uint8Array(4);
      const gpuCanvas = document.querySelector('[data-testid=webgl-entity-layer]');
      const gl = gpuCanvas?.getContext('webgl2');
      const ctx = document.querySelector('#canvas').getContext('2d');
      // Frames back to back; the render call alone is the main thread's share of each.
      const renders = [];
      const frame = () => {
        const t = performance.now();
        hooks.renderSync();
        renders.push(performance.now() - t);
        if (backend === 'webgl') gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
        else ctx.getImageData(0, 0, 1, 1);
        return performance.now() - t;
      };
      // The first frame's share spent fetching and decoding the display list, timed inside it.
      let list = 0;
      // The renderer may ask for the list to walk (displayItems) or for its items (displayList).
      const listMethods = ['displayList', 'displayItems'].filter((name) => typeof bridge[name] === 'function');
      let depth = 0;
      for (const name of listMethods) {
        const fetchList = bridge[name];
        bridge[name] = function (...args) {
          const t = performance.now();
          depth++;
          try {
            return fetchList.apply(this, args);
          } finally {
            if (--depth === 0) list += performance.now() - t;
          }
        };
      }
      const first = frame();
      const fromFile = performance.now() - t0;
      for (const name of listMethods) delete bridge[name];
      const pans = [], zooms = [];
      renders.length = 0;
      for (let i = 0; i < frames; i++) {
        bridge.pan(i % 2 ? -9 : 7, 3);
        pans.push(frame());
      }
      const panRenders = [...renders];
      const c = document.querySelector('#canvas');
      for (let i = 0; i < frames; i++) {
        bridge.zoomAt(i % 2 ? 1 / 1.05 : 1.05, c.width / 2, c.height / 2);
        zooms.push(frame());
      }
      // The page's own input, one step a frame as a drag or a wheel gives them, without waiting
      // for the GPU in between: each step's handlers and the frame callbacks it runs.
      const nextFrame = () => new Promise((r) => requestAnimationFrame(r));
      const box = c.getBoundingClientRect();
      const cx = box.left + box.width / 2, cy = box.top + box.height / 2;
      const mouse = (type, x, y, extra = {}) => new MouseEvent(type, { clientX: x, clientY: y, bubbles: true, ...extra });
      const mainThread = async (event) => {
        await nextFrame();
        await nextFrame();
        const busy = [];
        for (let i = 0; i < frames; i++) {
          window.__rafBusy = 0;
          const t = performance.now();
          c.dispatchEvent(event(i));
          const handler = performance.now() - t;
          await nextFrame();
          busy.push(handler + window.__rafBusy);
        }
        // What the last step asked for lands in the frame after it.
        window.__rafBusy = 0;
        await nextFrame();
        busy[busy.length - 1] += window.__rafBusy;
        if (backend === 'webgl') gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
        else ctx.getImageData(0, 0, 1, 1);
        return busy;
      };
      c.dispatchEvent(mouse('mousedown', cx, cy, { button: 1, buttons: 4 }));
      const panMain = await mainThread((i) => mouse('mousemove', cx + (i % 2 ? 0 : 9), cy + (i % 2 ? 0 : 4), { buttons: 4 }));
      window.dispatchEvent(mouse('mouseup', cx, cy, { button: 1 }));
      const zoomMain = await mainThread((i) => new WheelEvent('wheel', {
        clientX: cx, clientY: cy, deltaY: i % 2 ? 100 : -100, ctrlKey: true, bubbles: true, cancelable: true,
      }));
      // What a pan frame asks of the GPU, printed beside the times.
      const stats = backend === 'webgl' ? hooks.webglStats() : null;
      const gpu = stats && gl ? {
        buffer: `${gl.drawingBufferWidth}×${gl.drawingBufferHeight}`, drawCalls: stats.drawCalls + stats.fillDrawCalls + stats.textDrawCalls,
        vertices: stats.vertices, attrs: gl.getContextAttributes(),
      } : undefined;
      return { load, first, fromFile, list, pans, zooms, panRenders, panMain, zoomMain, gpu };
    }, { text: dxf, frames: FRAMES, backend });
  } finally {
    await page.close();
  }
}

/**
 * dxf-viewer on the same file, drawing into a canvas of `size` pixels: the drawing buffer of our
 * page's GPU canvas, so that both draw as many pixels (left to itself it keeps a 400×300 canvas).
 */
async function dxfViewer(browser, bundle, dxf, size) {
  const page = await browser.newPage({ viewport: VIEWPORT });
  try {
    await page.route('http://bench.invalid/**', (route) => {
      const path = new URL(route.request().url()).pathname;
      if (path === '/drawing.dxf') return route.fulfill({ body: dxf, contentType: 'application/dxf' });
      if (path === '/viewer.js') return route.fulfill({ body: bundle, contentType: 'text/javascript' });
      return route.fulfill({ contentType: 'text/html',
        body: '<!doctype html><body style="margin:0"><div id="v" style="width:100vw;height:100vh"></div><script src="/viewer.js"></script></body>' });
    });
    await page.goto('http://bench.invalid/');
    return await page.evaluate(async ({ frames, size }) => {
      const three = window.THREE;
      const viewer = new window.DxfViewer(document.getElementById('v'), {
        clearColor: new three.Color('#12121c'), autoResize: false, antialias: true, preserveDrawingBuffer: true,
        ...(size ? { canvasWidth: size.width, canvasHeight: size.height } : {}),
      });
      const t0 = performance.now();
      await viewer.Load({ url: 'http://bench.invalid/drawing.dxf', fonts: null, workerFactory: null });
      const load = performance.now() - t0;
      const gl = viewer.GetRenderer().getContext();
      const px = new Uint8Array(4);
      const cam = viewer.GetCamera();
      const frame = () => {
        const t = performance.now();
        viewer.Render();
        gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, px);
        return performance.now() - t;
      };
      const first = frame();
      const fromFile = performance.now() - t0;
      const pans = [], zooms = [];
      const step = (cam.right - cam.left) / 150;
      for (let i = 0; i < frames; i++) {
        cam.position.x += i % 2 ? -step : step;
        cam.updateMatrix();
        pans.push(frame());
      }
      for (let i = 0; i < frames; i++) {
        cam.zoom *= i % 2 ? 1 / 1.05 : 1.05;
        cam.updateProjectionMatrix();
        zooms.push(frame());
      }
      // What a pan frame asks of the GPU: the draw calls and vertices of the last Render().
      const info = viewer.GetRenderer().info.render;
      const gpu = {
        buffer: `${gl.drawingBufferWidth}×${gl.drawingBufferHeight}`, drawCalls: info.calls, vertices: info.lines * 2 + info.triangles * 3 + info.points,
        attrs: gl.getContextAttributes(),
      };
      return { load, first, fromFile, pans, zooms, gpu };
    }, { frames: FRAMES, size });
  } catch (e) {
    return { skipped: e.message.split('\n')[0] };
  } finally {
    await page.close();
  }
}

const bundle = await dxfViewerBundle();
const server = await startServer(`${web}dist`, 0);
const url = `http://127.0.0.1:${server.address().port}/`;
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run', '--js-flags=--max-old-space-size=8192'],
});
const ms = (v) => (v === undefined ? '–' : `${v.toFixed(1)} ms`);
try {
  for (const count of SIZES) {
    const dxf = linesDxf(count);
    const gpuPath = await ours(browser, url, dxf, 'webgl');
    const [width, height] = (gpuPath.gpu?.buffer ?? '').split('×').map(Number);
    const size = width > 0 && height > 0 ? { width, height } : undefined;
    const rows = {
      'GPU path': gpuPath,
      'Canvas 2D': await ours(browser, url, dxf, 'canvas'),
      'dxf-viewer': bundle ? await dxfViewer(browser, bundle, dxf, size) : { skipped: 'not installed' },
    };
    console.log(`gpu_pan: ${count.toLocaleString('en')} lines (software WebGL in headless Chromium, ${FRAMES} frames each)`);
    for (const [name, r] of Object.entries(rows)) {
      if (r.skipped) {
        console.log(`  ${name.padEnd(10)} skipped (${r.skipped})`);
        continue;
      }
      r.pan = median(r.pans);
      r.zoom = median(r.zooms);
      const main = r.panMain ? `; render() per pan frame median ${ms(median(r.panRenders))}; main thread per pan step median ${ms(median(r.panMain))} (worst ${ms(Math.max(...r.panMain))}), per zoom step median ${ms(median(r.zoomMain))}` : '';
      console.log(`  ${name.padEnd(10)} load ${ms(r.load)}, first frame ${ms(r.first)} after it (${ms(r.fromFile)} from the file's text)${r.list === undefined ? '' : ` (display list ${ms(r.list)}, drawing ${ms(r.first - r.list)})`}, pan median ${ms(r.pan)}, zoom median ${ms(r.zoom)}${main}`);
    }
    for (const [name, r] of Object.entries(rows)) {
      if (r.skipped || !r.gpu) continue;
      const a = r.gpu.attrs ?? {};
      const flags = ['antialias', 'preserveDrawingBuffer', 'depth', 'stencil'].map((k) => `${k} ${a[k] ? 'on' : 'off'}`).join(', ');
      console.log(`  ${name.padEnd(10)} per pan frame: ${r.gpu.drawCalls} draw calls, ${r.gpu.vertices.toLocaleString('en')} vertices, drawing buffer ${r.gpu.buffer} (${flags})`);
    }
    const g = rows['GPU path'], d = rows['dxf-viewer'];
    if (!g.skipped) {
      const busy = median(g.panMain);
      console.log(`  goal main thread per pan step: GPU ${ms(busy)} vs goal ≤ 2.0 ms — ${busy <= 2 ? 'met' : 'not met'}`);
    }
    if (!g.skipped && !d.skipped) {
      const line = (what, ours, theirs, factor) => {
        const goal = theirs * factor;
        console.log(`  goal ${what}: GPU ${ms(ours)} vs goal ≤ ${ms(goal)} (${factor === 1 ? '' : 'half of '}dxf-viewer's); ratio ${(ours / theirs).toFixed(2)}× dxf-viewer — ${ours <= goal ? 'met' : 'not met'}`);
      };
      // The first frame counts from the moment the file's text is handed over: each viewer splits
      // reading, building its buffers and drawing differently between its load and its first
      // frame, and the user waits for all of it.
      line('first frame from the file', g.fromFile, d.fromFile, 1);
      line('pan frame', g.pan, d.pan, 1);
      line('zoom frame', g.zoom, d.zoom, 1);
    }
  }
} finally {
  await browser.close();
  server.close();
}
