// WASM benchmark of editing whole drawings as the page does: generated mixed drawings (lines,
// circles, arcs, light polylines and texts over twenty layers) of 37,000, 74,000 and 370,000
// entities opened by the Node build of the kernel; everything selected by a window, by a crossing
// window and by select-all (a crossing over the extents), then MOVE, COPY, ROTATE, SCALE, MIRROR,
// ERASE and ARRAY run over that selection by typed points, each followed by the page's display
// delta and taken back and brought back again. Goals, printed as ratios: each figure at the
// largest size at most half the load of that drawing, growing at most 12x from the smallest
// size to the largest, and MOVE, COPY and ERASE at least 10x faster than ezdxf's translate, copy
// and delete on the same drawing (Debian's python3-ezdxf, run in the same run; skipped when
// missing). EDIT_BENCH_SIZES picks other sizes, EDIT_BENCH_WASM another Node build of the kernel,
// EDIT_BENCH_ONLY one edit (then without ezdxf), for a profile or a quick comparison. Each
// figure is the median of EDIT_BENCH_REPEAT runs (five unless told): one run moves by a sixth
// either way on a shared machine.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const dir = process.env.EDIT_BENCH_WASM ?? fileURLToPath(new URL('../build/wasm/node/', import.meta.url));
const SIZES = (process.env.EDIT_BENCH_SIZES ?? '37000,74000,370000').split(',').map(Number);
const here = fileURLToPath(new URL('.', import.meta.url));
const ONLY = process.env.EDIT_BENCH_ONLY ?? '';
const REPEAT = Math.max(1, Number(process.env.EDIT_BENCH_REPEAT ?? 5) || 1);
const median = (runs) => {
  const s = [...runs].sort((a, b) => a - b);
  const mid = s.length >> 1;
  return s.length % 2 ? s[mid] : (s[mid - 1] + s[mid]) / 2;
};

if (!existsSync(join(dir, 'cad_wasm.cjs'))) {
  console.log('edit: skipped (no Node build of the kernel; run make wasm)');
  process.exit(0);
}

/** Lines, circles, arcs, light polylines and texts in turn over twenty layers, deterministic. */
function drawing(count) {
  const p = (code, value) => `${String(code).padStart(3)}\n${value}\n`;
  const parts = [p(0, 'SECTION'), p(2, 'HEADER'), p(9, '$ACADVER'), p(1, 'AC1015'), p(0, 'ENDSEC'), p(0, 'SECTION'), p(2, 'TABLES'), p(0, 'TABLE'), p(2, 'LAYER')];
  for (let k = 0; k < 20; k++) parts.push(p(0, 'LAYER') + p(2, `Layer-${k}`) + p(70, 0) + p(62, k + 1) + p(6, 'CONTINUOUS'));
  parts.push(p(0, 'ENDTAB'), p(0, 'ENDSEC'), p(0, 'SECTION'), p(2, 'ENTITIES'));
  let seed = 42;
  const r = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) % 1000000) / 1000;
  for (let i = 0; i < count; i++) {
    const x = r(), y = r();
    // Subclass markers, as DXF files of version 2000 carry them: ezdxf insists on them.
    const layer = p(100, 'AcDbEntity') + p(8, `Layer-${i % 20}`);
    switch (i % 5) {
      case 0: parts.push(p(0, 'LINE') + layer + p(100, 'AcDbLine') + p(10, x) + p(20, y) + p(30, 0) + p(11, x + r() / 100) + p(21, y + r() / 100) + p(31, 0)); break;
      case 1: parts.push(p(0, 'CIRCLE') + layer + p(100, 'AcDbCircle') + p(10, x) + p(20, y) + p(30, 0) + p(40, 0.5 + r() / 200)); break;
      case 2: parts.push(p(0, 'ARC') + layer + p(100, 'AcDbCircle') + p(10, x) + p(20, y) + p(30, 0) + p(40, 0.5 + r() / 200) + p(100, 'AcDbArc') + p(50, 15.5) + p(51, 200.25)); break;
      case 3: parts.push(p(0, 'LWPOLYLINE') + layer + p(100, 'AcDbPolyline') + p(90, 4) + p(70, 1) + p(10, x) + p(20, y) + p(10, x + 3) + p(20, y) + p(42, 0.41421356) + p(10, x + 3) + p(20, y + 2) + p(10, x) + p(20, y + 2)); break;
      default: parts.push(p(0, 'TEXT') + layer + p(100, 'AcDbText') + p(10, x) + p(20, y) + p(30, 0) + p(40, 1.5) + p(1, `Room ${i}`) + p(100, 'AcDbText')); break;
    }
  }
  parts.push(p(0, 'ENDSEC'), p(0, 'EOF'));
  return parts.join('');
}

const EDITS = [
  ['MOVE', 'MOVE', ['0,0', '10,5']],
  ['COPY', 'COPY', ['0,0', '10,5', '']],
  ['ROTATE', 'ROTATE', ['500,500', '30']],
  ['SCALE', 'SCALE', ['500,500', '0.5']],
  ['MIRROR', 'MIRROR', ['0,500', '1000,500', 'N']],
  ['ERASE', 'ERASE', []],
  // The command copies its first object on a grid; the whole selection reaches it as its
  // pre-selection.
  ['ARRAY 2x1', 'ARRAY', ['R', '1,2,0,1200']],
];

const factory = createRequire(import.meta.url)(join(dir, 'cad_wasm.cjs'));
const now = () => performance.now();
const time = (f) => { const t0 = now(); f(); return now() - t0; };

/** One drawing opened in a fresh module, with what times its selections and its edits. */
async function open(text, count) {
  const kernel = await factory({ wasmBinary: readFileSync(join(dir, 'cad_wasm.wasm')) });
  const e = new kernel.CadEngine();
  // Heap figures per entity: what each edit keeps in use beyond before it, and how far the
  // module's memory had grown after it (fresh memory costs a page fault on first touch).
  const f = { load: 0, ms: {}, heap: {} };
  const inUse = () => (e.memory_in_use ? Number(e.memory_in_use()) : 0);
  let reply;
  f.load = time(() => { reply = JSON.parse(e.load_dxf(text)); });
  if (reply.status !== 'ok') throw new Error(`the drawing did not load: ${JSON.stringify(reply).slice(0, 200)}`);
  e.display_list_delta(e.data_version());
  const ext = JSON.parse(e.extents_json());
  const [x0, y0, x1, y1] = [ext.minX - 10, ext.minY - 10, ext.maxX + 10, ext.maxY + 10];
  const idle = () => JSON.parse(e.command_state()).status === 'idle';
  // As the page takes a window's ids: the packed answer kept whole and its ids counted in place
  // (the page's PackedIds), with no string per id.
  const countPacked = (text) => {
    if (text === '') return 0;
    let n = 1;
    for (let at = text.indexOf(','); at >= 0; at = text.indexOf(',', at + 1)) n++;
    return n;
  };
  const selectAll = (crossing) => {
    e.clear_selection();
    return countPacked(e.select_window_packed(x0, y0, x1, y1, crossing));
  };
  const runs = {};
  const keep = (what, ms) => { (runs[what] ??= []).push(ms); };
  const timeSelections = () => {
    let n = 0;
    keep('select window', time(() => { n = selectAll(false); }));
    if (n !== count) console.log(`  the window selected ${n} of ${count}`);
    keep('select crossing', time(() => { n = selectAll(true); }));
    if (n !== count) console.log(`  the crossing window selected ${n} of ${count}`);
  };
  // The edit over everything, its delta, undo and redo; undone again after, so that each run
  // starts from the drawing as opened.
  const timeEdit = ([name, word, inputs], firstRun) => {
    selectAll(true);
    const before = e.data_version();
    const heapBefore = inUse(), grownBefore = kernel.HEAP8.length;
    keep(name, time(() => {
      e.begin_command(word);
      for (const input of inputs) {
        if (idle()) break;
        e.enter_text(input);
      }
      // A large edit goes on in steps, as the page runs them between frames.
      while (e.command_step && JSON.parse(e.command_step(40)).status === 'working');
    }));
    if (!idle()) {
      console.log(`  ${name} did not finish: ${e.command_state()}`);
      e.cancel_command();
    }
    if (firstRun) {
      f.heap[name] = `${((inUse() - heapBefore) / count).toFixed(0)} bytes per entity kept, ` +
        `memory ${(grownBefore / 2 ** 20).toFixed(0)} -> ${(kernel.HEAP8.length / 2 ** 20).toFixed(0)} MB`;
    }
    keep(`${name} delta`, time(() => e.display_list_delta(before)));
    keep(`${name} undo`, time(() => e.undo()));
    keep(`${name} redo`, time(() => e.redo()));
    e.undo();
    e.display_list_delta(e.data_version());
    e.clear_selection();
  };
  const close = () => {
    for (const [what, ms] of Object.entries(runs)) f.ms[what] = median(ms);
    e.delete();
    return f;
  };
  return { timeSelections, timeEdit, close };
}

/**
 * Every figure of every size. The sizes take turns run by run: a shared machine's speed drifts by
 * half over minutes, and figures of one size taken minutes apart from the others' would carry
 * that drift into their growth.
 */
async function run(texts) {
  const drawings = [];
  for (let i = 0; i < texts.length; i++) drawings.push(await open(texts[i], SIZES[i]));
  for (let r = 0; r < REPEAT; r++) for (const d of drawings) d.timeSelections();
  for (const edit of EDITS) {
    if (ONLY && edit[0] !== ONLY) continue;
    for (let r = 0; r < REPEAT; r++) for (const d of drawings) d.timeEdit(edit, r === 0);
  }
  return drawings.map((d) => d.close());
}

/** ezdxf's translate, copy and delete of the same drawing, in milliseconds, or null. */
function ezdxf(text) {
  if (!existsSync('/usr/bin/python3')) return null;
  const tmp = mkdtempSync(join(tmpdir(), 'edit-bench-'));
  try {
    writeFileSync(join(tmp, 'drawing.dxf'), text);
    const out = execFileSync('/usr/bin/python3', [join(here, 'ezdxf_edit.py'), join(tmp, 'drawing.dxf')],
      { encoding: 'utf8', maxBuffer: 1 << 20, stdio: ['ignore', 'pipe', 'pipe'] });
    const r = JSON.parse(out.trim().split('\n').pop());
    return { translate: r.translate * 1000, copy: r.copy * 1000, delete: r.delete * 1000 };
  } catch (e) {
    console.log(`ezdxf did not run: ${String(e.stderr ?? e.message).trim().split('\n').pop()}`);
    return null;
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
}

const met = (ok) => (ok ? 'met' : 'NOT MET');
// Figures taken on a busy machine are not the kernel's: the load is printed beside them.
const load = () => loadavg().map((l) => l.toFixed(2)).join(', ');
console.log(`load average before: ${load()}`);
const texts = SIZES.map((count) => drawing(count));
const largest = texts[texts.length - 1];
const all = await run(texts);
all.forEach((f, i) => {
  console.log(`${SIZES[i]} entities: load ${f.load.toFixed(0)} ms`);
  for (const [what, ms] of Object.entries(f.ms)) console.log(`  ${what.padEnd(22)} ${ms.toFixed(1).padStart(9)} ms`);
  for (const [what, text] of Object.entries(f.heap)) console.log(`  ${what.padEnd(22)} heap: ${text}`);
});
const last = all[all.length - 1];
const top = SIZES[SIZES.length - 1];
// The user waits for the edit and the page's delta together.
const waited = (f, what) => f.ms[what] + (f.ms[`${what} delta`] ?? 0);
const figures = Object.keys(last.ms).filter((k) => !k.endsWith(' delta'));
for (const what of figures) {
  const ratio = waited(last, what) / last.load;
  console.log(`${what} at ${top} entities: ${ratio.toFixed(2)}x the load of ${last.load.toFixed(0)} ms ` +
              `(goal <= 0.5x: ${met(ratio <= 0.5)})`);
}
if (all.length > 1) {
  const goal = 12 * (top / SIZES[0]) / 10;
  for (const what of figures) {
    const a = waited(all[0], what), b = waited(last, what);
    // Figures of a few milliseconds at the largest size grow by noise alone.
    const growth = b / Math.max(a, 0.5);
    console.log(`${what} from ${SIZES[0]} to ${top} entities: ${a.toFixed(1)} to ${b.toFixed(1)} ms, ` +
                `${growth.toFixed(1)}x (goal <= ${goal.toFixed(1)}x: ${met(growth <= goal || b < 20)})`);
  }
}
console.log(`load average after the kernel's figures: ${load()}`);
const ez = ONLY ? null : ezdxf(largest);
if (!ez) {
  console.log('ezdxf comparison: skipped (ezdxf did not run; see above)');
} else {
  for (const [ours, theirs, label] of [['MOVE', 'translate', 'translate'], ['COPY', 'copy', 'copy'], ['ERASE', 'delete', 'delete']]) {
    const speedup = ez[theirs] / waited(last, ours);
    console.log(`${ours} at ${top} entities against ezdxf's ${label} (${ez[theirs].toFixed(0)} ms): ` +
                `${speedup.toFixed(1)}x faster (goal >= 10x: ${met(speedup >= 10)})`);
  }
}
