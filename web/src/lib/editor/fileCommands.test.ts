import { describe, expect, it } from 'vitest';
import { fileCommands } from './fileCommands';
import type { EditorTab, EditorWorkspace } from './workspace';

/** A workspace that records the calls made to it. */
function fakeWorkspace(tabs: EditorTab[], activeTabId: string | null, options: { saveFails?: boolean; chosen?: string | null } = {}) {
  const calls: string[] = [];
  const workspace: EditorWorkspace = {
    tabs,
    activeTabId,
    rootPath: '/w',
    updateTabCode: (id, code) => void calls.push(`updateTabCode ${id} ${code}`),
    saveTab: async (id) => {
      calls.push(`saveTab ${id}`);
      await Promise.resolve();
      const tab = tabs.find((t) => t.id === id)!;
      tab.isDirty = options.saveFails === true;
      calls.push(`saved ${id}`);
    },
    saveDraft: async () => void calls.push('saveDraft'),
    closeTab: async (id) => void calls.push(`closeTab ${id}`),
    createFile: async (dir) => void calls.push(`createFile ${dir}`),
    clearDraft: () => void calls.push('clearDraft'),
    openFile: async (path) => void calls.push(`openFile ${path}`),
    saveFileAs: async (text, name) => {
      calls.push(`saveFileAs ${JSON.stringify(text)} ${name}`);
      const chosen = options.chosen === undefined ? '/w/new.mmd' : options.chosen;
      return chosen === null ? null : { path: chosen, name: 'new.mmd' };
    },
  };
  const commands = fileCommands({
    workspace: () => workspace,
    code: () => 'graph TD',
    closeWindow: async () => void calls.push('closeWindow'),
    now: () => new Date(2025, 2, 7, 9, 4, 5),
  });
  return { calls, commands };
}

const file = (id: string): EditorTab => ({ id, name: `${id}.mmd`, code: `code of ${id}`, isDraft: false, isDirty: true });
const draft: EditorTab = { id: 'draft', name: 'Draft', code: 'graph TD', isDraft: true };

describe('file commands of the editor', () => {
  it.each([
    ['Ctrl+S on a file tab', [file('a')], 'a', 'save', ['saveTab a', 'saved a']],
    ['Ctrl+S on the draft', [draft], 'draft', 'save', ['saveDraft']],
    ['Ctrl+S with no tab', [], null, 'save', []],
    ['Ctrl+Shift+S writes a copy under the tab name', [file('a')], 'a', 'saveAs', ['saveFileAs "code of a" a.mmd']],
    ['Ctrl+W', [file('a')], 'a', 'closeTab', ['closeTab a']],
    ['Ctrl+T in the open folder', [], null, 'newFile', ['createFile /w']],
    [':w on a file tab', [file('a')], 'a', 'write', ['saveTab a', 'saved a']],
    [
      ':w on the draft saves under a timestamped name and opens the file in its place',
      [draft],
      'draft',
      'write',
      ['saveFileAs "graph TD" Diagram 2025-03-07 at 09.04.05.mmd', 'clearDraft', 'openFile /w/new.mmd'],
    ],
    [':q on a file tab', [file('a')], 'a', 'quit', ['closeTab a']],
    [':q on the draft with no file tab open closes the window', [draft], 'draft', 'quit', ['closeWindow']],
    [':q on the draft beside a file tab does nothing', [draft, file('a')], 'draft', 'quit', []],
    [':wq closes the tab after its save has finished', [file('a')], 'a', 'writeQuit', ['saveTab a', 'saved a', 'closeTab a']],
  ] as const)('%s', async (_, tabs, active, command, expected) => {
    const { calls, commands } = fakeWorkspace(tabs.map((t) => ({ ...t })), active);
    await commands[command]();
    expect(calls).toEqual(expected);
  });

  it('keeps the draft when the save dialog is cancelled', async () => {
    const { calls, commands } = fakeWorkspace([{ ...draft }], 'draft', { chosen: null });
    await commands.write();
    expect(calls).toEqual(['saveFileAs "graph TD" Diagram 2025-03-07 at 09.04.05.mmd']);
  });

  it(':wq keeps a tab open whose save failed', async () => {
    const { calls, commands } = fakeWorkspace([file('a')], 'a', { saveFails: true });
    await commands.writeQuit();
    expect(calls).toEqual(['saveTab a', 'saved a']);
  });
});
