// WASM benchmark of reading DXF: a generated drawing of about 50 MB of mixed entities read by the
// Node build of the kernel as the page opens a file: the text encoded straight into the kernel's
// text buffer and handed over (each run replaces the drawing, as load_dxf would), after the
// reader's warm-up that the page runs once it has started. Prints MB/s and entities/s of the
// first run (which also grows the module's memory) and of the best of a few beside a floor
// measured in the same run, and the heap's peak over the first load (in a fresh module) against
// the text, each with its goal. Then, in a fresh module, two such drawings opened into documents
// of their own as the page's tabs open them: the module's memory against the two texts together,
// the time to switch between them and what closing one frees.
// Skips (and says why) when the Node build or the engine method is missing.
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const dir = fileURLToPath(new URL('../build/wasm/node/', import.meta.url));
const ENTITIES = Number(process.env.DXF_BENCH_ENTITIES ?? 650_000);
const RUNS = 3;

if (!existsSync(`${dir}cad_wasm.cjs`)) {
  console.log('dxf_read: skipped (no Node build of the kernel; run make wasm)');
  process.exit(0);
}

/** Mixed entities on twelve layers: lines, circles, arcs, polylines, texts, inserts. */
function drawing(count, seedStart = 42) {
  const p = (code, value) => `${String(code).padStart(3)}\n${value}\n`;
  const parts = [p(0, 'SECTION'), p(2, 'TABLES'), p(0, 'TABLE'), p(2, 'LAYER')];
  for (let k = 0; k < 12; k++) parts.push(p(0, 'LAYER') + p(2, `Layer-${k}`) + p(62, k + 1));
  parts.push(p(0, 'ENDTAB'), p(0, 'ENDSEC'), p(0, 'SECTION'), p(2, 'BLOCKS'));
  parts.push(p(0, 'BLOCK') + p(2, 'DOOR') + p(10, 0) + p(20, 0) + p(0, 'LINE') + p(11, 10) +
             p(0, 'ENDBLK'));
  parts.push(p(0, 'ENDSEC'), p(0, 'SECTION'), p(2, 'ENTITIES'));
  let seed = seedStart;
  const r = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) % 1000000) / 1000;
  for (let i = 0; i < count; i++) {
    const head = (name) => p(0, name) + p(8, `Layer-${i % 12}`);
    switch (i % 8) {
      case 0: case 5: parts.push(head('LINE') + p(10, r()) + p(20, r()) + p(30, 0) + p(11, r()) + p(21, r()) + p(31, 0)); break;
      case 1: parts.push(head('CIRCLE') + p(10, r()) + p(20, r()) + p(40, 1.5)); break;
      case 2: parts.push(head('ARC') + p(10, r()) + p(20, r()) + p(40, 2) + p(50, 15) + p(51, 200)); break;
      case 3: parts.push(head('LWPOLYLINE') + p(90, 4) + p(70, 1) + p(10, r()) + p(20, r()) + p(10, r()) + p(20, r()) + p(42, 0.5) + p(10, r()) + p(20, r()) + p(10, r()) + p(20, r())); break;
      case 4: parts.push(head('TEXT') + p(10, r()) + p(20, r()) + p(40, 2.5) + p(1, `Room ${i} \\U+4E2D`)); break;
      case 6: parts.push(head('INSERT') + p(2, 'DOOR') + p(10, r()) + p(20, r()) + p(50, 90)); break;
      default: parts.push(head('POINT') + p(10, r()) + p(20, r())); break;
    }
  }
  parts.push(p(0, 'ENDSEC'), p(0, 'EOF'));
  return parts.join('');
}

const factory = createRequire(import.meta.url)(`${dir}cad_wasm.cjs`);
const kernel = await factory({ wasmBinary: readFileSync(`${dir}cad_wasm.wasm`) });
const engine = new kernel.CadEngine();
if (typeof engine.open_dxf_document !== 'function') {
  console.log('dxf_read: skipped (the engine has no open_dxf_document yet)');
  process.exit(0);
}

/**
 * The page's road into a new document: the text written as UTF-8 into the kernel's text buffer
 * (with the page's room for a few non-ASCII characters) and handed over; a kernel without the
 * buffer is given the string.
 */
function openDxf(e, t) {
  if (typeof e.open_dxf_document_buffer !== 'function') return JSON.parse(e.open_dxf_document(t));
  const buffer = e.dxf_text_buffer(t.length + (t.length >> 3) + 16);
  const { read, written } = new TextEncoder().encodeInto(t, buffer);
  if (read < t.length) throw new Error('the generated drawing is ASCII');
  return JSON.parse(e.open_dxf_document_buffer(written));
}

const text = drawing(ENTITIES);
const mb = Buffer.byteLength(text) / 1e6;

/** The floor of the same run: split the text into lines and convert every number. */
function floor() {
  let sum = 0;
  let start = 0;
  let code = 0;
  let value = false;
  for (;;) {
    const nl = text.indexOf('\n', start);
    const line = text.slice(start, nl < 0 ? text.length : nl);
    if (!value) code = parseInt(line, 10);
    else if (code >= 10 && code < 100) sum += parseFloat(line);
    value = !value;
    if (nl < 0) break;
    start = nl + 1;
  }
  return sum;
}
let floorBest = Infinity;
for (let run = 0; run < RUNS; run++) {
  const start = performance.now();
  floor();
  floorBest = Math.min(floorBest, (performance.now() - start) / 1000);
}

// The page has the kernel warm up its reader once it has started (long before a user picks a
// file): the first load is timed after it, as a user meets it. A cold module's first load is
// timed below, with the two drawings.
const warmable = typeof engine.warm_up_reader === 'function';
if (warmable) engine.warm_up_reader();

const memoryBefore = kernel.HEAP8.length;
let best = Infinity;
let first = 0;
let memoryAfterFirst = 0;
for (let run = 0; run < RUNS; run++) {
  const start = performance.now();
  const previous = engine.active_document();
  const reply = openDxf(engine, text);
  engine.close_document(previous);
  const seconds = (performance.now() - start) / 1000;
  if (reply.status !== 'ok') throw new Error(`opening the drawing failed: ${reply.message}`);
  if (run === 0) {
    first = seconds;
    memoryAfterFirst = kernel.HEAP8.length;
  }
  best = Math.min(best, seconds);
}
const met = (ok) => (ok ? 'met' : 'NOT MET');
const rate = (s) => `${(s * 1000).toFixed(0)} ms, ${(mb / s).toFixed(1)} MB/s, ` +
                    `${Math.round(ENTITIES / s)} entities/s`;
const ratio = first / floorBest;
const memory = kernel.HEAP8.length / 1e6 / mb;
console.log(`dxf_read (WASM): ${ENTITIES} entities, ${mb.toFixed(1)} MB: first ${rate(first)}; ` +
            `best ${rate(best)}`);
console.log(`  floor (split lines, convert numbers in JS) ${(floorBest * 1000).toFixed(0)} ms; ` +
            `first load ${ratio.toFixed(2)}x the floor (goal <= 3x: ${met(ratio <= 3)}), ` +
            `${(mb / first).toFixed(1)} MB/s (goal >= 100 MB/s: ${met(mb / first >= 100)})`);
// The heap never shrinks, so its size after the first load in this fresh module is the peak that
// one load took: the text, the document and whatever the reading held meanwhile.
const onePeak = memoryAfterFirst / 1e6 / mb;
console.log(`  heap after one load ${(memoryAfterFirst / 1e6).toFixed(0)} MB, ` +
            `${onePeak.toFixed(2)}x the text (goal <= 4x: ${met(onePeak <= 4)}); the load grew ` +
            `it by ${((memoryAfterFirst - memoryBefore) / 1e6 / mb).toFixed(2)}x the text`);
// What touching fresh memory costs on this machine, for reading the first load's figure: the first
// load writes most pages of the module's heap for the first time (the text, then the drawing), the
// best one runs in pages touched before. Machines differ here by tens of times: a virtual machine
// may take 10-20 µs a page where a bare one takes well under one.
const heapPages = Math.ceil(memoryAfterFirst / 65536);
const fresh = new WebAssembly.Memory({ initial: 1, maximum: heapPages + 1 });
const touchStart = performance.now();
fresh.grow(heapPages);
const freshView = new Uint8Array(fresh.buffer);
for (let i = 0; i < freshView.length; i += 4096) freshView[i] = 1;
const touchMs = performance.now() - touchStart;
console.log(`  this machine writes ${(freshView.length / 1e6).toFixed(0)} MB of fresh memory (as ` +
            `much as the heap after one load) in ${touchMs.toFixed(0)} ms, ` +
            `${(touchMs * 1000 / (freshView.length / 4096)).toFixed(1)} µs a page of 4 KB`);
// Each later load reads the drawing while the one it replaces is still open, so this tells of
// two documents held at once, not of one load.
console.log(`  (heap after ${RUNS} loads, each read beside the previous drawing: ` +
            `${(kernel.HEAP8.length / 1e6).toFixed(0)} MB, ${memory.toFixed(1)}x the text)`);
// The heap keeps its peak for good; what the drawing itself holds tells the document's own size
// apart from the room its reading took and the gaps the allocator could not fill again.
if (typeof engine.memory_in_use === 'function') {
  const held = engine.memory_in_use() / 1e6;
  console.log(`  the drawing itself holds ${held.toFixed(0)} MB, ${(held / mb).toFixed(1)}x the ` +
              `text, ${(held * 1e6 / ENTITIES).toFixed(0)} bytes an entity`);
}
engine.delete();

// Two drawings open at once, in a module of their own so that its memory tells only of them.
const tabs = await factory({ wasmBinary: readFileSync(`${dir}cad_wasm.wasm`) });
const tabsEngine = new tabs.CadEngine();
if (typeof tabsEngine.open_dxf_document !== 'function') {
  console.log('dxf_read: two open drawings skipped (the engine has no open_dxf_document yet)');
  process.exit(0);
}
const second = drawing(ENTITIES, 7);
const bothMb = mb + Buffer.byteLength(second) / 1e6;
const open = (t) => {
  const reply = openDxf(tabsEngine, t);
  if (reply.status !== 'ok') throw new Error(`open_dxf_document failed: ${reply.message}`);
  return reply.document;
};
const coldStart = performance.now();
const firstDoc = open(text);
const coldSeconds = (performance.now() - coldStart) / 1000;
const secondStart = performance.now();
const secondDoc = open(second);
const secondSeconds = (performance.now() - secondStart) / 1000;
const twoOpen = tabs.HEAP8.length / 1e6 / bothMb;
const SWITCHES = 20;
const switchStart = performance.now();
for (let i = 0; i < SWITCHES; i++) {
  const reply = JSON.parse(tabsEngine.switch_document(i % 2 === 0 ? firstDoc : secondDoc));
  if (reply.status !== 'ok') throw new Error(`switch_document failed: ${reply.message}`);
}
const switchMs = (performance.now() - switchStart) / SWITCHES;
const inUseOpen = tabsEngine.memory_in_use();
tabsEngine.close_document(secondDoc);
const inUseClosed = tabsEngine.memory_in_use();
if (warmable) {
  console.log(`  a first load in a module whose reader was not warmed up: ` +
              `${(coldSeconds * 1000).toFixed(0)} ms, ${(coldSeconds / floorBest).toFixed(2)}x the floor`);
}
console.log(`  two drawings open (${bothMb.toFixed(1)} MB of text): the second open took ` +
            `${(secondSeconds * 1000).toFixed(0)} ms; module memory ` +
            `${(tabs.HEAP8.length / 1e6).toFixed(0)} MB, ${twoOpen.toFixed(1)}x the two texts ` +
            `(goal <= 4.5x: ${met(twoOpen <= 4.5)})`);
console.log(`  switching between them ${switchMs.toFixed(3)} ms a switch (goal: milliseconds, ` +
            `no drawing written or read: ${met(switchMs < 10)}); closing one freed ` +
            `${((inUseOpen - inUseClosed) / 1e6).toFixed(0)} of ${(inUseOpen / 1e6).toFixed(0)} MB in use`);
tabsEngine.delete();
