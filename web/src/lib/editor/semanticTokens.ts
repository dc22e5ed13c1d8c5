// Semantic tokens of the language "raviviz": the document is parsed with the
// Raviviz grammar, the highlights query's captures become one token per run of
// text, and the tokens are handed to the editor in its delta encoding.
// `computeSemanticTokens` answers a whole text afresh; `SemanticTokensDocument`
// keeps an open document's tree between edits and answers the rows on screen
// first (see its comment for how the editor calls it, and
// semanticTokenProviders.ts for the editor's providers). Both give the same
// tokens for the same text.
import { type Edit, Language, type Node, Parser, type Point, Query, type Tree } from 'web-tree-sitter';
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
  if (firstLine < 0 || lastLine >= lines.count) return [firstLine, lastLine];
  const first = statementAt(tree, lines.starts[firstLine]);
  const last = statementAt(tree, lines.starts[lastLine] + lines.lineLength(lastLine));
  return [Math.min(firstLine, first?.startPosition.row ?? firstLine), Math.max(lastLine, last?.endPosition.row ?? lastLine)];
}

/**
 * The statement (a child of a diagram, which is a child of the root) that
 * holds or follows an index. `firstChildForIndex` goes down through the
 * diagram's hidden lists in steps that grow with their depth only, where a
 * walk over the diagram's children would pass its thousands of statements.
 */
function statementAt(tree: Tree, index: number): Node | null {
  return tree.rootNode.firstChildForIndex(index)?.firstChildForIndex(index) ?? null;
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
 * Diagrams whose statements the external scanner reads against the indentation
 * of earlier lines: a statement cut out of them may not parse as in place.
 */
const INDENTED_DIAGRAMS = new Set(['mindmap', 'kanban']);

/** The diagram below a tree's root: its last named child that is not front matter, a comment or a directive. */
function diagramOf(root: Node): Node | null {
  for (let i = root.namedChildCount - 1; i >= 0; i--) {
    const child = root.namedChild(i);
    if (child && child.type !== 'frontmatter' && child.type !== 'comment' && child.type !== 'directive') return child;
  }
  return null;
}

/** A place in a text: its index and its row and column. */
interface Place {
  index: number;
  point: Point;
}

/** Where `place` is after `edit`: before the edit it stays, after it it moves with the text, within it it goes to the edit's end. */
function movePlace(place: Place, edit: Edit): Place {
  if (place.index < edit.startIndex) return place;
  if (place.index < edit.oldEndIndex) return { index: edit.newEndIndex, point: edit.newEndPosition };
  const { row, column } = place.point;
  return {
    index: place.index + edit.newEndIndex - edit.oldEndIndex,
    point: row === edit.oldEndPosition.row
      ? { row: edit.newEndPosition.row, column: edit.newEndPosition.column + column - edit.oldEndPosition.column }
      : { row: row + edit.newEndPosition.row - edit.oldEndPosition.row, column },
  };
}

/** A parse of a window of a document's text (see `SemanticTokensDocument.#openWindow`). */
interface TextWindow {
  /** The window's syntax tree; whoever opened the window deletes it. */
  tree: Tree;
  lines: LineIndex;
  /** A row of the window plus this is the row of the document. */
  rowShift: number;
  /** The document's rows from `fromRow` to before `toRow` (Infinity: to the end) are the whole parse's; null where unknown. */
  fromRow: number | null;
  toRow: number | null;
}

/** A window's text may hold at most this many characters; larger windows parse the whole document. */
const MAX_WINDOW_CHARS = 200_000;

/** How many lines a window looks through for the statement before or after another one. */
const MAX_GAP_ROWS = 64;

/** A window reaches at most this many rows from the changed text. */
const MAX_WINDOW_ROWS = 2000;

/**
 * Closes, after a window's last statement, each token of the grammar that may
 * run over line ends (quoted and back-quoted text, text in braces, block
 * comments). A token that the changed text opens and the whole text closes
 * after the window would otherwise end at the window's end instead: with the
 * closer it runs over the window's last statement, and the window is refused.
 */
const WINDOW_CLOSER = '\n"`"}*/*)';

/** Whether `accept` holds for the span of every syntax error (error or missing node) below `node`. */
function everyError(node: Node, accept: (start: number, end: number) => boolean): boolean {
  if (!node.hasError) return true;
  if (node.isError || node.isMissing) return accept(node.startIndex, node.endIndex);
  return node.children.every((child) => !child || everyError(child, accept));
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
 *   cached until the next update. After a whole re-parse only the rows where
 *   the text or its syntax changed are painted again.
 *
 * Answers after an edit do not wait for the whole document's re-parse, which
 * grows with the number of statements (the runtime re-reads a long statement
 * list one statement at a time after an edit, wherever the edit is): the
 * statements from two before the edited (and, for a range, shown) rows to one
 * after them are parsed on their own behind the diagram's header line (see
 * `#openWindow` for why that gives the whole parse's tokens, and when it is
 * not tried). This holds while a syntax error stays in the edited statements,
 * as it does at most keys typed. A range answer is painted from that window; a
 * whole answer takes the window's rows and, around them, the rows of the
 * answer from the last parse, moved by the rows the edits added or removed.
 * Where the text has no syntax errors, the kept tree is the tree a fresh parse
 * gives, so the answers are those of `computeSemanticTokens`. Around syntax
 * errors the runtime's error recovery may place error nodes differently when it
 * re-parses incrementally; `update(text)` without changes parses afresh.
 * All on the page's thread; no call waits for anything once the document is open.
 */
export class SemanticTokensDocument {
  readonly #state: ParseState;
  #text: string;
  #lines: LineIndex | null = null;
  #tree: Tree | null = null;
  #parsed = false;
  #whole: Uint32Array | null = null;
  /** The whole answer of the text that the kept tree was last parsed from, while the tree is kept. */
  #parsedWhole: Uint32Array | null = null;
  /** Rows added by the edits since the kept tree was parsed (negative where rows went). */
  #rowDelta = 0;
  /** The text changed since the kept tree was parsed lies between these two places of the current text; null when none did. */
  #dirty: { start: Place; end: Place } | null = null;
  /**
   * After an incremental re-parse: the whole answer before it, and the rows of
   * the current text where the text or its syntax changed (those after them
   * were `rowDelta` rows earlier before).
   */
  #repaint: { before: Uint32Array; fromRow: number; toRow: number; rowDelta: number } | null = null;

  constructor(state: ParseState, text: string) {
    this.#state = state;
    this.#text = text;
  }

  /** The document's text is now `text`; `changes` are the edits that made it from the last text. */
  update(text: string, changes?: readonly ModelContentChange[]): void {
    if (this.#tree && changes && changes.length > 0) {
      // The editor lists a batch's changes from the end of the text to its
      // start, so that each one's positions hold when it is applied.
      const ordered = [...changes].sort((a, b) => b.rangeOffset - a.rangeOffset);
      for (const change of ordered) {
        const edit = editOfChange(change);
        this.#tree.edit(edit);
        this.#markChanged(edit);
      }
    } else {
      this.#tree?.delete();
      this.#tree = null;
      this.#parsedWhole = null;
    }
    this.#text = text;
    this.#lines = null;
    this.#parsed = false;
    this.#whole = null;
  }

  /** Encoded tokens of the lines `firstLine` to `lastLine` (from 0), deltas from line 0. */
  rangeTokens(firstLine: number, lastLine: number): Uint32Array {
    if (this.#whole) return sliceTokens(this.#whole, firstLine, lastLine);
    if (lastLine < firstLine) return new Uint32Array(0);
    if (!this.#parsed) {
      const window = this.#openWindow(firstLine, lastLine);
      if (window) {
        try {
          const data = paint(this.#state, window.tree, window.lines, firstLine - window.rowShift, lastLine - window.rowShift);
          if (data.length > 0) data[0] += window.rowShift;
          return data;
        } finally {
          window.tree.delete();
        }
      }
    }
    const tree = this.#currentTree();
    if (!tree) return new Uint32Array(0);
    return paint(this.#state, tree, this.#lineIndex(), firstLine, lastLine);
  }

  /** Encoded tokens of the whole document. */
  documentTokens(): Uint32Array {
    if (!this.#whole && !this.#parsed) this.#whole = this.#splicedWhole();
    if (!this.#whole) {
      const tree = this.#currentTree();
      this.#whole = tree ? this.#repaintedWhole(tree) : new Uint32Array(0);
      this.#parsedWhole = tree ? this.#whole : null;
    }
    return this.#whole;
  }

  dispose(): void {
    this.#tree?.delete();
    this.#tree = null;
    this.#whole = null;
    this.#parsedWhole = null;
    this.#repaint = null;
  }

  #lineIndex(): LineIndex {
    this.#lines ??= new LineIndex(this.#text);
    return this.#lines;
  }

  #currentTree(): Tree | null {
    if (!this.#parsed) {
      const old = this.#tree;
      this.#tree = this.#state.parser.parse(this.#text, old) ?? null;
      this.#repaint = null;
      if (old && this.#tree && this.#parsedWhole && this.#dirty) {
        let fromRow = this.#dirty.start.point.row;
        let toRow = this.#dirty.end.point.row;
        for (const range of old.getChangedRanges(this.#tree)) {
          fromRow = Math.min(fromRow, range.startPosition.row);
          toRow = Math.max(toRow, range.endPosition.row);
        }
        this.#repaint = { before: this.#parsedWhole, fromRow, toRow, rowDelta: this.#rowDelta };
      }
      old?.delete();
      this.#parsed = true;
      this.#dirty = null;
      this.#rowDelta = 0;
      this.#parsedWhole = null;
    }
    return this.#tree;
  }

  /** Widens the changed span by one more edit, moving the span's places as the edit moves the text. */
  #markChanged(edit: Edit): void {
    this.#rowDelta += edit.newEndPosition.row - edit.oldEndPosition.row;
    const start: Place = { index: edit.startIndex, point: edit.startPosition };
    const end: Place = { index: edit.newEndIndex, point: edit.newEndPosition };
    if (!this.#dirty) {
      this.#dirty = { start, end };
      return;
    }
    const moved = movePlace(this.#dirty.start, edit);
    const movedEnd = movePlace(this.#dirty.end, edit);
    this.#dirty = {
      start: moved.index < start.index ? moved : start,
      end: movedEnd.index > end.index ? movedEnd : end,
    };
  }

  /**
   * A parse of a window of the text that holds the rows `firstLine` to
   * `lastLine` and the changed text, with the same statements there as the
   * whole parse; null where the two could differ (the whole parse answers then).
   *
   * In the kept tree (edited, not yet re-parsed) the statements S0 and S1 come
   * before the first changed or requested row, with S0 untouched by the edits
   * (its lookahead included), and T is the first untouched statement after the
   * last changed or requested row; the three have no syntax errors (the kept
   * tree may have them elsewhere). The window is the text up to the end of the
   * diagram's header line followed by the lines from S0 to the end of T, and
   * then `WINDOW_CLOSER`. Before S1 the whole text is unchanged, so the whole
   * parse reaches S1 in the state in which the diagram goes on with a statement;
   * where the window's parse also starts a statement at S1, both parse the same
   * text from the same state up to T, so they build the same statements there.
   * Where the window also starts a statement at T, the whole parse reaches T in
   * the state it had before the edits, and from there on its text is unchanged.
   * The window's parse may have syntax errors only between S1 and T (where the
   * edits are) and in the closer: the two parses recover from an error in the
   * same text from the same state alike, and no token of the changed text runs
   * past T. Diagrams whose scanner keeps the indentation of earlier lines are
   * not windowed.
   */
  #openWindow(firstLine: number, lastLine: number): TextWindow | null {
    const tree = this.#tree;
    const dirty = this.#dirty;
    if (!tree || !dirty) return null;
    const text = this.#text;
    const diagram = diagramOf(tree.rootNode);
    if (!diagram || diagram.isError || INDENTED_DIAGRAMS.has(diagram.type)) return null;
    const headerRow = diagram.startPosition.row;
    const headerEnd = text.indexOf('\n', diagram.startIndex) + 1;
    if (headerEnd <= 0 || firstLine <= headerRow || dirty.start.index < headerEnd) return null;

    // Row starts, counted from the changed span's ends, whose places are known in the current text.
    const rowStart = (row: number): number => {
      const anchor = row >= dirty.end.point.row ? dirty.end : dirty.start;
      if (Math.abs(row - anchor.point.row) > MAX_WINDOW_ROWS) return -1;
      let index = anchor.index - anchor.point.column;
      for (let r = anchor.point.row; r < row; r++) {
        index = text.indexOf('\n', index) + 1;
        if (index === 0) return text.length;
      }
      for (let r = anchor.point.row; r > row; r--) index = text.lastIndexOf('\n', index - 2) + 1;
      return index;
    };
    /** The first statement that holds or follows `index`, comments and directives passed over; null at the end. */
    const statementFrom = (index: number): Node | null => {
      for (let node = diagram.firstChildForIndex(index), step = 0; node; node = diagram.firstChildForIndex(node.endIndex), step++) {
        if (step > MAX_GAP_ROWS) return null;
        if (!node.isExtra) return node;
      }
      return null;
    };
    /** The statement before `node`; null when `node` is the first after the header line; undefined when too far up. */
    const statementBefore = (node: Node): Node | null | undefined => {
      let line = node.startIndex - node.startPosition.column;
      for (let step = 0; line > headerEnd; step++) {
        if (step > MAX_GAP_ROWS) return undefined;
        line = text.lastIndexOf('\n', line - 2) + 1;
        const found = statementFrom(line);
        if (found && found.startIndex < node.startIndex) return found.startIndex >= headerEnd ? found : null;
      }
      return null;
    };

    const firstStart = rowStart(firstLine);
    const afterLast = rowStart(lastLine + 1);
    if (firstStart < 0 || afterLast < 0) return null;
    const first = statementFrom(Math.min(firstStart, dirty.start.index));
    if (!first || first.startIndex < headerEnd) return null;
    const s1 = statementBefore(first);
    if (s1 === undefined || s1?.hasError) return null;
    const s0 = s1 ? statementBefore(s1) : null;
    if (s0 === undefined || s0?.hasChanges || s0?.hasError) return null;
    // T: the first statement that starts after the requested rows and the changed text.
    const after = Math.max(afterLast, dirty.end.index + 1);
    let t = after >= text.length ? null : statementFrom(after);
    for (let step = 0; t && t.startIndex < after; step++) {
      if (step > MAX_GAP_ROWS) return null;
      t = statementFrom(t.endIndex);
    }
    if (t?.hasChanges || t?.hasError) return null;
    const end = t ? t.endIndex : text.length;

    // The window starts at the line of S0, or right after the header line when S1 is the first statement.
    const lineStart = (node: Node) => node.startIndex - node.startPosition.column;
    const ownsRow = (node: Node) => text.slice(lineStart(node), node.startIndex).trim() === '';
    let from = headerEnd;
    if (s0) {
      from = lineStart(s0);
      if (from < headerEnd || !ownsRow(s0)) return null;
    }
    if (end - from > MAX_WINDOW_CHARS) return null;
    const cut = from - headerEnd;
    const rowShift = s0 ? s0.startPosition.row - (headerRow + 1) : 0;
    const windowText = (cut > 0 ? text.slice(0, headerEnd) + text.slice(from, end) : text.slice(0, end)) + (t ? WINDOW_CLOSER : '');

    const windowTree = this.#state.parser.parse(windowText);
    if (!windowTree) return null;
    const windowDiagram = windowTree.rootNode.firstChildForIndex(headerEnd - 1);
    const startsStatement = (node: Node) => {
      const found = windowDiagram?.firstChildForIndex(node.startIndex - cut);
      return found?.startIndex === node.startIndex - cut && !found.hasError;
    };
    // Syntax errors of the window may lie after S1 and before T (where the
    // text changed), or in the closer after T; the rows between are the
    // window's answer.
    const changedFrom = s1 ? s1.endIndex - cut : headerEnd;
    const changedTo = t ? t.startIndex - cut : windowText.length;
    const closerFrom = t ? t.endIndex - cut : windowText.length;
    if (
      !everyError(windowTree.rootNode, (start, stop) => (start >= changedFrom && stop <= changedTo) || start >= closerFrom) ||
      windowDiagram?.type !== diagram.type ||
      (s0 && s1 && !startsStatement(s1)) ||
      (t && !startsStatement(t))
    ) {
      windowTree.delete();
      return null;
    }
    // Rows of the window that are the whole parse's: from S1's row (all rows when
    // the window is the text's beginning) to the row before T; a row that S1 or
    // T shares with text before them is left out.
    const fromRow = !s0 ? 0 : s1 && ownsRow(s1) ? s1.startPosition.row : null;
    const toRow = !t ? Infinity : ownsRow(t) ? t.startPosition.row : null;
    return { tree: windowTree, lines: new LineIndex(windowText), rowShift, fromRow, toRow };
  }

  /**
   * The whole answer of the kept tree: after an incremental re-parse, the rows
   * where the text or its syntax changed painted from the tree, between the
   * rows of the answer before it; else the whole tree painted.
   */
  #repaintedWhole(tree: Tree): Uint32Array {
    const repaint = this.#repaint;
    this.#repaint = null;
    if (!repaint) return paint(this.#state, tree, this.#lineIndex());
    const { before, fromRow, toRow, rowDelta } = repaint;
    const out = new TokenWriter();
    out.copyRows(before, 0, fromRow, 0);
    out.copyRows(paint(this.#state, tree, this.#lineIndex(), fromRow, toRow), fromRow, toRow + 1, 0);
    out.copyRows(before, toRow + 1 - rowDelta, Infinity, rowDelta);
    return out.finish();
  }

  /**
   * The whole answer without the whole re-parse: the rows that a window of the
   * changed text holds, between the rows of the answer of the last parse (those
   * after the window moved by the rows the edits added). Null where no window
   * serves.
   */
  #splicedWhole(): Uint32Array | null {
    const parsed = this.#parsedWhole;
    const dirty = this.#dirty;
    if (!parsed || !dirty) return null;
    const window = this.#openWindow(dirty.start.point.row, dirty.end.point.row);
    if (!window) return null;
    try {
      const { fromRow, toRow, rowShift } = window;
      if (fromRow === null || toRow === null) return null;
      const lastRow = toRow === Infinity ? window.lines.count - 1 + rowShift : toRow - 1;
      const middle = paint(this.#state, window.tree, window.lines, fromRow - rowShift, lastRow - rowShift);
      const out = new TokenWriter();
      out.copyRows(parsed, 0, fromRow, 0);
      out.copyRows(middle, fromRow - rowShift, lastRow - rowShift + 1, rowShift);
      if (toRow !== Infinity) out.copyRows(parsed, toRow - this.#rowDelta, Infinity, this.#rowDelta);
      return out.finish();
    } finally {
      window.tree.delete();
    }
  }
}

/** Opens a document for `SemanticTokensDocument`'s incremental answers, once the parser is ready. */
export async function openSemanticTokensDocument(text: string): Promise<SemanticTokensDocument> {
  return new SemanticTokensDocument(await ensureReady(), text);
}

/** Encoded tokens put together from rows of other encoded answers, in row order. */
class TokenWriter {
  #data = new Uint32Array(1024);
  #length = 0;
  #row = 0;

  /**
   * Appends the tokens of `data` on rows `fromRow` to before `toRow`, moved
   * down by `shift` rows; they must come after the rows written so far.
   */
  copyRows(data: Uint32Array, fromRow: number, toRow: number, shift: number): void {
    // The tokens of the rows are one run of `data`; only the first one's row
    // is encoded against a token left out (its column already counts from 0).
    let row = 0;
    let from = -1;
    let firstRow = 0;
    let to = data.length;
    for (let i = 0; i < data.length; i += 5) {
      if (row + data[i] >= toRow) {
        to = i;
        break;
      }
      row += data[i];
      if (from < 0 && row >= fromRow) {
        from = i;
        firstRow = row;
      }
    }
    if (from < 0 || from >= to) return;
    if (this.#data.length < this.#length + to - from) {
      const bigger = new Uint32Array(Math.max(this.#length + to - from, this.#data.length * 2));
      bigger.set(this.#data.subarray(0, this.#length));
      this.#data = bigger;
    }
    this.#data.set(data.subarray(from, to), this.#length);
    this.#data[this.#length] = firstRow + shift - this.#row;
    this.#length += to - from;
    this.#row = row + shift;
  }

  finish(): Uint32Array {
    return this.#data.slice(0, this.#length);
  }
}

/** The tokens of `data` on lines `firstLine` to `lastLine`, encoded again from line 0. */
export function sliceTokens(data: Uint32Array, firstLine: number, lastLine: number): Uint32Array {
  const writer = new TokenWriter();
  writer.copyRows(data, firstLine, lastLine + 1, 0);
  return writer.finish();
}
