// The editor's Vim mode through monaco-vim: clipboard-backed registers,
// a few key maps and the Ex commands that save and close.
import { initVimMode, VimMode } from 'monaco-vim';
import type { editor } from 'monaco-editor';
import { clipboardRegister, type Register } from './vimRegister';

export const vimModeKey = 'raviviz-vim-mode';

/** The stored choice: on only for the text "true". */
export function storedVimMode(): boolean {
  try {
    return localStorage.getItem(vimModeKey) === 'true';
  } catch {
    return false;
  }
}

export function storeVimMode(on: boolean): void {
  try {
    localStorage.setItem(vimModeKey, on ? 'true' : 'false');
  } catch (error) {
    console.warn('[Editor] could not store the Vim mode', error);
  }
}

export interface VimCommands {
  write(): void | Promise<void>;
  quit(): void | Promise<void>;
  writeQuit(): void | Promise<void>;
}

interface VimApi {
  getRegisterController(): { registers: Record<string, Register>; unnamedRegister: Register };
  defineRegister(name: string, register: Register): void;
  map(lhs: string, rhs: string, context: string): void;
  defineEx(name: string, prefix: string, fn: () => void): void;
}

const attempt = (step: () => void) => {
  try {
    step();
  } catch {
    // Vim mode works without it.
  }
};

function configure(vim: VimApi, commands: VimCommands): void {
  const register = clipboardRegister((text) => navigator.clipboard.writeText(text));
  attempt(() => {
    const controller = vim.getRegisterController();
    controller.registers['"'] = register;
    controller.unnamedRegister = register;
  });
  attempt(() => vim.defineRegister('+', register));
  attempt(() => vim.defineRegister('*', register));
  for (const context of ['normal', 'visual', 'operatorPending'] as const) {
    vim.map('H', '^', context);
    vim.map('L', '$', context);
  }
  vim.map('jk', '<Esc>', 'insert');
  const run = (command: () => void | Promise<void>) => () => {
    Promise.resolve()
      .then(command)
      .catch((error: unknown) => console.error('[Editor] Vim command failed', error));
  };
  vim.defineEx('write', 'w', run(commands.write));
  vim.defineEx('quit', 'q', run(commands.quit));
  vim.defineEx('wq', 'wq', run(commands.writeQuit));
}

/** Starts Vim mode on `editor`, its status in `statusNode`; dispose the result to stop it. */
export function startVim(editor: editor.IStandaloneCodeEditor, statusNode: HTMLElement, commands: VimCommands) {
  const adapter = initVimMode(editor, statusNode);
  const vim = (VimMode as unknown as { Vim?: VimApi }).Vim;
  if (vim) configure(vim, commands);
  return adapter;
}
