// The page's import rules, checked by scripts/lint_imports.mjs (also run by `npm run lint` and the
// build): only the kernel bridge reaches the WASM module, and no module imports itself back.
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';

const src = fileURLToPath(new URL('../../src/', import.meta.url));
const script = fileURLToPath(new URL('../../scripts/lint_imports.mjs', import.meta.url));

function lint(dir: string): { status: number | null; problems: string[] } {
  const r = spawnSync(process.execPath, [script, dir], { encoding: 'utf8' });
  return { status: r.status, problems: r.stderr.split('\n').filter(Boolean) };
}

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? sources(path) : /\.tsx?$/.test(name) ? [path] : [];
  });
}

const temps: string[] = [];
afterEach(() => {
  for (const dir of temps.splice(0)) rmSync(dir, { recursive: true, force: true });
});

/** A source tree of the given files (path -> text) in a fresh temporary folder. */
function tree(files: Record<string, string>): string {
  const dir = mkdtempSync(join(tmpdir(), 'vexlora-imports-'));
  temps.push(dir);
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(dir, path)), { recursive: true });
    writeFileSync(join(dir, path), text);
  }
  return dir;
}

describe('page import rules', () => {
  it('hold for the page sources', () => {
    expect(lint(src)).toEqual({ status: 0, problems: [] });
  });

  it('only the kernel bridge imports the kernel module', () => {
    const importers = sources(src)
      .filter((f) => !f.endsWith('.d.ts'))
      .filter((f) => /from\s+['"]@kernel\//.test(readFileSync(f, 'utf8')))
      .map((f) => relative(src, f));
    expect(importers).toEqual(['bridge/kernel_module.ts']);
  });

  it.each([
    ['a static import of the WASM module outside the bridge', {
      'bridge/kernel_module.ts': "import m from '@kernel/cad_wasm.mjs';\nexport default m;\n",
      'core/x.ts': "import m from '@kernel/cad_wasm.mjs';\nexport const y = m;\n",
    }, 'core/x.ts: imports the kernel module "@kernel/cad_wasm.mjs"; only bridge/kernel_module.ts may'],
    ['a dynamic import of the kernel loader outside the bridge', {
      'bridge/kernel_module.ts': 'export const m = 1;\n',
      'render/r.ts': "export const load = () => import('../bridge/kernel_module');\n",
    }, 'render/r.ts: imports bridge/kernel_module.ts; only bridge/kernel_bridge.ts may'],
    ['a cycle through a type-only import', {
      'core/app.ts': "import { go } from './dispatcher';\nexport class App {}\nexport const run = go;\n",
      'core/dispatcher.ts': "import type { App } from './app';\nexport function go(_a: App) {}\n",
    }, 'import cycle: core/app.ts -> core/dispatcher.ts -> core/app.ts'],
    ['a longer cycle', {
      'a.ts': "export * from './b';\n", 'b.ts': "export { c } from './c';\n", 'c.ts': "import './a';\nexport const c = 1;\n",
    }, 'import cycle: a.ts -> b.ts -> c.ts -> a.ts'],
  ])('catch %s', (_name, files, problem) => {
    expect(lint(tree(files))).toEqual({ status: 1, problems: [problem] });
  });
});
