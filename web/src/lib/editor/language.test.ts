import { beforeAll, describe, expect, it } from 'vitest';
import * as monacoApi from 'monaco-editor/esm/vs/editor/editor.api.js';
import type * as Monaco from 'monaco-editor';
import { initEditor } from './language';
import { completionProvider, keywordSuggestions } from './completion';
import { colorToHex, COLOR_REGEX, parseColor } from './colors';

// The editor's core interface is enough for tokenizing and completion.
const monaco = monacoApi as unknown as typeof Monaco;
beforeAll(() => initEditor(monaco));

/** The tokens of one line as [text, type] pairs, the language postfix dropped and blanks left out. */
function tokensOfLine(source: string, lineIndex: number): [string, string][] {
  const line = source.split('\n')[lineIndex];
  const tokens = monaco.editor.tokenize(source, 'raviviz')[lineIndex];
  return tokens
    .map((token, i): [string, string] => [
      line.slice(token.offset, tokens[i + 1]?.offset ?? line.length),
      token.type.replace(/\.raviviz$/, ''),
    ])
    .filter(([text]) => text.trim() !== '');
}

describe('tokenizer', () => {
  it.each([
    {
      name: 'flowchart block keywords, keywords and node names',
      source: 'flowchart LR\n  subgraph one\n  classDef A fill:#f00\n  end',
      line: 1,
      expected: [['subgraph', 'typeKeyword'], ['one', 'variable']],
    },
    {
      name: 'a flowchart keyword',
      source: 'flowchart LR\n  classDef A fill',
      line: 1,
      expected: [['classDef', 'keyword'], ['A', 'variable'], ['fill', 'variable']],
    },
    {
      name: 'a flowchart edge with a label',
      source: 'flowchart LR\n  A -->|go| B',
      line: 1,
      expected: [['A', 'variable'], ['-->', 'transition'], ['|go|', 'string'], ['B', 'variable']],
    },
    {
      name: 'block keywords before keywords in a state diagram',
      source: 'stateDiagram-v2\n  state Busy {',
      line: 1,
      expected: [['state', 'typeKeyword'], ['Busy', 'variable'], ['{', 'delimiter.bracket']],
    },
    {
      name: 'a comment that starts a line',
      source: 'flowchart LR\n%% a comment',
      line: 1,
      expected: [['%% a comment', 'comment']],
    },
    {
      name: 'no comment inside a quoted call argument',
      source: 'flowchart LR\n  click A call cb("50%%")',
      line: 1,
      expected: [['click', 'keyword'], ['A', 'variable'], ['call', 'keyword'], ['cb', 'variable'], ['("50%%")', 'string']],
    },
    {
      name: 'the first line of a known family',
      source: 'sequenceDiagram\n  Alice->>Bob: Hi',
      line: 0,
      expected: [['sequenceDiagram', 'typeKeyword']],
    },
    {
      name: 'a sequence message',
      source: 'sequenceDiagram\n  Alice->>Bob: Hi',
      line: 1,
      expected: [['Alice', 'variable'], ['->>', 'transition'], ['Bob', 'variable'], [':', 'delimiter.bracket'], [' Hi', 'string']],
    },
    {
      name: 'an upper-case type that the case-sensitive tokenizer does not know',
      source: 'GRAPH TD\n  subgraph x',
      line: 1,
      expected: [['  subgraph x', 'source']],
    },
  ])('$name', ({ source, line, expected }) => {
    expect(tokensOfLine(source, line)).toEqual(expected);
  });

  it('colours the marks of an init directive as strings', () => {
    const tokens = tokensOfLine('flowchart LR\n%%{init: {"theme": "dark"}}%%', 1);
    expect(tokens[0]).toEqual(['%%', 'string']);
    expect(tokens.at(-1)).toEqual(['%%', 'string']);
    expect(tokens.some(([, type]) => type === 'comment')).toBe(false);
  });
});

describe('completion', () => {
  const labels = (firstLine: string, line: number) => keywordSuggestions(firstLine, line).map((s) => s.label);
  const allTypes = labels('', 1);

  it('offers the 22 diagram types on an empty document', () => {
    expect(allTypes).toHaveLength(22);
    expect(allTypes.slice(0, 6)).toEqual(['C4Context', 'C4Container', 'C4Component', 'C4Dynamic', 'C4Deployment', 'classDiagram']);
    expect(keywordSuggestions('', 1).every((s) => s.detail === 'diagram type' && s.kind === 'Module')).toBe(true);
  });

  it('adds the family keywords on the first line of a known family', () => {
    expect(labels('gantt', 1)).toEqual([
      ...allTypes,
      'title', 'dateFormat', 'axisFormat', 'todayMarker', 'section', 'excludes', 'inclusiveEndDates',
    ]);
  });

  it('offers keywords, then block keywords, below the first line', () => {
    const suggestions = keywordSuggestions('sequenceDiagram', 3);
    expect(suggestions.filter((s) => s.detail === 'keyword')).toHaveLength(15);
    expect(suggestions.slice(15).map((s) => [s.label, s.detail, s.kind])).toEqual(
      ['alt', 'par', 'and', 'loop', 'else', 'end', 'rect', 'opt'].map((w) => [w, 'block keyword', 'Class']),
    );
  });

  it('matches the family ignoring case, and falls back to the types for unknown documents', () => {
    expect(labels('GRAPH TD', 2)).toContain('subgraph');
    expect(labels('  graphic', 2)).toEqual(allTypes);
    expect(labels('nothing', 4)).toEqual(allTypes);
  });

  it('replaces the word typed so far through the provider', async () => {
    const model = monaco.editor.createModel('flowchart TD\n  A --> sub', 'raviviz');
    const provider = completionProvider(monaco.languages.CompletionItemKind);
    const position = new monaco.Position(2, 12);
    const result = await provider.provideCompletionItems(model, position, {} as never, {} as never);
    const subgraph = result!.suggestions.find((s) => s.label === 'subgraph')!;
    expect(subgraph).toMatchObject({
      insertText: 'subgraph',
      detail: 'block keyword',
      kind: monaco.languages.CompletionItemKind.Class,
      range: { startLineNumber: 2, endLineNumber: 2, startColumn: 9, endColumn: 12 },
    });
    model.dispose();
  });
});

describe('colours', () => {
  it.each([
    ['#abc', { red: 0xaa / 255, green: 0xbb / 255, blue: 0xcc / 255, alpha: 1 }],
    ['#abcd', { red: 0xaa / 255, green: 0xbb / 255, blue: 0xcc / 255, alpha: 0xdd / 255 }],
    ['#00ff0080', { red: 0, green: 1, blue: 0, alpha: 0x80 / 255 }],
    ['rgba(0, 0, 0, 0.5)', { red: 0, green: 0, blue: 0, alpha: 0.5 }],
    ['rgb(255,,0)', { red: 1, green: 0, blue: 0, alpha: 1 }],
    ['rgb(1, 2)', undefined],
    ['rgb(50%, 0, 0)', undefined],
  ])('%s', (text, expected) => {
    expect(parseColor(text)).toEqual(expected);
  });

  it('finds only whole literals', () => {
    const find = (text: string) => text.match(new RegExp(COLOR_REGEX.source, 'gi'));
    expect(find('fill:#abcde,stroke:#ABC rgb(1,2,3)')).toEqual(['#ABC', 'rgb(1,2,3)']);
  });

  it.each([
    [{ red: 1, green: 0, blue: 0, alpha: 0.5 }, '#ff000080'],
    [{ red: 1, green: 0, blue: 0, alpha: 1 }, '#ff0000'],
    // Channels out of range are clamped, never written as three digits.
    [{ red: 300 / 255, green: -1, blue: 0, alpha: 1 }, '#ff0000'],
  ])('writes %o as %s', (color, hex) => {
    expect(colorToHex(color)).toBe(hex);
  });
});
