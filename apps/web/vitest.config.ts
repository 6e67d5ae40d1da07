import { defineConfig, mergeConfig } from 'vitest/config';
import viteConfig from './vite.config';

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      include: ['tests/unit/**/*.test.{ts,tsx}'],
      environment: 'node',
      // svg2pdf.js names its browser-only UMD build as its main file; tests take its ES build.
      alias: { 'svg2pdf.js': 'svg2pdf.js/dist/svg2pdf.es.min.js' },
      server: { deps: { inline: ['svg2pdf.js'] } },
    },
  }),
);
