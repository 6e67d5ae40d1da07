// Builds the page. The kernel module comes from the WebAssembly build beside the sources; scripts
// and style sheets go under assets/js and assets/css with a content hash in their names.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';

const kernelDir = fileURLToPath(new URL('../../build/wasm/web', import.meta.url));
const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

export default defineConfig({
  resolve: { alias: { '@kernel': kernelDir } },
  server: { fs: { allow: [repoRoot] } },
  build: {
    target: 'es2022',
    assetsInlineLimit: 0,
    rollupOptions: {
      output: {
        entryFileNames: 'assets/js/[name]-[hash].js',
        chunkFileNames: 'assets/js/[name]-[hash].js',
        assetFileNames: (info) =>
          (info.names?.[0] ?? info.name ?? '').endsWith('.css') ? 'assets/css/[name]-[hash][extname]' : 'assets/[name]-[hash][extname]',
      },
    },
  },
});
