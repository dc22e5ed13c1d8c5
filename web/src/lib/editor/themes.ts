// The editor's two themes. The last fourteen rules colour the semantic token
// types; the rest colour the tokenizer's tokens.
import type { editor } from 'monaco-editor';

type Colours = [token: string, light: string, dark: string, bold?: boolean];

const colours: Colours[] = [
  ['typeKeyword', '0000ff', '569cd6'],
  ['transition', '0000ff', 'd4d4d4'],
  ['identifier', '001080', '9cdcfe'],
  ['annotation', '001080', '9cdcfe'],
  ['delimiter.bracket', '808080', '808080'],
  ['custom-error', 'ff0000', 'ff0000', true],
  ['keyword', '0000ff', '569cd6'],
  ['comment', '008000', '6a9955'],
  ['string', 'a31515', 'ce9178'],
  ['number', '098658', 'b5cea8'],
  ['operator', '0000ff', 'd4d4d4'],
  ['variable', '001080', '9cdcfe'],
  ['constant', '0070c1', '4fc1ff'],
  ['type', '267f99', '4ec9b0'],
  ['namespace', '267f99', '4ec9b0'],
  ['property', '001080', '9cdcfe'],
  ['function', '795e26', 'dcdcaa'],
  ['punctuation', '808080', '808080'],
  ['attribute', '001080', '9cdcfe'],
  ['boolean', '0000ff', '569cd6'],
];

function theme(base: 'vs' | 'vs-dark', pick: (c: Colours) => string): editor.IStandaloneThemeData {
  return {
    base,
    inherit: true,
    colors: {},
    rules: colours.map((c) => ({ token: c[0], foreground: pick(c), ...(c[3] ? { fontStyle: 'bold' } : {}) })),
  };
}

export const lightTheme = theme('vs', (c) => c[1]);
export const darkTheme = theme('vs-dark', (c) => c[2]);
