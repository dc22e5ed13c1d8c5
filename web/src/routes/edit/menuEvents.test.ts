import { describe, expect, it } from 'vitest';
import { handleMenuEvent, type MenuTargets } from './menuEvents';
import { openDropped } from './dropped';
import { tabLabel } from './tabLabel';

function targets(activeTab?: { id: string; code: string; name: string; isDraft?: boolean }) {
  const log: string[] = [];
  const t: MenuTargets = {
    workspace: {
      recentFolders: ['/f0', '/f1'],
      recentFiles: ['/a.mmd', '/b.mmd', '/c.mmd'],
      activeTab,
      openFile: async (p) => void log.push(`openFile ${p}`),
      openFolder: async () => void log.push('openFolder'),
      openFolderByPath: async (p) => void log.push(`openFolderByPath ${p}`),
      saveDraft: async () => void log.push('saveDraft'),
      saveTab: async (id) => void log.push(`saveTab ${id}`),
      closeTab: async (id) => void log.push(`closeTab ${id}`),
    },
    files: {
      openFile: async () => ({ handle: { path: '/picked.mmd' } }),
      saveFileAs: async (code, name) => (log.push(`saveFileAs ${code} ${name}`), { path: '/copy.mmd' }),
    },
    toggleExplorer: () => void log.push('toggleExplorer'),
    toggleEditor: () => void log.push('toggleEditor'),
    togglePresentation: async () => void log.push('togglePresentation'),
    openAddress: async (a) => log.push(`open ${a}`),
  };
  return { t, log };
}

const fileTab = { id: 't1', code: 'graph TD', name: 'Flow.mmd' };
const draftTab = { id: 'draft', code: 'x', name: 'Draft', isDraft: true };

describe('menu events', () => {
  it.each([
    { id: 'open-recent-file-7-2', tab: fileTab, log: ['openFile /c.mmd'] },
    { id: 'open-recent-file-7-9', tab: fileTab, log: [] },
    { id: 'open-recent-file-7-x', tab: fileTab, log: [] },
    { id: 'open-recent-folder-3-1', tab: fileTab, log: ['openFolderByPath /f1'] },
    { id: 'open-file', tab: fileTab, log: ['openFile /picked.mmd'] },
    { id: 'open-folder', tab: fileTab, log: ['openFolder'] },
    { id: 'save', tab: fileTab, log: ['saveTab t1'] },
    { id: 'save', tab: draftTab, log: ['saveDraft'] },
    { id: 'save-as', tab: fileTab, log: ['saveFileAs graph TD Flow.mmd', 'openFile /copy.mmd'] },
    { id: 'save-as', tab: undefined, log: [] },
    { id: 'close-tab', tab: fileTab, log: ['closeTab t1'] },
    { id: 'toggle-explorer', tab: undefined, log: ['toggleExplorer'] },
    { id: 'toggle-editor', tab: undefined, log: ['toggleEditor'] },
    { id: 'toggle-presentation', tab: undefined, log: ['togglePresentation'] },
    { id: 'help-issue', tab: undefined, log: ['open https://github.com/quillmap/quillmap/issues/new'] },
    { id: 'no-such-item', tab: fileTab, log: [] },
  ])('$id with active tab $tab.name', async ({ id, tab, log: expected }) => {
    const { t, log } = targets(tab);
    await handleMenuEvent(id, t);
    expect(log).toEqual(expected);
  });
});

describe('dropped paths', () => {
  it('opens folders and files in the given order and goes on after a failure', async () => {
    const log: string[] = [];
    await openDropped(['/w', '/gone.mmd', '/a.mmd', '/b.txt'], {
      stat: async (p) => {
        if (p === '/gone.mmd') throw 'No such file';
        return { isDirectory: p === '/w' };
      },
      workspace: {
        openFolderByPath: async (p) => void log.push(`folder ${p}`),
        openFile: async (p) => void log.push(`file ${p}`),
      },
    });
    expect(log).toEqual(['folder /w', 'file /a.mmd', 'file /b.txt']);
  });
});

describe('tab labels', () => {
  it.each([
    ['Flow.MMD', 'Flow'],
    ['a.mmd.raviviz', 'a.mmd'],
    ['notes.Raviviz', 'notes'],
    ['plain', 'plain'],
  ])('%s shows as %s', (name, label) => {
    expect(tabLabel(name)).toBe(label);
  });
});
