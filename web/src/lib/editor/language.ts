// Installs the language "raviviz" in a Monaco instance.
import type * as Monaco from 'monaco-editor';
import { colorProvider } from './colors';
import { completionProvider } from './completion';
import { documentSemanticTokensProvider, rangeSemanticTokensProvider } from './semanticTokenProviders';
import { darkTheme, lightTheme } from './themes';
import { ravivizTokenizer } from './tokenizer';

export const languageId = 'raviviz';

/**
 * Registers, in this order: the language, its tokenizer, semantic tokens
 * (whole documents, then the rows on screen),
 * colours, the themes "raviviz-dark" and "raviviz", completion and the
 * language configuration. Call once, before the first editor is created.
 */
const installed = new WeakSet<object>();

export function initEditor(monaco: typeof Monaco): void {
  // Registering twice would offer every completion and colour twice.
  if (installed.has(monaco)) return;
  installed.add(monaco);
  monaco.languages.register({ id: languageId });
  monaco.languages.setMonarchTokensProvider(languageId, ravivizTokenizer);
  monaco.languages.registerDocumentSemanticTokensProvider(languageId, documentSemanticTokensProvider);
  monaco.languages.registerDocumentRangeSemanticTokensProvider(languageId, rangeSemanticTokensProvider);
  monaco.languages.registerColorProvider(languageId, colorProvider);
  monaco.editor.defineTheme('raviviz-dark', darkTheme);
  monaco.editor.defineTheme('raviviz', lightTheme);
  monaco.languages.registerCompletionItemProvider(languageId, completionProvider(monaco.languages.CompletionItemKind));
  monaco.languages.setLanguageConfiguration(languageId, {
    autoClosingPairs: [
      { open: '(', close: ')' },
      { open: '{', close: '}' },
      { open: '[', close: ']' },
    ],
    brackets: [
      ['(', ')'],
      ['{', '}'],
      ['[', ']'],
    ],
    comments: { lineComment: '%%' },
  });
}
