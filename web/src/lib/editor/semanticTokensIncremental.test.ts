// @vitest-environment node
// The incremental answers of an open document, and the direct capture reader
// they rest on. This file loads the runtime once and keeps it, as the page
// does, so that the reader finds the runtime's module.
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import type { Parser } from 'web-tree-sitter';
import { decodeTokens } from './decodedTokens';
import { LineIndex, TokenPainter } from './semanticTokenPainter';
import {
  GRAMMAR_MODULE_URL,
  HIGHLIGHTS_QUERY_URL,
  RUNTIME_MODULE_URL,
  SEMANTIC_TOKEN_TYPES,
  computeSemanticTokens,
  ensureReady,
  openSemanticTokensDocument,
  sliceTokens,
  tokensFromCaptures,
} from './semanticTokens';

const T = (type: string) => SEMANTIC_TOKEN_TYPES.indexOf(type as (typeof SEMANTIC_TOKEN_TYPES)[number]);


beforeAll(async () => {
  const staticDir = fileURLToPath(new URL('../../../static', import.meta.url));
  const files: Record<string, string> = {
    [RUNTIME_MODULE_URL]: fileURLToPath(import.meta.resolve('web-tree-sitter/web-tree-sitter.wasm')),
    [GRAMMAR_MODULE_URL]: `${staticDir}${GRAMMAR_MODULE_URL}`,
    [HIGHLIGHTS_QUERY_URL]: `${staticDir}${HIGHLIGHTS_QUERY_URL}`,
  };
  globalThis.fetch = (async (url: string) => new Response(await readFile(files[url]))) as typeof fetch;
  await ensureReady();
});

describe('incremental documents', () => {
  const grammarDir = fileURLToPath(new URL('../../../grammar/corpus', import.meta.url));
  const corpus = (name: string) => readFile(`${grammarDir}/${name}`, 'utf8');

  /** A small deterministic generator, so that a failing edit sequence can be replayed. */
  function random(seed: number) {
    let s = seed >>> 0;
    return (n: number) => {
      s = (Math.imul(s ^ (s >>> 15), 0x2c1b3c6d) + 0x6d2b79f5) >>> 0;
      return s % n;
    };
  }

  /** Monaco's description of replacing `length` characters at `offset` of `text` by `insert`. */
  function change(text: string, offset: number, length: number, insert: string) {
    const position = (index: number) => {
      const before = text.slice(0, index).split('\n');
      return { line: before.length, column: before[before.length - 1].length + 1 };
    };
    const start = position(offset);
    const end = position(offset + length);
    return {
      range: { startLineNumber: start.line, startColumn: start.column, endLineNumber: end.line, endColumn: end.column },
      rangeOffset: offset,
      rangeLength: length,
      text: insert,
    };
  }

  const hasErrors = (parser: Parser, text: string) => {
    const tree = parser.parse(text)!;
    const found = tree.rootNode.hasError;
    tree.delete();
    return found;
  };

  const PIECES = ['\n', ' ', 'x', '-->', '[', ']', '"', '{', '}', ':', '%%', '(', ')', ',', '\n  ', 'end', '$'];

  it.each(['flowchart.mmd', 'c4.mmd', 'mindmap.mmd', 'requirement.mmd', 'zenuml.mmd'])(
    'answers a range with the whole answer\'s tokens of its rows, through random edits of %s',
    async (file) => {
      let text = await corpus(file);
      const { parser } = await ensureReady();
      const doc = await openSemanticTokensDocument(text);
      const next = random(file.length * 7919);
      try {
        for (let step = 0; step < 60; step++) {
          const offset = next(text.length + 1);
          const length = Math.min(next(4), text.length - offset);
          const insert = next(3) === 0 ? '' : PIECES[next(PIECES.length)];
          const edit = change(text, offset, length, insert);
          text = text.slice(0, offset) + insert + text.slice(offset + length);
          doc.update(text, [edit]);
          const lines = text.split('\n').length;
          const first = next(lines);
          const last = Math.min(lines - 1, first + next(8));
          const range = doc.rangeTokens(first, last);
          const whole = doc.documentTokens();
          expect(Array.from(range), `step ${step}, rows ${first}-${last}`).toEqual(Array.from(sliceTokens(whole, first, last)));
          // Where the text has no syntax errors, the kept tree is the tree a fresh parse gives.
          if (!hasErrors(parser, text)) expect(Array.from(whole)).toEqual(Array.from(await computeSemanticTokens(text)));
        }
      } finally {
        doc.dispose();
      }
    },
    60_000,
  );

  /** A corpus diagram with its statements written out `times` times: a large text without syntax errors. */
  async function large(file: string, times: number): Promise<string> {
    const lines = (await corpus(file)).split('\n');
    let header = 0;
    if (lines[0] === '---') header = lines.indexOf('---', 1) + 1;
    while (/^\s*(%%|$)/.test(lines[header])) header++;
    const body = lines.slice(header + 1).join('\n').trimEnd();
    return [...lines.slice(0, header + 1), ...Array.from({ length: times }, () => body)].join('\n');
  }

  it.each(['flowchart.mmd', 'sequence.mmd', 'class.mmd', 'state.mmd', 'entity_relationship.mmd', 'gantt.mmd', 'block.mmd'])(
    'answers the rows on screen and the whole of a large %s from a window of its text while typing keeps it valid',
    async (file) => {
      let text = await large(file, 12);
      const state = await ensureReady();
      expect(hasErrors(state.parser, text)).toBe(false);
      const doc = await openSemanticTokensDocument(text);
      doc.documentTokens();
      const parse = vi.spyOn(state.parser, 'parse');
      const next = random(file.length * 104729);
      let windowed = 0;
      let undo: (() => void) | null = null;
      const apply = (offset: number, length: number, insert: string) => {
        const edit = change(text, offset, length, insert);
        const removed = text.slice(offset, offset + length);
        text = text.slice(0, offset) + insert + text.slice(offset + length);
        doc.update(text, [edit]);
        return () => apply(offset, insert.length, removed);
      };
      /** An index inside a word: a letter on each side. */
      const inWord = () => {
        for (let i = next(text.length - 2) + 1; i < text.length; i++) if (/[A-Za-z]/.test(text[i - 1]) && /[A-Za-z]/.test(text[i])) return i;
        return 1;
      };
      try {
        for (let step = 0; step < 60; step++) {
          let at: number;
          if (undo) {
            undo();
            undo = null;
            at = 0;
          } else {
            // A letter typed or deleted in a word, a line copied, or a piece typed anywhere;
            // one that leaves a syntax error is taken back by the next step.
            const kind = next(4);
            if (kind === 0) undo = apply((at = inWord()), 0, 'q');
            else if (kind === 1) undo = apply((at = inWord()), 1, '');
            else if (kind === 2) {
              at = text.lastIndexOf('\n', next(text.length)) + 1;
              const end = text.indexOf('\n', at);
              undo = apply(at, 0, `${text.slice(at, end < 0 ? text.length : end)}\n`);
            } else undo = apply((at = next(text.length)), 0, PIECES[next(PIECES.length)]);
            if (!hasErrors(state.parser, text)) undo = null;
          }
          const lines = text.split('\n').length;
          const editRow = text.slice(0, at).split('\n').length - 1;
          const first = next(2) === 0 ? Math.max(0, editRow - next(30)) : next(lines);
          const last = Math.min(lines - 1, first + 20 + next(40));
          parse.mockClear();
          const range = doc.rangeTokens(first, last);
          if (parse.mock.calls.length === 1 && (parse.mock.calls[0][0] as string).length < text.length) windowed++;
          const whole = doc.documentTokens();
          expect(Array.from(range), `step ${step}, rows ${first}-${last}`).toEqual(Array.from(sliceTokens(whole, first, last)));
          if (!hasErrors(state.parser, text)) expect(Array.from(whole)).toEqual(Array.from(await computeSemanticTokens(text)));
        }
      } finally {
        parse.mockRestore();
        doc.dispose();
      }
      // Most answers came from a window; the rest (around syntax errors) from the whole parse.
      expect(windowed).toBeGreaterThan(20);
    },
    60_000,
  );

  /** The benchmark's kind of flowchart: chains, comments and style lines, `lines` long. */
  function flowchart(lines: number): string {
    const out = ['---', 'title: Large flowchart', '---', 'flowchart TD'];
    for (let i = 0; out.length < lines; i++) {
      out.push(
        `  n${i}["Step ${i}"] -->|next| n${i + 1}(Step ${i + 1})`,
        `  n${i} -- retry --> n${Math.max(0, i - 3)}{Check ${i}}`,
        `  %% comment ${i}`,
        `  style n${i} fill:#f9f,stroke:#333,stroke-width:2px`,
      );
    }
    return out.slice(0, lines).join('\n');
  }

  // Typing leaves syntax errors behind as it goes: each piece is typed a
  // character at a time at a line end, at the start of a line, or into a
  // label, and stays. After every key the rows on screen and the whole answer
  // are a fresh parse's tokens, answered from a window of the text. Where no
  // window serves, the whole text is re-parsed incrementally, and the runtime
  // may recover from errors otherwise than a fresh parse: the answers then
  // agree with each other, and the document is opened afresh.
  it.each([
    ['line ends', (line: string) => line.length, ['x', ' -->', ' & B', '[', '"', '("', ' --> C{', '@{ shape', '`']],
    ['line starts', (line: string) => line.length - line.trimStart().length, ['x ', '-->', 'end ', '"', 'subgraph ', '{', ':::']],
    ['labels', (line: string) => Math.max(0, line.indexOf('Step') + 2), ['"', '[', ']', '|', '`', '}', '-->']],
  ] as const)('gives a fresh parse\'s tokens while typing errors at %s', async (_where, column, pieces) => {
    let text = flowchart(600);
    const state = await ensureReady();
    const doc = await openSemanticTokensDocument(text);
    doc.documentTokens();
    const parse = vi.spyOn(state.parser, 'parse');
    const next = random(pieces.length * 31);
    let keys = 0;
    let reparsed = 0;
    try {
      for (let step = 0; step < 40; step++) {
        const row = 200 + next(120);
        for (const key of pieces[next(pieces.length)]) {
          const lines = text.split('\n');
          const offset = lines.slice(0, row).join('\n').length + 1 + column(lines[row]);
          const edit = change(text, offset, 0, key);
          text = text.slice(0, offset) + key + text.slice(offset);
          doc.update(text, [edit]);
          keys++;
          parse.mockClear();
          const range = doc.rangeTokens(row - 25, row + 25);
          const whole = doc.documentTokens();
          const where = `step ${step}, row ${row}, key ${JSON.stringify(key)}`;
          if (parse.mock.calls.some((call) => call[1]) && hasErrors(state.parser, text)) {
            reparsed++;
            expect(Array.from(range), where).toEqual(Array.from(sliceTokens(whole, row - 25, row + 25)));
            doc.update(text);
            continue;
          }
          const fresh = await computeSemanticTokens(text);
          expect(Array.from(range), where).toEqual(Array.from(sliceTokens(fresh, row - 25, row + 25)));
          expect(Array.from(whole), where).toEqual(Array.from(fresh));
        }
      }
    } finally {
      parse.mockRestore();
      doc.dispose();
    }
    expect(reparsed).toBeLessThan(keys / 4);
  }, 60_000);

  it('applies a batch of changes listed in any order, and starts afresh on a whole new text', async () => {
    const before = 'flowchart LR\n  A --> B\n  C --> D';
    const after = 'flowchart LR\n  Apple --> B\n  C -.-> D';
    const doc = await openSemanticTokensDocument(before);
    doc.documentTokens();
    doc.update(after, [change(before, 15, 0, 'pple'), change(before, 26, 2, '.-')]);
    expect(Array.from(doc.documentTokens())).toEqual(Array.from(await computeSemanticTokens(after)));
    doc.update('pie\n"A" : 1');
    expect(decodeTokens(doc.rangeTokens(1, 1))).toEqual([
      [1, 0, 3, T('string')],
      [1, 4, 1, T('punctuation')],
      [1, 6, 1, T('number')],
    ]);
    doc.dispose();
  });

  it('reads captures from the runtime directly with the same result as its public API', async () => {
    const { parser, query, reader } = await ensureReady();
    expect(reader.direct).toBe(true);
    for (const file of ['flowchart.mmd', 'c4.mmd', 'kanban.mmd', 'sankey.mmd', 'zenuml.mmd']) {
      const text = await corpus(file);
      const tree = parser.parse(text)!;
      const painter = new TokenPainter();
      painter.begin(new LineIndex(text));
      reader.read(tree, painter);
      const spans = query.captures(tree.rootNode).map((c) => ({ name: c.name, start: c.node.startPosition, end: c.node.endPosition }));
      expect(Array.from(painter.finish()), file).toEqual(Array.from(tokensFromCaptures(text, spans)));
      tree.delete();
    }
  });
});
