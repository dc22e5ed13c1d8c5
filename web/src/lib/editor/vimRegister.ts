// The Vim register behind the unnamed, "+" and "*" registers: what is yanked
// or deleted is kept for putting and also written to the system clipboard.

/** The register interface monaco-vim calls. */
export interface Register {
  keyBuffer: string[];
  linewise: boolean;
  blockwise: boolean;
  setText(text: string, linewise?: boolean, blockwise?: boolean): void;
  pushText(text: string, linewise?: boolean): void;
  clear(): void;
  toString(): string;
}

/** One register that every yank and delete also writes to the system clipboard. */
export function clipboardRegister(writeClipboard: (text: string) => Promise<void>): Register {
  const register: Register = {
    keyBuffer: [''],
    linewise: false,
    blockwise: false,
    setText(text, linewise = false, blockwise = false) {
      register.keyBuffer = [text ?? ''];
      register.linewise = linewise;
      register.blockwise = blockwise;
      writeClipboard(text ?? '').catch(() => {});
    },
    pushText(text, linewise = false) {
      register.setText(text, linewise, false);
    },
    clear() {
      register.keyBuffer = [];
      register.linewise = false;
      register.blockwise = false;
    },
    toString() {
      return register.keyBuffer.join('');
    },
  };
  return register;
}
