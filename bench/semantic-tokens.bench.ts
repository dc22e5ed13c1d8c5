// @vitest-environment node
// Semantic tokens of large diagrams, against the native tree-sitter CLI on the
// same grammar and query.
//
// - Whole document: `computeSemanticTokens` (fresh parse, captures, tokens)
//   against the CLI's `parse --time` plus `query --captures --time` of the same
//   file, the two measured in turns, sample by sample.
// - While typing: a one-character edit of an open document, then the tokens of
//   the 60 rows around it (`update` + `rangeTokens`), against the whole-document
//   pass of the same text, and then the whole document's answer
//   (`documentTokens`); typed into a name (the text stays valid) and at line
//   ends (syntax errors, which take the whole incremental re-parse).
// Each table row gives the median and the slowest sample, so that pauses of the
// garbage collector show, and the ratio of the medians.
// Run: cd web && npx vitest bench --run --dir ../bench semantic-tokens
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bench, describe } from 'vitest';
import {
  GRAMMAR_MODULE_URL,
  HIGHLIGHTS_QUERY_URL,
  RUNTIME_MODULE_URL,
  computeSemanticTokens,
  ensureReady,
  openSemanticTokensDocument,
} from '../web/src/lib/editor/semanticTokens';

const root = fileURLToPath(new URL('..', import.meta.url));
const webDir = join(root, 'web');
const assets: Record<string, string> = {
  [RUNTIME_MODULE_URL]: `${webDir}/node_modules/web-tree-sitter/web-tree-sitter.wasm`,
  [GRAMMAR_MODULE_URL]: `${webDir}/static${GRAMMAR_MODULE_URL}`,
  [HIGHLIGHTS_QUERY_URL]: `${webDir}/static${HIGHLIGHTS_QUERY_URL}`,
};
globalThis.fetch = (async (url: string) => new Response(readFileSync(assets[url]))) as typeof fetch;
await ensureReady();

const SAMPLES = Number(process.env.BENCH_SAMPLES ?? 40);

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

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const max = (xs: number[]) => Math.max(...xs);
const ms = (x: number) => `${x.toFixed(1)} ms`;

/** The native parser of the grammar, built with the CLI's generator and the C compiler; null when missing. */
function nativeParser(dir: string): { cli: string; library: string } | null {
  const path = `${process.env.HOME}/.cargo/bin:${process.env.PATH}`;
  const cli = spawnSync('sh', ['-c', 'command -v tree-sitter'], { env: { ...process.env, PATH: path }, encoding: 'utf8' }).stdout.trim();
  if (!cli) return null;
  const generate = spawnSync(cli, ['generate', '--abi', '15', '-o', join(dir, 'src')], { cwd: join(webDir, 'grammar') });
  const library = join(dir, 'raviviz.so');
  const compile = spawnSync('cc', [
    '-O2', '-shared', '-fPIC', '-I', join(dir, 'src'),
    join(dir, 'src', 'parser.c'), join(webDir, 'grammar', 'src', 'scanner.c'), '-o', library,
  ]);
  return generate.status === 0 && compile.status === 0 ? { cli, library } : null;
}

/** Milliseconds that a CLI run reports for itself (`--time`). */
function cliTime(cli: string, args: string[]): number {
  const run = spawnSync(cli, args, { encoding: 'utf8' });
  const parse = /Parse:\s+([\d.]+)\s*ms/.exec(run.stdout);
  if (parse) return Number(parse[1]);
  const elapsed = /^([\d.]+)(ms|µs|s)$/m.exec(run.stdout);
  if (!elapsed) throw new Error(`no time in the output of ${cli} ${args.join(' ')}: ${run.stdout}${run.stderr}`);
  const value = Number(elapsed[1]);
  return elapsed[2] === 's' ? value * 1000 : elapsed[2] === 'µs' ? value / 1000 : value;
}

async function compareWholeDocument(lines: number, native: { cli: string; library: string } | null, dir: string) {
  const text = flowchart(lines);
  const file = join(dir, `flowchart-${lines}.mmd`);
  writeFileSync(file, text);
  const query = assets[HIGHLIGHTS_QUERY_URL];
  const lib = native ? ['--lib-path', native.library, '--lang-name', 'raviviz'] : [];
  const reference: number[] = [];
  const candidate: number[] = [];
  await computeSemanticTokens(text);
  for (let i = 0; i < SAMPLES; i++) {
    if (native) {
      reference.push(
        cliTime(native.cli, ['parse', ...lib, '--time', '--quiet', file]) +
        cliTime(native.cli, ['query', ...lib, '--captures', '--time', '--quiet', query, file]),
      );
    }
    // The CLI times itself after its start-up has warmed the processor; this
    // process has idled while waiting for it, and an idle processor starts
    // slower here (a pass right after a pause takes up to 1.6 times as long).
    // Untimed passes for a quarter of a second give the candidate the same footing.
    for (const warm = performance.now(); performance.now() - warm < 250; ) await computeSemanticTokens(text);
    const start = performance.now();
    await computeSemanticTokens(text);
    candidate.push(performance.now() - start);
  }
  const ratio = native ? (median(candidate) / median(reference)).toFixed(2) : 'n/a (no tree-sitter CLI)';
  console.log(
    `semantic tokens, whole ${lines}-line document: computeSemanticTokens ${ms(median(candidate))} (slowest ${ms(max(candidate))})` +
    (native ? ` vs native CLI parse + query ${ms(median(reference))} (slowest ${ms(max(reference))})` : '') +
    `; ratio ${ratio}`,
  );
}

/**
 * Where a typed character goes on a line of the benchmark's flowchart: into the
 * node's name or the comment (the text stays valid, as while typing a name or a
 * label), or
 * after the line's last character (after a closing bracket this is a syntax
 * error, which the following samples keep).
 */
const TYPING = {
  'in a node name': (line: string) => (line.startsWith('  style ') ? 9 : line.startsWith('  %%') ? 4 : 3),
  'at the line end': (line: string) => line.length,
} as const;

async function compareTyping(lines: number, where: keyof typeof TYPING) {
  let text = flowchart(lines);
  const doc = await openSemanticTokensDocument(text);
  doc.documentTokens();
  const typing: number[] = [];
  const document: number[] = [];
  const whole: number[] = [];
  for (let i = 0; i < SAMPLES; i++) {
    // Type one character on a line in the middle of the document.
    const line = Math.floor(lines / 2) + (i % 50);
    const lineTexts = text.split('\n');
    const column = TYPING[where](lineTexts[line]);
    const offset = lineTexts.slice(0, line).join('\n').length + 1 + column;
    const change = {
      range: { startLineNumber: line + 1, startColumn: column + 1, endLineNumber: line + 1, endColumn: column + 1 },
      rangeOffset: offset,
      rangeLength: 0,
      text: 'x',
    };
    text = text.slice(0, offset) + 'x' + text.slice(offset);
    let start = performance.now();
    doc.update(text, [change]);
    doc.rangeTokens(line - 30, line + 30);
    typing.push(performance.now() - start);
    start = performance.now();
    doc.documentTokens();
    document.push(performance.now() - start);
    start = performance.now();
    await computeSemanticTokens(text);
    whole.push(performance.now() - start);
  }
  doc.dispose();
  console.log(
    `semantic tokens while typing ${where}, ${lines} lines: edit to visible rows ${ms(median(typing))} (slowest ${ms(max(typing))}),` +
    ` then the whole document ${ms(median(document))} (slowest ${ms(max(document))})` +
    ` vs whole-document pass ${ms(median(whole))}; ratio ${(median(typing) / median(whole)).toFixed(2)}`,
  );
}

const dir = mkdtempSync(join(tmpdir(), 'semantic-tokens-bench-'));
const native = nativeParser(dir);
await compareWholeDocument(5000, native, dir);
await compareWholeDocument(20000, native, dir);
for (const where of Object.keys(TYPING) as (keyof typeof TYPING)[]) {
  await compareTyping(5000, where);
  await compareTyping(20000, where);
}

const text = flowchart(5000);
describe('semantic tokens', () => {
  bench('computeSemanticTokens, 5,000-line flowchart', async () => {
    await computeSemanticTokens(text);
  });
});
