// WASM benchmark of pointer moves with object snap: a drawing of 100,000 short lines and 10,000
// arcs read by the Node build of the kernel, OSMODE 4133, a LINE under way, and pointer_move at
// scattered cursor positions. Prints the median and the 95th percentile per move. Skips (and
// says why) when the Node build or an engine method it needs is missing.
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const dir = fileURLToPath(new URL('../build/wasm/node/', import.meta.url));
const LINES = 100_000;
const ARCS = 10_000;
const SIDE = 3000;
const MOVES = 2000;

if (!existsSync(`${dir}cad_wasm.cjs`)) {
  console.log('snap_pointer: skipped (no Node build of the kernel; run make wasm)');
  process.exit(0);
}

let seed = 20240611;
const random = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);

/** Short lines and arcs scattered over a square, as DXF text. */
function drawing() {
  const p = (code, value) => `${String(code).padStart(3)}\n${value}\n`;
  const parts = [p(0, 'SECTION'), p(2, 'ENTITIES')];
  for (let i = 0; i < LINES; i++) {
    const x = random() * SIDE, y = random() * SIDE;
    parts.push(p(0, 'LINE') + p(8, '0') + p(10, x) + p(20, y) + p(30, 0) +
               p(11, x + random() * 40 - 20) + p(21, y + random() * 40 - 20) + p(31, 0));
  }
  for (let i = 0; i < ARCS; i++) {
    const start = random() * 360;
    parts.push(p(0, 'ARC') + p(8, '0') + p(10, random() * SIDE) + p(20, random() * SIDE) +
               p(40, 1 + random() * 14) + p(50, start) + p(51, start + random() * 360));
  }
  parts.push(p(0, 'ENDSEC'), p(0, 'EOF'));
  return parts.join('');
}

const factory = createRequire(import.meta.url)(`${dir}cad_wasm.cjs`);
const kernel = await factory({ wasmBinary: readFileSync(`${dir}cad_wasm.wasm`) });
const engine = new kernel.CadEngine();
const missing = ['load_dxf', 'set_sysvar', 'begin_command', 'pointer_move']
  .filter((m) => typeof engine[m] !== 'function');
if (missing.length) {
  console.log(`snap_pointer: skipped (the engine has no ${missing.join(', ')} yet)`);
  process.exit(0);
}
const loaded = JSON.parse(engine.load_dxf(drawing()));
if (loaded.status !== 'ok') throw new Error(`load_dxf failed: ${loaded.message}`);
engine.set_sysvar('OSMODE', '4133');
engine.begin_command('LINE');
engine.click(SIDE / 2, SIDE / 2, false);

const times = [];
let found = 0;
for (let i = 0; i < MOVES; i++) {
  const x = random() * SIDE, y = random() * SIDE;
  const start = performance.now();
  const reply = engine.pointer_move(x, y);
  times.push(performance.now() - start);
  if (JSON.parse(reply).found) found++;
}
times.sort((a, b) => a - b);
const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
console.log(`snap_pointer (WASM): ${LINES} lines and ${ARCS} arcs, ${MOVES} moves: ` +
            `median ${at(0.5).toFixed(3)} ms, p95 ${at(0.95).toFixed(3)} ms, ${found} snapped`);
engine.delete();
