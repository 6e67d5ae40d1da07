import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['tests/e2e/**/*.test.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 60_000,
    fileParallelism: false,
    // Real key and mouse events on a busy machine can now and then land between two frames of
    // the page; one more try tells such a miss from a fault, which fails both times.
    retry: 1,
  },
});
