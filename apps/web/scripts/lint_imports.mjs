// Import rules of the page's sources: only the kernel bridge reaches the WASM module (through
// bridge/kernel_module.ts), and no module imports itself back through others (type imports count).
// Usage: node scripts/lint_imports.mjs [src dir]; prints each problem and exits 1 when there is one.
import { existsSync, readdirSync, readFileSync, statSync } from 'node:fs';
import { dirname, join, relative, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const KERNEL_LOADER = 'bridge/kernel_module.ts';
const KERNEL_BRIDGE = 'bridge/kernel_bridge.ts';
const IMPORT = /(?:^|[\s;])(?:import|export)\s+(?:type\s+)?(?:[^'";]*?\sfrom\s+)?['"]([^'"]+)['"]/g;
const DYNAMIC_IMPORT = /\bimport\(\s*['"]([^'"]+)['"]\s*\)/g;

function sources(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.tsx?$/.test(name) && !name.endsWith('.d.ts') ? [path] : [];
  });
}

function stripComments(text) {
  return text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/(^|[^:'"`])\/\/.*$/gm, '$1');
}

/** The source file a relative specifier names, or null for a package or an unknown file. */
function resolveLocal(from, specifier) {
  if (!specifier.startsWith('.')) return null;
  const base = resolve(dirname(from), specifier);
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, join(base, 'index.ts')]) {
    if (existsSync(candidate) && statSync(candidate).isFile()) return candidate;
  }
  return null;
}

function isKernelModule(specifier) {
  return specifier.startsWith('@kernel/') || /cad_wasm/.test(specifier);
}

/** Every problem of the sources under `srcDir`, as lines of text. */
export function checkImports(srcDir) {
  const root = resolve(srcDir);
  const problems = [];
  const graph = new Map();
  for (const file of sources(root)) {
    const name = relative(root, file);
    const text = stripComments(readFileSync(file, 'utf8'));
    const targets = [...text.matchAll(IMPORT), ...text.matchAll(DYNAMIC_IMPORT)].map((m) => m[1]);
    const edges = new Set();
    for (const specifier of targets) {
      if (isKernelModule(specifier) && name !== KERNEL_LOADER) {
        problems.push(`${name}: imports the kernel module "${specifier}"; only ${KERNEL_LOADER} may`);
      }
      const target = resolveLocal(file, specifier);
      if (!target) continue;
      const targetName = relative(root, target);
      if (targetName === KERNEL_LOADER && name !== KERNEL_BRIDGE) {
        problems.push(`${name}: imports ${KERNEL_LOADER}; only ${KERNEL_BRIDGE} may`);
      }
      edges.add(targetName);
    }
    graph.set(name, edges);
  }
  problems.push(...findCycles(graph).map((cycle) => `import cycle: ${cycle.join(' -> ')}`));
  return problems;
}

/** One cycle per strongly connected group of modules, found by depth-first search. */
function findCycles(graph) {
  const state = new Map();
  const stack = [];
  const cycles = [];
  const seen = new Set();
  const visit = (node) => {
    state.set(node, 'open');
    stack.push(node);
    for (const next of graph.get(node) ?? []) {
      if (state.get(next) === 'open') {
        const cycle = [...stack.slice(stack.indexOf(next)), next];
        const key = [...cycle.slice(0, -1)].sort().join('|');
        if (!seen.has(key)) {
          seen.add(key);
          cycles.push(cycle);
        }
      } else if (!state.has(next)) {
        visit(next);
      }
    }
    stack.pop();
    state.set(node, 'done');
  };
  for (const node of [...graph.keys()].sort()) if (!state.has(node)) visit(node);
  return cycles;
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2] ?? fileURLToPath(new URL('../src/', import.meta.url));
  const problems = checkImports(dir);
  for (const p of problems) console.error(p);
  process.exit(problems.length > 0 ? 1 : 0);
}
