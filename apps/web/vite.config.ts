// Builds the page. The kernel module comes from the WebAssembly build beside the sources; scripts
// and style sheets go under assets/js and assets/css with a content hash in their names.
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';

const kernelDir = fileURLToPath(new URL('../../build/wasm/web', import.meta.url));
const repoRoot = fileURLToPath(new URL('../..', import.meta.url));

// The TrueType CJK face the PDF export embeds (Debian's fonts-droid-fallback). Shipped beside the
// page under a fixed name; without it the build goes on and the export says the font is missing.
const cjkFont = '/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf';
const cjkFontName = 'fonts/DroidSansFallbackFull.ttf';

function pdfFont(): Plugin {
  return {
    name: 'vexlora-pdf-font',
    configureServer(server) {
      server.middlewares.use(`/${cjkFontName}`, (_req, res, next) => {
        if (!existsSync(cjkFont)) return next();
        res.setHeader('Content-Type', 'font/ttf');
        res.end(readFileSync(cjkFont));
      });
    },
    generateBundle() {
      if (!existsSync(cjkFont)) {
        this.warn(`${cjkFont} is missing (package fonts-droid-fallback): PDF export cannot embed CJK text`);
        return;
      }
      this.emitFile({ type: 'asset', fileName: cjkFontName, source: readFileSync(cjkFont) });
    },
  };
}

// The drawing face (Debian's fonts-liberation2), shipped beside the page so that texts keep their
// widths on a machine that lacks it; the page prefers an installed copy (render/fonts.ts).
const drawingFont = '/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf';
const drawingFontName = 'fonts/LiberationSans-Regular.ttf';

function drawingFontAsset(): Plugin {
  return {
    name: 'vexlora-drawing-font',
    configureServer(server) {
      server.middlewares.use(`/${drawingFontName}`, (_req, res, next) => {
        if (!existsSync(drawingFont)) return next();
        res.setHeader('Content-Type', 'font/ttf');
        res.end(readFileSync(drawingFont));
      });
    },
    generateBundle() {
      if (!existsSync(drawingFont)) {
        this.warn(`${drawingFont} is missing (package fonts-liberation2): texts fall back to the system's sans-serif`);
        return;
      }
      this.emitFile({ type: 'asset', fileName: drawingFontName, source: readFileSync(drawingFont) });
    },
  };
}

export default defineConfig({
  plugins: [pdfFont(), drawingFontAsset()],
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
