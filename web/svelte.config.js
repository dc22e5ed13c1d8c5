import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** @type {import('@sveltejs/kit').Config} */
const config = {
  preprocess: vitePreprocess(),
  kit: {
    adapter: adapter({ pages: 'build', assets: 'build', fallback: '404.html', strict: true }),
    paths: { relative: true },
    // The host serves every page with its own content-security policy,
    // built from the hashes of the shipped scripts; no meta policy here.
    output: { bundleStrategy: 'split' },
  },
};

export default config;
