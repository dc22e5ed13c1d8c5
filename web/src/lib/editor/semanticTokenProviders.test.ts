// The editor's semantic-token providers on real editor models: edits reach
// the kept tree through the models' own change events, and the answers stay
// those of a fresh whole-document pass.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import * as monacoApi from 'monaco-editor/esm/vs/editor/editor.api.js';
import type * as Monaco from 'monaco-editor';
import { beforeAll, describe, expect, it } from 'vitest';
import { GRAMMAR_MODULE_URL, HIGHLIGHTS_QUERY_URL, RUNTIME_MODULE_URL, computeSemanticTokens, ensureReady, sliceTokens } from './semanticTokens';
import { documentSemanticTokensProvider, rangeSemanticTokensProvider } from './semanticTokenProviders';
import { initEditor, languageId } from './language';

const monaco = monacoApi as unknown as typeof Monaco;

beforeAll(async () => {
  const staticDir = join(import.meta.dirname, '../../../static');
  const files: Record<string, string> = {
    [RUNTIME_MODULE_URL]: fileURLToPath(import.meta.resolve('web-tree-sitter/web-tree-sitter.wasm')),
    [GRAMMAR_MODULE_URL]: `${staticDir}${GRAMMAR_MODULE_URL}`,
    [HIGHLIGHTS_QUERY_URL]: `${staticDir}${HIGHLIGHTS_QUERY_URL}`,
  };
  globalThis.fetch = (async (url: string) => new Response(await readFile(files[url]))) as typeof fetch;
  initEditor(monaco);
  await ensureReady();
});

const corpus = (name: string) => readFile(join(import.meta.dirname, '../../../grammar/corpus', name), 'utf8');

async function wholeAnswer(model: Monaco.editor.ITextModel): Promise<number[]> {
  const answer = await documentSemanticTokensProvider.provideDocumentSemanticTokens(model);
  return Array.from(answer!.data);
}

async function rangeAnswer(model: Monaco.editor.ITextModel, first: number, last: number): Promise<number[]> {
  const answer = await rangeSemanticTokensProvider.provideDocumentRangeSemanticTokens(model, {
    startLineNumber: first + 1,
    endLineNumber: last + 1,
  });
  return Array.from(answer!.data);
}

async function freshAnswer(text: string): Promise<number[]> {
  return Array.from(await computeSemanticTokens(text));
}

describe('semantic-token providers', () => {
  it('are registered after the tokenizer: whole documents, then the rows on screen', () => {
    const calls: [string, unknown][] = [];
    const area = (prefix: string, own: Record<string, unknown> = {}) =>
      new Proxy(own, {
        get: (target, key: string) =>
          key in target ? target[key] : (_first: unknown, value: unknown) => void calls.push([`${prefix}.${key}`, value]),
      });
    initEditor({ languages: area('languages', { CompletionItemKind: {} }), editor: area('editor') } as unknown as typeof Monaco);
    const names = calls.map(([name]) => name);
    expect(names.slice(0, 4)).toEqual([
      'languages.register',
      'languages.setMonarchTokensProvider',
      'languages.registerDocumentSemanticTokensProvider',
      'languages.registerDocumentRangeSemanticTokensProvider',
    ]);
    expect(calls[2][1]).toBe(documentSemanticTokensProvider);
    expect(calls[3][1]).toBe(rangeSemanticTokensProvider);
  });

  it('follow typing, deleting, batches of edits and whole new texts', async () => {
    const text = await corpus('flowchart.mmd');
    const model = monaco.editor.createModel(text, languageId);
    try {
      // The first answer opens the model's document; later edits edit its tree.
      expect(await wholeAnswer(model)).toEqual(await freshAnswer(text));
      const lines = model.getLineCount();
      const steps: [string, () => void][] = [
        ['type a character', () => model.applyEdits([{ range: new monaco.Range(2, 3, 2, 3), text: 'x' }])],
        ['type a new line', () => model.applyEdits([{ range: new monaco.Range(3, 1, 3, 1), text: '  extra --> node\n' }])],
        ['delete across lines', () => model.applyEdits([{ range: new monaco.Range(2, 1, 4, 1), text: '' }])],
        ['edit several places at once', () => model.applyEdits([
          { range: new monaco.Range(2, 1, 2, 1), text: '  first --> second\n' },
          { range: new monaco.Range(lines - 3, 1, lines - 3, 1), text: '  last --> one\n' },
        ])],
        ['replace the whole text', () => model.setValue('flowchart TD\n  A[Start] --> B{Is it?}\n  B -->|Yes| C')],
      ];
      for (const [name, edit] of steps) {
        edit();
        const whole = await wholeAnswer(model);
        expect(whole, name).toEqual(await freshAnswer(model.getValue()));
        const last = model.getLineCount() - 1;
        for (const [first, end] of [[0, 2], [1, Math.min(last, 6)], [Math.max(0, last - 2), last]]) {
          expect(await rangeAnswer(model, first, end), `${name}, rows ${first}-${end}`).toEqual(
            Array.from(sliceTokens(Uint32Array.from(whole), first, end)),
          );
        }
      }
    } finally {
      model.dispose();
    }
  });

  it('answer the rows on screen before any whole answer, and keep models apart', async () => {
    const sequence = await corpus('sequence.mmd');
    const a = monaco.editor.createModel(sequence, languageId);
    const b = monaco.editor.createModel('pie\n"A" : 1', languageId);
    try {
      const range = await rangeAnswer(a, 1, 4);
      expect(range).toEqual(Array.from(sliceTokens(Uint32Array.from(await freshAnswer(sequence)), 1, 4)));
      b.applyEdits([{ range: new monaco.Range(2, 8, 2, 8), text: '0' }]);
      expect(await wholeAnswer(b)).toEqual(await freshAnswer('pie\n"A" : 10'));
      expect(await wholeAnswer(a)).toEqual(await freshAnswer(sequence));
    } finally {
      a.dispose();
      b.dispose();
    }
  });
});
