import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { decodeState } from './serde';
import type { DiagramState } from './types';
import { errorExcerpt, findErrorLine, rewriteErrorLine, validateState } from './validation';

// Parsing goes to the real library unless a test puts a stand-in parser here.
const parser = vi.hoisted(() => ({ standIn: undefined as undefined | ((code: string) => Promise<string>) }));
vi.mock('./raviviz', async (importOriginal) => {
  const real = await importOriginal<typeof import('./raviviz')>();
  return {
    ...real,
    parseRaviviz: (code: string) => (parser.standIn ? parser.standIn(code) : real.parseRaviviz(code)),
  };
});

// Counts the compressions of whole records.
const serde = vi.hoisted(() => ({ encoded: 0 }));
vi.mock('./serde', async (importOriginal) => {
  const real = await importOriginal<typeof import('./serde')>();
  return {
    ...real,
    encodeState: (...args: Parameters<typeof real.encodeState>) => {
      serde.encoded++;
      return real.encodeState(...args);
    },
  };
});

const parseErrorText = [
  'Error: Parse error on line 3:',
  '...le  Middle --> End End',
  '----------------------^',
  "Expecting 'SEMI', 'NEWLINE', got 'NODE_STRING'",
].join('\n');

const lexicalErrorText = [
  'Error: Lexical error on line 2. Unrecognized text.',
  '...rt TD  A --> B --> ]',
  '----------------------^',
].join('\n');

describe('errorExcerpt and rewriteErrorLine', () => {
  it.each([
    [parseErrorText, 'le  Middle --> End End'],
    [lexicalErrorText, 'rt TD  A --> B --> ]'],
    ['Error: Parse error on line 2:\nflowchart TDA-->B B\n---^', 'wchart TDA-->B B'],
    ['Error: Parse error on line 2:\nno line feed after the excerpt', ''],
    ['UnknownDiagramError: No diagram type detected', ''],
  ])('takes the excerpt of %j', (text, excerpt) => {
    expect(errorExcerpt(text)).toBe(excerpt);
  });

  it('replaces only the first line number of each kind', () => {
    expect(rewriteErrorLine('Error: Parse error on line 3:\nParse error on line 3: again', 12)).toBe(
      'Error: Parse error on line 12:\nParse error on line 3: again',
    );
    expect(rewriteErrorLine(lexicalErrorText, 5)).toBe(lexicalErrorText.replace('line 2.', 'line 5.'));
    expect(rewriteErrorLine('no line here', 5)).toBe('no line here');
  });
});

/** The plain definition: the longest piece of the needle found in each line. */
function slowFindErrorLine(needle: string, source: string): number {
  if (needle === '') return -1;
  let bestLine = -1;
  let bestLength = 0;
  source.split('\n').forEach((line, i) => {
    for (let len = Math.min(line.length, needle.length); len > bestLength; len--) {
      let found = false;
      for (let start = 0; start + len <= needle.length && !found; start++) {
        found = line.includes(needle.slice(start, start + len));
      }
      if (found) {
        bestLength = len;
        bestLine = i + 1;
        break;
      }
    }
  });
  return bestLine;
}

describe('findErrorLine', () => {
  it('answers the first of equally good lines, and -1 without a shared character', () => {
    const source = ['one', 'two', 'alpha beta', 'four', 'five', 'six', 'beta alpha'].join('\n');
    expect(findErrorLine('xx alpha yy', source)).toBe(3);
    expect(findErrorLine('qqq', 'abc\ndef')).toBe(-1);
    expect(findErrorLine('', 'abc')).toBe(-1);
  });

  it('agrees with the plain definition on random texts', () => {
    let seed = 7;
    const random = (n: number) => (seed = (seed * 1103515245 + 12345) % 2147483648) % n;
    const text = (n: number) => Array.from({ length: n }, () => 'ab c\n'[random(5)]).join('');
    for (let i = 0; i < 300; i++) {
      const needle = text(random(30));
      const source = text(random(60));
      expect(findErrorLine(needle, source), JSON.stringify({ needle, source })).toBe(slowFindErrorLine(needle, source));
    }
  });

  it('finds the line of a whole error text in a long source', () => {
    const lines = Array.from({ length: 20000 }, (_, i) => `  node${i}[Label number ${i}] --> node${i + 1}`);
    lines[17342] = '  broken --> ]] oops %% here';
    const needle = `Error: Lexical error on line 17343. Unrecognized text.\n...roken --> ]] oops %% here\n${'-'.repeat(400)}^`;
    expect(findErrorLine(needle, lines.join('\n'))).toBe(17343);
  });
});

function snapshot(fields: Partial<DiagramState>): DiagramState {
  return { code: '', grid: true, raviviz: '{}', panZoom: true, rough: false, updateDiagram: true, ...fields };
}

describe('validateState', () => {
  beforeEach(() => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    parser.standIn = undefined;
    vi.restoreAllMocks();
  });

  it('does not parse blank source', async () => {
    const result = await validateState(snapshot({ code: ' \n\t' }));
    expect(result).toMatchObject({ editorMode: 'code', error: undefined, errorMarkers: [] });
    expect(result.diagramType).toBeUndefined();
    expect(decodeState(result.serialized)).toEqual(snapshot({ code: ' \n\t' }));
  });

  it('compresses the record once, when its link is first read, and not for a copy of the result', async () => {
    const result = await validateState(snapshot({ code: ' \n\t' }));
    serde.encoded = 0;
    const copies = [{ ...result }, JSON.parse(JSON.stringify(result)), Object.assign({}, result)];
    expect(serde.encoded).toBe(0);
    expect(copies[0]).toMatchObject({ code: ' \n\t', editorMode: 'code' });
    expect(decodeState(result.serialized)).toEqual(snapshot({ code: ' \n\t' }));
    void result.serialized;
    expect(serde.encoded).toBe(1);
  });

  it('reports bad configuration JSON without a marker, after the diagram type', async () => {
    const result = await validateState(snapshot({ code: 'flowchart TD\n  A --> B', raviviz: '{', editorMode: 'config' }));
    expect(result.diagramType).toBe('flowchart-v2');
    expect(result.editorMode).toBe('config');
    expect(result.error).toBeInstanceOf(SyntaxError);
    expect(result.errorMarkers).toEqual([]);
  });

  it('moves a parse error below front matter onto the editor line', async () => {
    const code = '---\ntitle: Front matter\n---\nflowchart TD\n  Start --> Middle\n  Middle --> End End';
    const result = await validateState(snapshot({ code }));
    expect(result.error?.message).toMatch(/^Parse error on line 6:\n/);
    expect(String(result.error)).toMatch(/^Error: Parse error on line 6:\n/);
    expect(result.errorMarkers).toEqual([
      {
        startLineNumber: 6,
        startColumn: 16,
        endLineNumber: 6,
        endColumn: 22,
        message: String(result.error),
        severity: 8,
      },
    ]);
  });

  it('marks the whole line of a lexical error', async () => {
    const code = '---\ntitle: x\n---\nflowchart TD\n  A --> B --> ]';
    const result = await validateState(snapshot({ code }));
    expect(String(result.error)).toMatch(/^Error: Lexical error on line 5\. Unrecognized text\.\n/);
    expect(result.errorMarkers).toMatchObject([{ startLineNumber: 5, startColumn: 0, endLineNumber: 6, endColumn: 0 }]);
  });

  it('gives an unknown diagram type an error without a marker', async () => {
    const result = await validateState(snapshot({ code: 'not a diagram' }));
    expect(result.error?.name).toBe('UnknownDiagramError');
    expect(result.errorMarkers).toEqual([]);
    expect(result.diagramType).toBeUndefined();
  });

  it('keeps the end column when the parser gives equal columns, and the parser lines when no line matches', async () => {
    parser.standIn = async () => {
      throw Object.assign(new Error('Parse error on line 2:\n...zzzz\n----^\nExpecting x'), {
        hash: { loc: { first_line: 2, last_line: 3, first_column: 4, last_column: 4 } },
      });
    };
    const result = await validateState(snapshot({ code: 'flowchart TD\nA --> B' }));
    expect(result.errorMarkers).toMatchObject([{ startLineNumber: 2, startColumn: 4, endLineNumber: 3, endColumn: 4 }]);
    expect(result.error?.message).toMatch(/^Parse error on line 2:/);
  });

  it('parses again only when the source or the configuration changed, with the same results', async () => {
    const parsed: string[] = [];
    parser.standIn = async (code) => {
      parsed.push(code);
      if (code.includes('bad')) throw Object.assign(new Error('Parse error on line 2:\n...bad\n---^\nExpecting x'), { hash: {} });
      return 'flowchart-v2';
    };
    const steps: [Partial<DiagramState>, boolean][] = [
      [{ code: 'flowchart TD\n  memo --> one' }, true],
      [{ code: 'flowchart TD\n  memo --> one', pan: { x: 4, y: 2 }, zoom: 2, updateDiagram: true }, false],
      [{ code: 'flowchart TD\n  memo --> one', raviviz: '{"theme":"dark"}' }, true],
      [{ code: 'flowchart TD\n  memo --> bad' }, true],
      [{ code: 'flowchart TD\n  memo --> bad', zoom: 3 }, false],
    ];
    const results = [];
    for (const [fields, parses] of steps) {
      const before = parsed.length;
      results.push(await validateState(snapshot(fields)));
      expect(parsed.length - before, JSON.stringify(fields)).toBe(parses ? 1 : 0);
    }
    expect(results[1]).toMatchObject({ diagramType: 'flowchart-v2', error: undefined, zoom: 2 });
    expect(results[4].error?.message).toBe(results[3].error?.message);
    expect(results[4].errorMarkers).toEqual(results[3].errorMarkers);
    expect(results[4].errorMarkers[0]).toMatchObject({ startLineNumber: 2 });
  });
});
