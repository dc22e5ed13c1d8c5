// Semantic tokens of the language "raviviz": the document is parsed with the
// Raviviz grammar, the highlights query's captures become one token per run of
// text, and the tokens are handed to the editor in its delta encoding.
// `computeSemanticTokens` answers a whole text afresh; `SemanticTokensDocument`
// keeps an open document's tree between edits and answers the rows on screen
// first (see its comment for how the editor calls it, and
// semanticTokenProviders.ts for the editor's providers). Both give the same
// tokens for the same text.
import { type Edit, Language, Parser, type Point, Query, type Tree } from 'web-tree-sitter';
import runtimeWasmUrl from 'web-tree-sitter/web-tree-sitter.wasm?url';
import { CaptureReader, runtimeModule } from './semanticTokenCaptures';
import { LineIndex, TokenPainter } from './semanticTokenPainter';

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

/**
 * Turns captures into the editor's encoded tokens: captures split into runs per
 * line, the innermost (shortest) run wins each column, neighbouring columns of
 * one type make one token, and tokens are delta-encoded five numbers each.
 */
export function tokensFromCaptures(text: string, captures: readonly CaptureSpan[]): Uint32Array {
  const painter = new TokenPainter();
  painter.begin(new LineIndex(text));
  for (const capture of captures) {
    const type = CAPTURE_TO_INDEX[capture.name] ?? -1;
    painter.add(type, capture.start.row, capture.start.column, capture.end.row, capture.end.column);
  }
  return painter.finish();
}

export interface ParseState {
  parser: Parser;
  query: Query;
  /** Reads the query's captures as numbers (see semanticTokenCaptures.ts). */
  reader: CaptureReader;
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
  // The runtime turns this object into its WebAssembly module, which the capture reader uses.
  const moduleOptions = { wasmBinary: runtime, locateFile: () => RUNTIME_MODULE_URL };
  await Parser.init(moduleOptions);
  const grammar = new Uint8Array(await (await fetchAsset(GRAMMAR_MODULE_URL)).arrayBuffer());
  const language = await Language.load(grammar);
  const parser = new Parser();
  parser.setLanguage(language);
  const query = new Query(language, await (await fetchAsset(HIGHLIGHTS_QUERY_URL)).text());
  const reader = new CaptureReader(query, runtimeModule(moduleOptions), (name) => CAPTURE_TO_INDEX[name] ?? -1);
  return { parser, query, reader };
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

/** One painter for the page: its buffers are reused by every request. */
const painter = new TokenPainter();

/** The encoded tokens of the lines `firstLine` to `lastLine` of a parsed text. */
function paint(state: ParseState, tree: Tree, lines: LineIndex, firstLine = 0, lastLine = lines.count - 1): Uint32Array {
  painter.begin(lines, firstLine, lastLine);
  const whole = firstLine <= 0 && lastLine >= lines.count - 1;
  if (whole) state.reader.read(tree, painter);
  else {
    // Captures of the statements that touch the lines: a pattern may need a
    // node of its statement that lies on an earlier or later line.
    const [from, to] = statementRows(tree, lines, firstLine, lastLine);
    state.reader.read(tree, painter, from, to);
  }
  return painter.finish();
}

/** Rows from the start of the statement at `firstLine` to the end of the one at `lastLine`. */
function statementRows(tree: Tree, lines: LineIndex, firstLine: number, lastLine: number): [number, number] {
  const first = statementAt(tree, { row: firstLine, column: 0 });
  const last = statementAt(tree, { row: lastLine, column: lines.lineLength(lastLine) });
  return [Math.min(firstLine, first?.[0] ?? firstLine), Math.max(lastLine, last?.[1] ?? lastLine)];
}

/**
 * First and last row of the statement (a child of a diagram, which is a child
 * of the root) that holds or follows a point. A tree cursor finds it in steps
 * that grow with the depth of the tree only: a node's `parent` would search
 * the diagram's thousands of statements.
 */
function statementAt(tree: Tree, point: Point): [number, number] | null {
  const cursor = tree.walk();
  try {
    if (!cursor.gotoFirstChildForPosition(point) || !cursor.gotoFirstChildForPosition(point)) return null;
    return [cursor.startPosition.row, cursor.endPosition.row];
  } finally {
    cursor.delete();
  }
}

/** Parses `text` afresh and yields its encoded semantic tokens. */
export async function computeSemanticTokens(text: string): Promise<Uint32Array> {
  const state = await ensureReady();
  const tree = state.parser.parse(text);
  if (!tree) return new Uint32Array(0);
  try {
    return paint(state, tree, new LineIndex(text));
  } finally {
    tree.delete();
  }
}

/** A change of an editor model's text, as the editor reports it (lines and columns from 1). */
export interface ModelContentChange {
  range: { startLineNumber: number; startColumn: number; endLineNumber: number; endColumn: number };
  rangeOffset: number;
  rangeLength: number;
  text: string;
}

/** The tree edit of one change: where it starts, where the replaced text ended and where the new text ends. */
export function editOfChange(change: ModelContentChange): Edit {
  const { range, rangeOffset, rangeLength, text } = change;
  const startPosition = { row: range.startLineNumber - 1, column: range.startColumn - 1 };
  const lastFeed = text.lastIndexOf('\n');
  let insertedRows = 0;
  for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) insertedRows++;
  return {
    startIndex: rangeOffset,
    oldEndIndex: rangeOffset + rangeLength,
    newEndIndex: rangeOffset + text.length,
    startPosition,
    oldEndPosition: { row: range.endLineNumber - 1, column: range.endColumn - 1 },
    newEndPosition: lastFeed < 0
      ? { row: startPosition.row, column: startPosition.column + text.length }
      : { row: startPosition.row + insertedRows, column: text.length - lastFeed - 1 },
  } as Edit;
}

/**
 * The semantic tokens of one open document while it is edited: its text and
 * syntax tree are kept between requests, so an edit costs an incremental parse
 * of the changed part, and the rows on screen can be answered before the rest.
 *
 * How the editor uses it, per model of the language "raviviz":
 * - `openSemanticTokensDocument(model.getValue())` once, when the model is
 *   attached; `dispose()` when it goes away.
 * - On every content change: `update(model.getValue(), event.changes)`. The
 *   changes edit the kept tree (`tree.edit`); the next answer re-parses it
 *   incrementally. Without changes (a whole new text) the tree is parsed afresh.
 * - A range provider (`provideDocumentRangeSemanticTokens`) answers the visible
 *   rows first: `rangeTokens(range.startLineNumber - 1, range.endLineNumber - 1)`.
 *   Its tokens are exactly those that the whole-document answer has on these
 *   rows, encoded from line 0 as the editor expects of a range answer.
 * - The document provider (`provideDocumentSemanticTokens`) follows when the
 *   editor is idle: `documentTokens()`, the tokens of the whole kept tree,
 *   cached until the next update.
 * Where the text has no syntax errors, the kept tree is the tree a fresh parse
 * gives, so the answers are those of `computeSemanticTokens`. Around syntax
 * errors the runtime's error recovery may place error nodes differently when it
 * re-parses incrementally; `update(text)` without changes parses afresh.
 * All on the page's thread; no call waits for anything once the document is open.
 */
export class SemanticTokensDocument {
  readonly #state: ParseState;
  #text: string;
  #lines: LineIndex;
  #tree: Tree | null = null;
  #parsed = false;
  #whole: Uint32Array | null = null;

  constructor(state: ParseState, text: string) {
    this.#state = state;
    this.#text = text;
    this.#lines = new LineIndex(text);
  }

  /** The document's text is now `text`; `changes` are the edits that made it from the last text. */
  update(text: string, changes?: readonly ModelContentChange[]): void {
    if (this.#tree && changes && changes.length > 0) {
      // The editor lists a batch's changes from the end of the text to its
      // start, so that each one's positions hold when it is applied.
      const ordered = [...changes].sort((a, b) => b.rangeOffset - a.rangeOffset);
      for (const change of ordered) this.#tree.edit(editOfChange(change));
    } else {
      this.#tree?.delete();
      this.#tree = null;
    }
    this.#text = text;
    this.#lines = new LineIndex(text);
    this.#parsed = false;
    this.#whole = null;
  }

  /** Encoded tokens of the lines `firstLine` to `lastLine` (from 0), deltas from line 0. */
  rangeTokens(firstLine: number, lastLine: number): Uint32Array {
    if (this.#whole) return sliceTokens(this.#whole, firstLine, lastLine);
    const tree = this.#currentTree();
    if (!tree || lastLine < firstLine) return new Uint32Array(0);
    return paint(this.#state, tree, this.#lines, firstLine, lastLine);
  }

  /** Encoded tokens of the whole document. */
  documentTokens(): Uint32Array {
    if (!this.#whole) {
      const tree = this.#currentTree();
      this.#whole = tree ? paint(this.#state, tree, this.#lines) : new Uint32Array(0);
    }
    return this.#whole;
  }

  dispose(): void {
    this.#tree?.delete();
    this.#tree = null;
    this.#whole = null;
  }

  #currentTree(): Tree | null {
    if (!this.#parsed) {
      const old = this.#tree;
      this.#tree = this.#state.parser.parse(this.#text, old) ?? null;
      old?.delete();
      this.#parsed = true;
    }
    return this.#tree;
  }
}

/** Opens a document for `SemanticTokensDocument`'s incremental answers, once the parser is ready. */
export async function openSemanticTokensDocument(text: string): Promise<SemanticTokensDocument> {
  return new SemanticTokensDocument(await ensureReady(), text);
}

/** The tokens of `data` on lines `firstLine` to `lastLine`, encoded again from line 0. */
export function sliceTokens(data: Uint32Array, firstLine: number, lastLine: number): Uint32Array {
  let line = 0;
  let from = -1;
  let to = data.length;
  for (let i = 0; i < data.length; i += 5) {
    line += data[i];
    if (from < 0 && line >= firstLine) from = i;
    if (line > lastLine) {
      to = i;
      break;
    }
  }
  if (from < 0 || from >= to) return new Uint32Array(0);
  const slice = data.slice(from, to);
  let first = 0;
  for (let i = 0; i <= from; i += 5) first += data[i];
  slice[0] = first;
  return slice;
}
