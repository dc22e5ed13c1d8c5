// Semantic tokens of the language "raviviz": the document is parsed with the
// Raviviz grammar, the highlights query's captures become one token per run of
// text, and the tokens are handed to the editor in its delta encoding.
import { Language, Parser, Query } from 'web-tree-sitter';
import runtimeWasmUrl from 'web-tree-sitter/web-tree-sitter.wasm?url';

/** Token types in legend order: a type's index is its number in the encoded tokens. */
export const SEMANTIC_TOKEN_TYPES = [
  'keyword',
  'comment',
  'string',
  'number',
  'operator',
  'variable',
  'constant',
  'type',
  'namespace',
  'property',
  'function',
  'punctuation',
  'attribute',
  'boolean',
] as const;

export const SEMANTIC_TOKEN_MODIFIERS: readonly string[] = [];

export const SEMANTIC_LEGEND = {
  tokenTypes: [...SEMANTIC_TOKEN_TYPES],
  tokenModifiers: [...SEMANTIC_TOKEN_MODIFIERS],
};

type TokenType = (typeof SEMANTIC_TOKEN_TYPES)[number];
const typeIndex = (type: TokenType): number => SEMANTIC_TOKEN_TYPES.indexOf(type);

/** The query's capture names and the token type each becomes; other names give no token. */
export const CAPTURE_TO_INDEX: Readonly<Record<string, number>> = Object.freeze({
  keyword: typeIndex('keyword'),
  'keyword.operator': typeIndex('operator'),
  comment: typeIndex('comment'),
  'comment.documentation': typeIndex('comment'),
  string: typeIndex('string'),
  'string.special': typeIndex('string'),
  'string.escape': typeIndex('string'),
  number: typeIndex('number'),
  boolean: typeIndex('boolean'),
  operator: typeIndex('operator'),
  variable: typeIndex('variable'),
  'variable.member': typeIndex('variable'),
  constant: typeIndex('constant'),
  type: typeIndex('type'),
  'type.builtin': typeIndex('type'),
  namespace: typeIndex('namespace'),
  property: typeIndex('property'),
  function: typeIndex('function'),
  'function.macro': typeIndex('function'),
  attribute: typeIndex('attribute'),
  'punctuation.bracket': typeIndex('punctuation'),
  'punctuation.delimiter': typeIndex('punctuation'),
  'punctuation.special': typeIndex('punctuation'),
});

/** Where the web UI serves the grammar module and its highlights query. */
export const GRAMMAR_MODULE_URL = '/tree-sitter/tree-sitter-raviviz.wasm';
export const HIGHLIGHTS_QUERY_URL = '/tree-sitter/highlights.scm';
/** Where the web UI serves the parsing runtime's own module. */
export const RUNTIME_MODULE_URL: string = runtimeWasmUrl;

export interface Position {
  row: number;
  column: number;
}

/** One capture of the query: its name and the span of the captured node (UTF-16 columns). */
export interface CaptureSpan {
  name: string;
  start: Position;
  end: Position;
}

interface Run {
  line: number;
  char: number;
  length: number;
  type: number;
}

/**
 * Turns captures into the editor's encoded tokens: captures split into runs per
 * line, the innermost (shortest) run wins each column, neighbouring columns of
 * one type make one token, and tokens are delta-encoded five numbers each.
 */
export function tokensFromCaptures(text: string, captures: readonly CaptureSpan[]): Uint32Array {
  const lineLengths = text.split('\n').map((line) => line.length);
  const runsByLine = new Map<number, Run[]>();
  const addRun = (line: number, from: number, to: number, type: number) => {
    if (to <= from) return;
    let runs = runsByLine.get(line);
    if (!runs) runsByLine.set(line, (runs = []));
    runs.push({ line, char: from, length: to - from, type });
  };

  for (const capture of captures) {
    const type = CAPTURE_TO_INDEX[capture.name];
    if (type === undefined) continue;
    const { start, end } = capture;
    if (start.row === end.row) {
      addRun(start.row, start.column, end.column, type);
      continue;
    }
    for (let row = start.row; row <= end.row; row++) {
      const from = row === start.row ? start.column : 0;
      const to = row === end.row ? end.column : (lineLengths[row] ?? 0);
      addRun(row, from, to, type);
    }
  }

  const tokens: Run[] = [];
  for (const [line, runs] of runsByLine) {
    // Longest first (a stable sort keeps capture order among equals), so that
    // shorter runs paint over longer ones and later captures over earlier ones.
    runs.sort((a, b) => b.length - a.length);
    let width = 0;
    for (const run of runs) width = Math.max(width, run.char + run.length);
    const cells = new Int32Array(width).fill(-1);
    for (const run of runs) cells.fill(run.type, run.char, run.char + run.length);
    for (let column = 0; column < width; ) {
      const type = cells[column];
      let next = column + 1;
      while (next < width && cells[next] === type) next++;
      if (type >= 0) tokens.push({ line, char: column, length: next - column, type });
      column = next;
    }
  }
  tokens.sort((a, b) => a.line - b.line || a.char - b.char);

  const data = new Uint32Array(tokens.length * 5);
  let previousLine = 0;
  let previousChar = 0;
  tokens.forEach((token, i) => {
    const sameLine = i > 0 && token.line === previousLine;
    data.set(
      [token.line - previousLine, sameLine ? token.char - previousChar : token.char, token.length, token.type, 0],
      i * 5,
    );
    previousLine = token.line;
    previousChar = token.char;
  });
  return data;
}

export interface ParseState {
  parser: Parser;
  query: Query;
}

/** The page's pending or finished load of the parse state; forgotten when it fails. */
let readyPromise: Promise<ParseState> | null = null;

async function fetchAsset(url: string): Promise<Response> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`Failed to load ${url}: HTTP ${response.status}`);
  return response;
}

async function loadParseState(): Promise<ParseState> {
  const runtime = new Uint8Array(await (await fetchAsset(RUNTIME_MODULE_URL)).arrayBuffer());
  await Parser.init({ wasmBinary: runtime, locateFile: () => RUNTIME_MODULE_URL });
  const grammar = new Uint8Array(await (await fetchAsset(GRAMMAR_MODULE_URL)).arrayBuffer());
  const language = await Language.load(grammar);
  const parser = new Parser();
  parser.setLanguage(language);
  const query = new Query(language, await (await fetchAsset(HIGHLIGHTS_QUERY_URL)).text());
  return { parser, query };
}

/**
 * The shared parser and compiled highlights query. The first call starts the
 * load and later calls share it; a failed load is forgotten, so the next call
 * starts again from the beginning.
 */
export function ensureReady(): Promise<ParseState> {
  if (!readyPromise) {
    const load = loadParseState();
    readyPromise = load;
    load.catch(() => {
      if (readyPromise === load) readyPromise = null;
    });
  }
  return readyPromise;
}

/** Parses `text` afresh and yields its encoded semantic tokens. */
export async function computeSemanticTokens(text: string): Promise<Uint32Array> {
  const { parser, query } = await ensureReady();
  const tree = parser.parse(text);
  if (!tree) return new Uint32Array(0);
  let captures: CaptureSpan[];
  try {
    captures = query.captures(tree.rootNode).map((capture) => ({
      name: capture.name,
      start: capture.node.startPosition,
      end: capture.node.endPosition,
    }));
  } finally {
    tree.delete();
  }
  return tokensFromCaptures(text, captures);
}

/** The part of an editor model the provider reads. */
export interface TextModel {
  getValue(): string;
}

/** The document semantic-tokens provider of the language "raviviz": whole documents only. */
export const semanticTokensProvider = {
  getLegend: () => SEMANTIC_LEGEND,
  provideDocumentSemanticTokens: async (model: TextModel) => ({
    data: await computeSemanticTokens(model.getValue()),
    resultId: undefined,
  }),
  releaseDocumentSemanticTokens: () => {},
};
