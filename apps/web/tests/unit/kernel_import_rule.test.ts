import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, it } from 'vitest';

const src = fileURLToPath(new URL('../../src/', import.meta.url));

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? sources(path) : /\.tsx?$/.test(name) ? [path] : [];
  });
}

it('only the kernel bridge imports the kernel module', () => {
  const importers = sources(src)
    .filter((f) => !f.endsWith('.d.ts'))
    .filter((f) => /from\s+['"]@kernel\//.test(readFileSync(f, 'utf8')))
    .map((f) => relative(src, f));
  expect(importers).toEqual(['bridge/kernel_module.ts']);
});
