// @vitest-environment node
// Semantic tokens of a 5,000-line diagram: the whole document is parsed and
// encoded on every request, so this is the cost of one request while typing.
// Run: cd web && npx vitest bench --run --dir ../bench semantic-tokens
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { bench, describe } from 'vitest';
import {
  GRAMMAR_MODULE_URL,
  HIGHLIGHTS_QUERY_URL,
  RUNTIME_MODULE_URL,
  computeSemanticTokens,
  ensureReady,
} from '../web/src/lib/editor/semantic-tokens';

const webDir = fileURLToPath(new URL('../web', import.meta.url));
const assets: Record<string, string> = {
  [RUNTIME_MODULE_URL]: `${webDir}/node_modules/web-tree-sitter/web-tree-sitter.wasm`,
  [GRAMMAR_MODULE_URL]: `${webDir}/static${GRAMMAR_MODULE_URL}`,
  [HIGHLIGHTS_QUERY_URL]: `${webDir}/static${HIGHLIGHTS_QUERY_URL}`,
};
globalThis.fetch = (async (url: string) => new Response(await readFile(assets[url]))) as typeof fetch;
await ensureReady();

function flowchart(lines: number): string {
  const out = ['---', 'title: Large flowchart', '---', 'flowchart TD'];
  for (let i = 0; out.length < lines; i++) {
    out.push(
      `  n${i}[Step ${i}] -->|next| n${i + 1}(Step ${i + 1})`,
      `  n${i} -- retry --> n${Math.max(0, i - 3)}{Check ${i}}`,
      `  %% comment ${i}`,
      `  style n${i} fill:#f9f,stroke:#333,stroke-width:2px`,
    );
  }
  return out.slice(0, lines).join('\n');
}

const text = flowchart(5000);

describe('semantic tokens', () => {
  bench('computeSemanticTokens, 5,000-line flowchart', async () => {
    await computeSemanticTokens(text);
  });
});
