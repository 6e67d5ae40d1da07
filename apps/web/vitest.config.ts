import { defineConfig, mergeConfig } from 'vitest/config';
import viteConfig from './vite.config';

export default mergeConfig(
  viteConfig,
  defineConfig({
    test: { include: ['tests/unit/**/*.test.{ts,tsx}'], environment: 'node' },
  }),
);
