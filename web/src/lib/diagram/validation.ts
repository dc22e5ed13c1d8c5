// Validation of a diagram state: parse the source, check the configuration
// JSON, and turn a parser failure into an editor marker on the right line.
import { parseRaviviz } from './raviviz';
import { encodeState } from './serde';
import { errorSeverity, type DiagramState, type ValidatedState } from './types';

const parseExcerpt = /Error: Parse error on line \d+:\n(.+)\n/;
const lexicalExcerpt = /Error: Lexical error on line \d+. Unrecognized text\.\n(.+)\n-/;

/** The source excerpt that a parser error text shows, less its first three characters. */
export function errorExcerpt(errorText: string): string {
  const match = parseExcerpt.exec(errorText) ?? lexicalExcerpt.exec(errorText);
  return match ? match[1].slice(3) : '';
}

/** Puts line `line` into the first parse or lexical error line number of the text. */
export function rewriteErrorLine(errorText: string, line: number): string {
  return errorText
    .replace(/Parse error on line \d+:/, () => `Parse error on line ${line}:`)
    .replace(/Lexical error on line \d+/, () => `Lexical error on line ${line}`);
}

/** Suffix automaton of a text: every piece of the text is a path from state 0. */
class PieceIndex {
  private next: Map<number, number>[] = [new Map()];
  private link: number[] = [-1];
  private length: number[] = [0];

  constructor(text: string) {
    let last = 0;
    for (let i = 0; i < text.length; i++) {
      const ch = text.charCodeAt(i);
      const cur = this.addState(this.length[last] + 1, new Map());
      let p = last;
      while (p !== -1 && !this.next[p].has(ch)) {
        this.next[p].set(ch, cur);
        p = this.link[p];
      }
      if (p === -1) {
        this.link[cur] = 0;
      } else {
        const q = this.next[p].get(ch)!;
        if (this.length[p] + 1 === this.length[q]) {
          this.link[cur] = q;
        } else {
          const clone = this.addState(this.length[p] + 1, new Map(this.next[q]));
          this.link[clone] = this.link[q];
          while (p !== -1 && this.next[p].get(ch) === q) {
            this.next[p].set(ch, clone);
            p = this.link[p];
          }
          this.link[q] = clone;
          this.link[cur] = clone;
        }
      }
      last = cur;
    }
  }

  private addState(length: number, next: Map<number, number>): number {
    this.next.push(next);
    this.link.push(0);
    this.length.push(length);
    return this.next.length - 1;
  }

  /** Length of the longest piece of `line` that is also a piece of the indexed text. */
  longestSharedPiece(line: string): number {
    let state = 0;
    let run = 0;
    let best = 0;
    for (let i = 0; i < line.length; i++) {
      const ch = line.charCodeAt(i);
      while (state !== 0 && !this.next[state].has(ch)) {
        state = this.link[state];
        run = this.length[state];
      }
      const to = this.next[state].get(ch);
      if (to === undefined) {
        run = 0;
      } else {
        state = to;
        run++;
      }
      if (run > best) best = run;
    }
    return best;
  }
}

/**
 * The 1-based number of the first source line that shares the longest piece
 * with `needle`, or -1 when no line shares a character with it. Linear in the
 * lengths of needle and source.
 */
export function findErrorLine(needle: string, source: string): number {
  if (needle === '') return -1;
  const index = new PieceIndex(needle);
  let bestLine = -1;
  let bestLength = 0;
  source.split('\n').forEach((line, i) => {
    const length = index.longestSharedPiece(line);
    if (length > bestLength) {
      bestLength = length;
      bestLine = i + 1;
    }
  });
  return bestLine;
}

interface ParserLocation {
  first_line: number;
  last_line: number;
  first_column: number;
  last_column: number;
}

function hashOf(error: unknown): { loc?: Partial<ParserLocation> } | undefined {
  if (typeof error !== 'object' || error === null || !('hash' in error)) return undefined;
  const hash = (error as { hash: unknown }).hash;
  return typeof hash === 'object' && hash !== null ? hash : undefined;
}

function readLocation(loc: Partial<ParserLocation> | undefined): ParserLocation | undefined {
  if (!loc) return undefined;
  const { first_line, last_line, first_column, last_column } = loc;
  return [first_line, last_line, first_column, last_column].every((n) => typeof n === 'number')
    ? (loc as ParserLocation)
    : undefined;
}

/** Moves a parser failure onto the editor line its excerpt points at and builds its marker. */
function relocate(result: ValidatedState, failure: Error & { hash: object }, code: string): void {
  let text = String(failure);
  const line = findErrorLine(errorExcerpt(text), code);
  let location = readLocation(hashOf(failure)?.loc);
  if (!location) {
    // Lexical errors carry no location: mark the whole found line.
    const first = findErrorLine(text, code);
    location = { first_line: first, last_line: first + 1, first_column: 0, last_column: 0 };
  }
  const { first_line: a, last_line: o, first_column: s, last_column: c } = location;
  if (line !== -1) text = rewriteErrorLine(text, line);
  // When no line shares a character with the excerpt, keep the parser's own lines.
  const start = line === -1 ? a : line;
  result.error = new Error(text.startsWith('Error: ') ? text.slice('Error: '.length) : text);
  result.errorMarkers = [
    {
      startLineNumber: start,
      startColumn: s,
      endLineNumber: o + (start - a),
      endColumn: s !== c ? c + 5 : c,
      message: text || 'Syntax error',
      severity: errorSeverity,
    },
  ];
}

/**
 * The validation result of a snapshot before anything has been parsed. Its
 * `serialized` text is compressed when first read: most results are never
 * linked. It is not enumerable, so that a copy of the result (a spread, a
 * snapshot, JSON) does not compress the whole record on the way.
 */
export function unvalidatedState(snapshot: DiagramState): ValidatedState {
  let serialized: string | undefined;
  const result = {
    ...snapshot,
    editorMode: snapshot.editorMode ?? 'code',
    error: undefined,
    errorMarkers: [],
  } as Omit<ValidatedState, 'serialized'>;
  return Object.defineProperty(result, 'serialized', {
    enumerable: false,
    get: () => (serialized ??= encodeState(snapshot)),
  }) as ValidatedState;
}

/**
 * The result of a snapshot whose source is not parsed yet: its own fields,
 * with the diagram type, error and markers of `last`, the latest parsed.
 */
export function pendingState(snapshot: DiagramState, last: ValidatedState): ValidatedState {
  const result = unvalidatedState(snapshot);
  result.pending = true;
  result.diagramType = last.diagramType;
  result.error = last.error;
  result.errorMarkers = last.errorMarkers;
  return result;
}

/** The result of a snapshot to be drawn before it is parsed; the drawing's parse is the first. */
export function uncheckedState(snapshot: DiagramState): ValidatedState {
  const result = unvalidatedState(snapshot);
  result.unchecked = true;
  return result;
}

/**
 * The last parse and its outcome. Most validations follow a change that left
 * the source and configuration as they were (a pan or zoom report, a redraw
 * request after a held render); they take the outcome of the last parse
 * instead of parsing the whole source again on the page's thread, often
 * right behind a drawing.
 */
let lastParse: { code: string; raviviz: string; diagramType: Promise<string> } | undefined;

/** A drawing has parsed this source: validating it takes the drawing's outcome instead of parsing it again. */
export function noteParsed(code: string, raviviz: string, diagramType: string): void {
  lastParse = { code, raviviz, diagramType: Promise.resolve(diagramType) };
}

/** A parse longer than this holds up keys typed meanwhile. */
const slowParseMs = 50;
// Durations of the last two parses: the first parse of a diagram family
// also loads it, so one slow parse alone says little.
let parseTimes = [0, 0];

function parseOnce(code: string, raviviz: string): Promise<string> {
  if (lastParse?.code !== code || lastParse.raviviz !== raviviz) {
    const start = performance.now();
    const diagramType = parseRaviviz(code);
    const timed = () => void (parseTimes = [parseTimes[1], performance.now() - start]);
    diagramType.then(timed, timed);
    lastParse = { code, raviviz, diagramType };
  }
  return lastParse.diagramType;
}

/** Whether the last two parses of changed source each took long enough to hold up typing. */
export function parsesAreSlow(): boolean {
  return parseTimes.every((ms) => ms > slowParseMs);
}

/** Validates a snapshot of the diagram state. Never fails: every failure ends in the result. */
export async function validateState(snapshot: DiagramState): Promise<ValidatedState> {
  const result = unvalidatedState(snapshot);
  if (snapshot.code.trim() === '') return result;
  try {
    result.diagramType = await parseOnce(snapshot.code, snapshot.raviviz);
    JSON.parse(snapshot.raviviz || '{}');
  } catch (cause) {
    const failure = cause instanceof Error ? cause : new Error(String(cause));
    result.error = failure;
    console.error('[Validation]', failure);
    const hash = hashOf(cause);
    if (hash) {
      try {
        relocate(result, failure as Error & { hash: object }, snapshot.code);
      } catch (relocationFailure) {
        console.error('[Validation] Error without line helper', relocationFailure);
        result.error = failure;
        result.errorMarkers = [];
      }
    }
  }
  return result;
}
