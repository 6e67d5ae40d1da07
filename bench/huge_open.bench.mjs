// Page benchmark: drawings that are huge in one record — a TEXT and an MTEXT of 10 MB each and a
// polyline of 2 million vertices, as one LWPOLYLINE and as an old-style POLYLINE of VERTEX
// records — opened through the file input in headless Chromium. Prints the
// time until the drawing shows, the longest main-thread block (PerformanceObserver 'longtask')
// while opening and drawing, and the longest block while zooming it afterwards, each against the
// goal that no block holds the page longer than GOAL_MS. With HUGE_OPEN_PROFILE=<folder> it writes
// a CPU profile of each case there (open it in the browser's performance tools).
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('..', import.meta.url));
const web = `${root}apps/web/`;
const TEXT_BYTES = 10 * 1024 * 1024;
const VERTICES = 2_000_000;
const only = process.argv[2];
const GOAL_MS = 200;
const profileDir = process.env.HUGE_OPEN_PROFILE;

if (!existsSync(`${web}dist/index.html`) || !existsSync(`${web}node_modules/playwright-core`)) {
  const built = existsSync(`${web}node_modules/playwright-core`)
    && spawnSync('npm', ['run', '--silent', 'build'], { cwd: web, stdio: 'inherit' }).status === 0;
  if (!built) {
    console.log('huge_open: skipped (the page is not built; run make web)');
    process.exit(0);
  }
}

const { chromium } = createRequire(`${web}package.json`)('playwright-core');
const { startServer } = await import(`${web}scripts/serve.mjs`);

const words = 'lorem ipsum dolor sit amet consectetur adipiscing elit 文字 ';
function longWords(bytes) {
  return words.repeat(Math.ceil(bytes / Buffer.byteLength(words))).slice(0, bytes);
}
function entitiesDxf(body) {
  return `0\nSECTION\n2\nENTITIES\n${body}0\nENDSEC\n0\nEOF\n`;
}
// MTEXT keeps its text in 250-character parts (code 3) ahead of the last one (code 1).
function mtextDxf(text) {
  const parts = ['0\nMTEXT\n8\n0\n10\n0\n20\n0\n30\n0\n40\n2.5\n41\n400\n71\n1\n'];
  let at = 0;
  for (; text.length - at > 250; at += 250) parts.push(`3\n${text.slice(at, at + 250)}\n`);
  parts.push(`1\n${text.slice(at)}\n`);
  return entitiesDxf(parts.join(''));
}
function polylineDxf(count) {
  const parts = [`0\nLWPOLYLINE\n8\n0\n90\n${count}\n70\n0\n`];
  for (let i = 0; i < count; i++) parts.push(`10\n${i * 0.01}\n20\n${Math.sin(i * 0.001) * 50}\n`);
  return entitiesDxf(parts.join(''));
}

// The old-style POLYLINE: a VERTEX record per vertex, closed by SEQEND.
function vertexPolylineDxf(count) {
  const parts = ['0\nPOLYLINE\n8\n0\n66\n1\n70\n0\n'];
  for (let i = 0; i < count; i++) parts.push(`0\nVERTEX\n8\n0\n10\n${i * 0.01}\n20\n${Math.sin(i * 0.001) * 50}\n`);
  parts.push('0\nSEQEND\n8\n0\n');
  return entitiesDxf(parts.join(''));
}

const cases = [
  { name: 'text_10mb', dxf: () => entitiesDxf(`0\nTEXT\n8\n0\n10\n0\n20\n0\n30\n0\n40\n2.5\n1\n${longWords(TEXT_BYTES)}\n`) },
  { name: 'mtext_10mb', dxf: () => mtextDxf(longWords(TEXT_BYTES)) },
  { name: 'polyline_2m', dxf: () => polylineDxf(VERTICES) },
  { name: 'vertex_polyline_2m', dxf: () => vertexPolylineDxf(VERTICES) },
].filter((c) => !only || c.name.includes(only));

const dir = mkdtempSync(join(tmpdir(), 'huge-open-'));
const server = await startServer(`${web}dist`, 0);
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--no-first-run'],
});
try {
  for (const c of cases) {
    const file = join(dir, `${c.name}.dxf`);
    writeFileSync(file, c.dxf());
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(`http://127.0.0.1:${server.address().port}/?renderBackend=canvas&automation=1`);
    await page.waitForFunction(() => document.documentElement.dataset.kernelReady !== undefined, null, { timeout: 60_000 });
    // The page warms the kernel's reader up once it has started: that is not the opening's cost.
    await page.waitForTimeout(3000);
    await page.evaluate(() => {
      window.__longTasks = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__longTasks.push({ start: e.startTime, duration: e.duration });
      }).observe({ type: 'longtask', buffered: false });
    });
    const cdp = profileDir ? await page.context().newCDPSession(page) : null;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
      await cdp.send('Profiler.start');
    }
    const openAt = cdp ? await page.evaluate(() => performance.now()) : 0;
    const t0 = Date.now();
    await page.locator('[data-testid=file-input]').setInputFiles(file);
    await page.waitForFunction(() => window.__cad_test_hooks.entityCount() > 0, null, { timeout: 300_000, polling: 100 });
    // Two animation frames after the drawing is in: what the first frames cost is counted too.
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    await page.waitForTimeout(1500);
    const opened = Date.now() - t0;
    const openTasks = await page.evaluate(() => window.__longTasks.splice(0));
    const box = await page.locator('#canvas').boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 10; i++) {
      await page.mouse.wheel(0, -240);
      await page.waitForTimeout(120);
    }
    await page.waitForTimeout(1000);
    const zoomTasks = await page.evaluate(() => window.__longTasks.splice(0));
    if (cdp) {
      const { profile } = await cdp.send('Profiler.stop');
      writeFileSync(join(profileDir, `${c.name}.cpuprofile`), JSON.stringify(profile));
      const at = (tasks) => tasks.map((t) => `${(t.start - openAt).toFixed(0)}+${t.duration.toFixed(0)}`).join(' ');
      console.log(`huge_open ${c.name}: blocks (ms from the file's choice + length) opening ${at(openTasks)}; zooming ${at(zoomTasks)}`);
    }
    const worst = (tasks) => tasks.reduce((m, t) => Math.max(m, t.duration), 0);
    const goal = (ms) => (ms <= GOAL_MS ? 'met' : 'NOT MET');
    const openWorst = worst(openTasks), zoomWorst = worst(zoomTasks);
    console.log(`huge_open ${c.name}: shown after ${opened} ms; longest block opening ${openWorst.toFixed(0)} ms`
      + ` (${openTasks.length} over 50 ms); longest block zooming ${zoomWorst.toFixed(0)} ms`
      + ` (${zoomTasks.length} over 50 ms)`);
    console.log(`huge_open ${c.name}: goal opening block <= ${GOAL_MS} ms: ${goal(openWorst)};`
      + ` goal pointer and zooming block <= ${GOAL_MS} ms: ${goal(zoomWorst)}`);
    await page.close();
  }
} finally {
  await browser.close();
  server.close();
  rmSync(dir, { recursive: true, force: true });
}
