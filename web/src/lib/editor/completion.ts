// Keyword completion of the language "raviviz": the diagram types at the top
// of a document, the words of the document's family below it.
import type { editor, IRange, languages, Position } from 'monaco-editor';
import { familyEntries, type Family } from './families';

/** A completion before it is tied to a range: the word and how it is shown. */
export interface KeywordSuggestion {
  label: string;
  detail: 'diagram type' | 'keyword' | 'block keyword';
  kind: 'Module' | 'Keyword' | 'Class';
}

const escapeRegex = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

/** The first family whose diagram type starts `firstLine` (case ignored). */
export function familyOfFirstLine(firstLine: string): Family | undefined {
  for (const [, family] of familyEntries) {
    for (const type of family.typeKeywords) {
      if (new RegExp(`^\\s*${escapeRegex(type)}\\b`, 'i').test(firstLine)) return family;
    }
  }
  return undefined;
}

const words = (list: readonly string[], detail: KeywordSuggestion['detail'], kind: KeywordSuggestion['kind']) =>
  list.map((label): KeywordSuggestion => ({ label, detail, kind }));

/** What completion offers on `lineNumber` (1-based) of a document that starts with `firstLine`. */
export function keywordSuggestions(firstLine: string, lineNumber: number): KeywordSuggestion[] {
  const family = familyOfFirstLine(firstLine);
  if (lineNumber === 1 || !family) {
    const types = familyEntries.flatMap(([, f]) => words(f.typeKeywords, 'diagram type', 'Module'));
    return family ? [...types, ...words(family.keywords, 'keyword', 'Keyword')] : types;
  }
  return [...words(family.keywords, 'keyword', 'Keyword'), ...words(family.blockKeywords, 'block keyword', 'Class')];
}

/** The completion provider, given the Monaco interface for its item kinds. */
export function completionProvider(kinds: typeof languages.CompletionItemKind): languages.CompletionItemProvider {
  return {
    provideCompletionItems(model: editor.ITextModel, position: Position) {
      const word = model.getWordUntilPosition(position);
      const range: IRange = {
        startLineNumber: position.lineNumber,
        endLineNumber: position.lineNumber,
        startColumn: word.startColumn,
        endColumn: position.column,
      };
      const suggestions = keywordSuggestions(model.getLineContent(1), position.lineNumber).map((s) => ({
        label: s.label,
        insertText: s.label,
        detail: s.detail,
        kind: kinds[s.kind],
        range,
      }));
      return { suggestions };
    },
  };
}
