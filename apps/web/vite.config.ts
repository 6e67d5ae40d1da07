// Builds the page. The kernel module comes from the WebAssembly build beside the sources.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const kernelDir = fileURLToPath(new URL('../../build/wasm/web', import.meta.url));
const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

export default defineConfig({
  resolve: { alias: { '@kernel': kernelDir } },
  server: { fs: { allow: [repoRoot] } },
  build: { target: 'es2022', assetsInlineLimit: 0 },
});
