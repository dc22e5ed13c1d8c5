import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [tailwindcss(), sveltekit()],
  build: { target: 'es2022', chunkSizeWarningLimit: 4096 },
  resolve: {
    // Tests load Svelte's client runtime, as the compiled modules do, so that
    // `untrack` and `flushSync` act in tests as they do in the page.
    conditions: process.env.VITEST ? ['browser'] : undefined,
    // monaco-vim names two of Monaco's modules without their extension.
    alias: [{ find: /^(monaco-editor\/esm\/.*\/(?:editor\.api|shiftCommand))$/, replacement: '$1.js' }],
  },
  test: {
    include: ['src/**/*.test.ts', 'grammar/**/*.test.ts'],
    environment: 'happy-dom',
    // Some tests load the diagram library afresh, which takes seconds on a
    // machine busy with other builds.
    testTimeout: 30000,
    server: { deps: { inline: ['monaco-vim'] } },
  },
});
