import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  plugins: [tailwindcss(), sveltekit()],
  build: { target: 'es2022', chunkSizeWarningLimit: 4096 },
  test: {
    include: ['src/**/*.test.ts', 'grammar/**/*.test.ts'],
    environment: 'happy-dom',
    // Some tests load the diagram library afresh, which takes seconds on a
    // machine busy with other builds.
    testTimeout: 30000,
  },
});
