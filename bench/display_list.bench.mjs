// WASM benchmark of the display lists: 100,000 lines, 20,000 arcs and 5,000 texts, and 2,000
// inserts of a 50-entity block, loaded through load_dxf into the Node build of the kernel. Prints
// the median of ten runs of display_list, both binary lists, the page's decoding of the compact
// list and a one-entity delta. Skips (and says why) when the Node build or a needed engine method
// is missing.
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const dir = fileURLToPath(new URL('../build/wasm/node/', import.meta.url));
const RUNS = 10;

if (!existsSync(`${dir}cad_wasm.cjs`)) {
  console.log('display_list: skipped (no Node build of the kernel; run make wasm)');
  process.exit(0);
}

const p = (code, value) => `${String(code).padStart(3)}\n${value}\n`;

function plainDrawing() {
  const parts = [p(0, 'SECTION'), p(2, 'ENTITIES')];
  for (let i = 0; i < 100_000; i++) {
    const x = i % 1000, y = Math.floor(i / 1000);
    parts.push(p(0, 'LINE') + p(8, '0') + p(10, x) + p(20, y) + p(11, x + 0.8) + p(21, y + 0.6));
  }
  for (let i = 0; i < 20_000; i++) {
    parts.push(p(0, 'ARC') + p(8, '0') + p(10, i * 0.5) + p(20, -10) + p(40, 2) + p(50, 5) + p(51, 170));
  }
  for (let i = 0; i < 5_000; i++) {
    parts.push(p(0, 'TEXT') + p(8, '0') + p(10, i * 3) + p(20, -20) + p(40, 2.5) + p(1, `Text ${i}`));
  }
  parts.push(p(0, 'ENDSEC'), p(0, 'EOF'));
  return parts.join('');
}

function blockDrawing() {
  const parts = [p(0, 'SECTION'), p(2, 'BLOCKS'), p(0, 'BLOCK') + p(8, '0') + p(2, 'B50') + p(70, 0) + p(10, 0) + p(20, 0)];
  for (let i = 0; i < 50; i++) parts.push(p(0, 'LINE') + p(8, '0') + p(10, 0) + p(20, i * 0.1) + p(11, 1) + p(21, i * 0.1));
  parts.push(p(0, 'ENDBLK'), p(0, 'ENDSEC'), p(0, 'SECTION'), p(2, 'ENTITIES'));
  for (let i = 0; i < 2_000; i++) {
    parts.push(p(0, 'INSERT') + p(8, '0') + p(2, 'B50') + p(10, (i % 50) * 2) + p(20, Math.floor(i / 50) * 6) + p(50, i * 0.5));
  }
  parts.push(p(0, 'ENDSEC'), p(0, 'EOF'));
  return parts.join('');
}

/**
 * The page's decoder of the binary lists, compiled from its TypeScript source with the page's
 * own TypeScript; null (and the decode time is not printed) when that cannot be done.
 */
async function pageDecoder() {
  try {
    const web = fileURLToPath(new URL('../apps/web/', import.meta.url));
    const ts = createRequire(`${web}package.json`)('typescript');
    const source = readFileSync(`${web}src/bridge/display_list.ts`, 'utf8');
    const js = ts.transpileModule(source, {
      compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022 },
    }).outputText;
    const module = await import(`data:text/javascript;base64,${Buffer.from(js).toString('base64')}`);
    return module.decodeBinaryDisplayList;
  } catch {
    return null;
  }
}

/** The median of RUNS runs, in milliseconds. */
function median(fn) {
  const times = [];
  for (let run = 0; run < RUNS; run++) {
    const start = performance.now();
    fn();
    times.push(performance.now() - start);
  }
  times.sort((a, b) => a - b);
  return times[Math.floor(RUNS / 2)];
}

const factory = createRequire(import.meta.url)(`${dir}cad_wasm.cjs`);
const kernel = await factory({ wasmBinary: readFileSync(`${dir}cad_wasm.wasm`) });
const engine = new kernel.CadEngine();
if (typeof engine.load_dxf !== 'function') {
  console.log('display_list: skipped (the engine has no load_dxf yet)');
  process.exit(0);
}

const decode = await pageDecoder();
for (const [name, text] of [['125,000 entities', plainDrawing()], ['2,000 inserts of 50', blockDrawing()]]) {
  const reply = JSON.parse(engine.load_dxf(text));
  if (reply.status !== 'ok') throw new Error(`load_dxf failed: ${reply.message}`);
  let bytes = 0;
  const items = JSON.parse(engine.display_list()).length;
  const json = median(() => engine.display_list());
  const binary = median(() => engine.display_list_binary());
  const fast = median(() => { bytes = engine.display_list_binary_fast().length; });
  let decoded = '';
  if (decode) {
    const list = engine.display_list_binary_fast();
    if (decode(list)?.length !== items) throw new Error('the page cannot decode the binary list');
    decoded = `, page decode ${median(() => decode(list)).toFixed(0)} ms`;
  }
  console.log(`display_list (WASM), ${name}: ${items} items; display_list ${json.toFixed(0)} ms, ` +
              `display_list_binary ${binary.toFixed(0)} ms, ` +
              `display_list_binary_fast ${fast.toFixed(0)} ms (${(bytes / 1e6).toFixed(1)} MB)${decoded}; ` +
              `binary goal under 60 ms: ${binary < 60 ? 'met' : 'NOT MET'}`);
}

// One line moved, then the delta since the version before the move.
engine.load_dxf(plainDrawing());
engine.display_list_delta(engine.data_version());
const id = JSON.parse(engine.entities_by_type('LINE'))[500];
let x = 0;
const delta = median(() => {
  const since = engine.data_version();
  engine.set_entity_property(id, 'x1', String(++x));
  const d = JSON.parse(engine.display_list_delta(since));
  if (d.fullResync || d.upserted.length !== 1) throw new Error('expected a one-item delta');
});
console.log(`display_list (WASM): one-entity delta ${delta.toFixed(2)} ms ` +
            `(goal under 1 ms: ${delta < 1 ? 'met' : 'NOT MET'})`);
engine.delete();
