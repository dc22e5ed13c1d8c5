// @vitest-environment node
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { decodeTokens } from './decodedTokens';
import {
  CAPTURE_TO_INDEX,
  GRAMMAR_MODULE_URL,
  HIGHLIGHTS_QUERY_URL,
  RUNTIME_MODULE_URL,
  SEMANTIC_LEGEND,
  SEMANTIC_TOKEN_TYPES,
  type CaptureSpan,
  tokensFromCaptures,
} from './semanticTokens';

const T = (type: string) => SEMANTIC_TOKEN_TYPES.indexOf(type as (typeof SEMANTIC_TOKEN_TYPES)[number]);

const capture = (name: string, sr: number, sc: number, er: number, ec: number): CaptureSpan => ({
  name,
  start: { row: sr, column: sc },
  end: { row: er, column: ec },
});


describe('legend and capture map', () => {
  it('lists the fourteen types, no modifiers, and maps every capture name of the query', () => {
    expect(SEMANTIC_LEGEND).toEqual({ tokenTypes: [...SEMANTIC_TOKEN_TYPES], tokenModifiers: [] });
    expect(SEMANTIC_TOKEN_TYPES).toHaveLength(14);
    expect(Object.keys(CAPTURE_TO_INDEX)).toHaveLength(23);
    expect(CAPTURE_TO_INDEX['keyword.operator']).toBe(T('operator'));
    expect(CAPTURE_TO_INDEX['punctuation.special']).toBe(T('punctuation'));
    expect(CAPTURE_TO_INDEX['function.macro']).toBe(T('function'));
    expect(CAPTURE_TO_INDEX['boolean']).toBe(13);
  });
});

describe('tokensFromCaptures', () => {
  it('gives no tokens for an empty document', () => {
    expect(tokensFromCaptures('', [])).toEqual(new Uint32Array(0));
  });

  it('delta-encodes lines and columns', () => {
    const text = 'flowchart\n\n\n    abcd  ghij\n  xyz';
    const data = tokensFromCaptures(text, [
      capture('variable', 3, 4, 3, 8),
      capture('string', 3, 10, 3, 14),
      capture('keyword', 4, 2, 4, 5),
    ]);
    expect(Array.from(data)).toEqual([
      3, 4, 4, T('variable'), 0,
      0, 6, 4, T('string'), 0,
      1, 2, 3, T('keyword'), 0,
    ]);
  });

  it('splits a capture over three lines into three tokens', () => {
    const text = 'accDescr {\n  first line\n  second line\n  end } x';
    const data = tokensFromCaptures(text, [capture('string', 1, 2, 3, 5)]);
    expect(decodeTokens(data)).toEqual([
      [1, 2, 10, T('string')],
      [2, 0, 13, T('string')],
      [3, 0, 5, T('string')],
    ]);
  });

  it('lets an inner capture split an outer one', () => {
    const text = 'Person(customer, "Customer")';
    const data = tokensFromCaptures(text, [
      capture('punctuation.bracket', 0, 0, 0, 28),
      capture('type', 0, 0, 0, 6),
      capture('variable', 0, 7, 0, 15),
      capture('string', 0, 17, 0, 27),
    ]);
    expect(decodeTokens(data)).toEqual([
      [0, 0, 6, T('type')],
      [0, 6, 1, T('punctuation')],
      [0, 7, 8, T('variable')],
      [0, 15, 2, T('punctuation')],
      [0, 17, 10, T('string')],
      [0, 27, 1, T('punctuation')],
    ]);
  });

  it('merges neighbouring runs of one type and lets the later of two equal captures win', () => {
    const data = tokensFromCaptures('A-->B', [
      capture('operator', 0, 1, 0, 3),
      capture('keyword.operator', 0, 3, 0, 4),
      capture('variable', 0, 4, 0, 5),
      capture('string', 0, 4, 0, 5),
    ]);
    expect(decodeTokens(data)).toEqual([
      [0, 1, 3, T('operator')],
      [0, 4, 1, T('string')],
    ]);
  });

  it('skips unknown capture names and captures of zero width', () => {
    const data = tokensFromCaptures('abc\ndef', [
      capture('spell', 0, 0, 0, 3),
      capture('keyword', 0, 1, 0, 1),
      capture('string', 0, 3, 1, 0),
    ]);
    expect(data).toEqual(new Uint32Array(0));
  });
});

const staticDir = fileURLToPath(new URL('../../../static', import.meta.url));
const runtimeFile = fileURLToPath(import.meta.resolve('web-tree-sitter/web-tree-sitter.wasm'));

/** Serves the web UI's assets from disk; `missing` ones answer 404. */
function serveAssets(missing: Set<string> = new Set()) {
  const files: Record<string, string> = {
    [RUNTIME_MODULE_URL]: runtimeFile,
    [GRAMMAR_MODULE_URL]: `${staticDir}${GRAMMAR_MODULE_URL}`,
    [HIGHLIGHTS_QUERY_URL]: `${staticDir}${HIGHLIGHTS_QUERY_URL}`,
  };
  const fetchMock = vi.fn(async (url: string) => {
    if (missing.has(url) || !files[url]) return new Response(null, { status: 404 });
    return new Response(await readFile(files[url]));
  });
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

describe('computeSemanticTokens', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  it('colours a flowchart through the grammar and the query', async () => {
    serveAssets();
    const { computeSemanticTokens } = await import('./semanticTokens');
    const data = await computeSemanticTokens('flowchart LR\n  A --> B[Label]\n');
    expect(decodeTokens(data)).toEqual([
      [0, 0, 9, T('keyword')],
      [0, 10, 2, T('constant')],
      [1, 2, 1, T('variable')],
      [1, 4, 3, T('operator')],
      [1, 8, 1, T('variable')],
      [1, 9, 1, T('punctuation')],
      [1, 10, 5, T('string')],
      [1, 15, 1, T('punctuation')],
    ]);
    expect(await computeSemanticTokens('')).toEqual(new Uint32Array(0));
  });

  it('counts columns in UTF-16 code units', async () => {
    serveAssets();
    const { computeSemanticTokens } = await import('./semanticTokens');
    const data = await computeSemanticTokens('flowchart LR\n  Ä["😀 ü"] --> B');
    expect(decodeTokens(data).slice(2)).toEqual([
      [1, 2, 1, T('variable')],
      [1, 3, 1, T('punctuation')],
      [1, 4, 6, T('string')],
      [1, 10, 1, T('punctuation')],
      [1, 12, 3, T('operator')],
      [1, 16, 1, T('variable')],
    ]);
  });

  it('shares one load between overlapping requests', async () => {
    const fetchMock = serveAssets();
    const { computeSemanticTokens, ensureReady } = await import('./semanticTokens');
    const [a, b] = await Promise.all([ensureReady(), ensureReady()]);
    expect(a).toBe(b);
    await Promise.all([computeSemanticTokens('pie\n"A" : 1'), computeSemanticTokens('gantt')]);
    expect(fetchMock).toHaveBeenCalledTimes(3);
  });

  it('fails every request while the grammar module is missing and loads it once it is back', async () => {
    const missing = new Set([GRAMMAR_MODULE_URL]);
    serveAssets(missing);
    const { computeSemanticTokens } = await import('./semanticTokens');
    await expect(computeSemanticTokens('pie')).rejects.toThrow(/tree-sitter-raviviz\.wasm: HTTP 404/);
    await expect(computeSemanticTokens('pie')).rejects.toThrow(/HTTP 404/);
    missing.clear();
    expect(decodeTokens(await computeSemanticTokens('pie'))).toEqual([[0, 0, 3, T('keyword')]]);
  });
});
