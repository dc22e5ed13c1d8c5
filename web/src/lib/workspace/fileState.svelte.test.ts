import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import type { SetCodeOptions } from '$lib/diagram/state.svelte';
import { FakeDisk } from './testing/fakeWorkspace';

let disk: FakeDisk;
let service: ReturnType<FakeDisk['service']>;
const toasts: string[] = [];
const invoked: [string, unknown][] = [];
const shown: [string, SetCodeOptions | undefined][] = [];

vi.mock('./fsService', () => ({
  fsService: new Proxy({}, { get: (_, key: string) => service[key as keyof typeof service] }),
}));
vi.mock('svelte-sonner', () => ({ toast: (text: string) => toasts.push(text) }));
vi.mock('$lib/host', () => ({
  invoke: async (cmd: string, args: unknown) => {
    invoked.push([cmd, args]);
    return null;
  },
  fs: { exists: async (path: string) => disk.exists(path) },
}));
vi.mock('$lib/diagram/state.svelte', () => ({
  diagramState: { code: '', pan: { x: 5, y: 6 }, zoom: 2 },
  setCode: (code: string, options?: SetCodeOptions) => shown.push([code, options]),
}));

const { FileState, treeRefreshDelayMs } = await import('./fileState.svelte');
const { thumbnailCache } = await import('./thumbnailCache.svelte');
type Store = InstanceType<typeof FileState>;

const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};
const names = (store: Store) => store.tabs.map((tab) => tab.name);
const active = (store: Store) => store.activeTab?.name;
const recentCalls = () => invoked.filter(([cmd]) => cmd === 'update_recent').map(([, args]) => args);

async function storeWith(files: Record<string, string>, folder?: string): Promise<Store> {
  disk = new FakeDisk(files);
  service = disk.service();
  const store = new FileState();
  if (folder) {
    disk.dialogPath = folder;
    await store.openFolder();
  }
  return store;
}

beforeEach(() => {
  localStorage.clear();
  toasts.length = 0;
  invoked.length = 0;
  shown.length = 0;
});

afterEach(() => {
  vi.useRealTimers();
});

describe('tabs', () => {
  it.each([
    { close: 'b.mmd', activeBefore: 'b.mmd', activeAfter: 'c.mmd', left: ['a.mmd', 'c.mmd'] },
    { close: 'c.mmd', activeBefore: 'c.mmd', activeAfter: 'b.mmd', left: ['a.mmd', 'b.mmd'] },
    { close: 'a.mmd', activeBefore: 'b.mmd', activeAfter: 'b.mmd', left: ['b.mmd', 'c.mmd'] },
  ])('closing $close while $activeBefore is active activates $activeAfter', async ({ close, activeBefore, activeAfter, left }) => {
    const store = await storeWith({ '/w/a.mmd': 'a', '/w/b.mmd': 'b', '/w/c.mmd': 'c' }, '/w');
    for (const name of ['a.mmd', 'b.mmd', 'c.mmd']) await store.openFile(`/w/${name}`);
    store.switchTab(store.tabs.find((t) => t.name === activeBefore)!.id);
    await store.closeTab(store.tabs.find((t) => t.name === close)!.id);
    expect(names(store)).toEqual(left);
    expect(active(store)).toBe(activeAfter);
  });

  it('leaves one fresh active draft when the only file tab closes, and never closes the draft', async () => {
    const store = await storeWith({ '/w/a.mmd': 'a' }, '/w');
    await store.openFile('/w/a.mmd');
    expect(names(store)).toEqual(['a.mmd']);
    await store.closeTab(store.activeTabId);
    expect(store.tabs).toEqual([
      { id: 'draft', path: '__draft__', name: 'Draft', code: '', savedCode: '', isDirty: false, isDraft: true },
    ]);
    await store.closeTab('draft');
    expect(store.activeTabId).toBe('draft');
    expect(shown.at(-1)![0]).toBe('');
  });

  it('asks before closing a dirty tab and keeps it on Cancel', async () => {
    const store = await storeWith({ '/w/a.mmd': 'a' }, '/w');
    await store.openFile('/w/a.mmd');
    store.updateTabCode(store.activeTabId, 'a2');
    disk.answers = [false];
    await store.closeTab(store.activeTabId);
    expect(disk.questions).toEqual(['"a.mmd" has unsaved changes. Close without saving?']);
    expect(names(store)).toEqual(['a.mmd']);
  });

  it.each([
    { path: '/w/notes.txt', toast: 'Cannot edit this file type: .txt', tabs: ['Draft'] },
    { path: '/w/archive', toast: 'Cannot edit this file type: ./w/archive', tabs: ['Draft'] },
    { path: '/w/Flow.MMD', toast: undefined, tabs: ['Flow.MMD'] },
    { path: '/w/x.raviviz', toast: undefined, tabs: ['x.raviviz'] },
    { path: '/w/gone.mmd', toast: 'Failed to read file: gone.mmd', tabs: ['Draft'] },
  ])('opening $path', async ({ path, toast, tabs }) => {
    const store = await storeWith({ '/w/notes.txt': 'n', '/w/archive': '', '/w/Flow.MMD': 'f', '/w/x.raviviz': 'x' });
    await store.openFile(path);
    expect(toasts).toEqual(toast ? [toast] : []);
    expect(names(store)).toEqual(tabs);
  });

  it('keeps a draft with text first and drops a blank one when a file opens', async () => {
    const store = await storeWith({ '/w/a.mmd': 'a', '/w/b.mmd': 'b' });
    await store.openFile('/w/a.mmd');
    expect(names(store)).toEqual(['a.mmd']);
    store.setDraftCode('graph TD');
    await store.openFile('/w/b.mmd');
    expect(names(store)).toEqual(['Draft', 'a.mmd', 'b.mmd']);
    expect(store.tabs[0].isDirty).toBe(true);
  });

  it('hands the active tab text, pan and zoom to the diagram and keeps the one it leaves', async () => {
    const store = await storeWith({ '/w/a.mmd': 'a', '/w/b.mmd': 'b' });
    await store.openFile('/w/a.mmd');
    await store.openFile('/w/b.mmd');
    const [a, b] = store.tabs;
    store.switchTab(a.id);
    expect(b.pan).toEqual({ x: 5, y: 6 });
    expect(b.zoom).toBe(2);
    expect(shown.at(-1)).toEqual(['a', { updateDiagram: true, resetPanZoom: true, pan: { x: 5, y: 6 }, zoom: 2 }]);
  });

  it('keeps with the tab it leaves the view change the preview still held back', async () => {
    const { diagramState } = await import('$lib/diagram/state.svelte');
    const { onFlushView } = await import('$lib/diagram/pendingView');
    const store = await storeWith({ '/w/a.mmd': 'a', '/w/b.mmd': 'b' });
    await store.openFile('/w/a.mmd');
    await store.openFile('/w/b.mmd');
    const [a, b] = store.tabs;
    const stop = onFlushView(() => Object.assign(diagramState, { pan: { x: 7, y: 8 }, zoom: 3 }));
    try {
      store.switchTab(a.id);
      expect([b.pan, b.zoom]).toEqual([{ x: 7, y: 8 }, 3]);
    } finally {
      stop();
      Object.assign(diagramState, { pan: { x: 5, y: 6 }, zoom: 2 });
    }
  });

  it('stores the tab list of the folder and restores it, leaving out files that are gone', async () => {
    const store = await storeWith({ '/w/a.mmd': 'a', '/w/b.mmd': 'b', '/w/c.mmd': 'c', '/v/x.mmd': 'x' }, '/w');
    await store.openFile('/w/a.mmd');
    await store.openFile('/w/b.mmd');
    expect(localStorage.getItem('raviviz-tabs:/w')).toBe('{"paths":["/w/a.mmd","/w/b.mmd"],"activePath":"/w/b.mmd"}');
    await store.openFile('/w/c.mmd');
    store.switchTab(store.tabs[1].id);
    await store.openFolderByPath('/v');
    expect(names(store)).toEqual(['Draft']);
    disk.files.delete('/w/a.mmd');
    await store.openFolderByPath('/w');
    expect(names(store)).toEqual(['b.mmd', 'c.mmd']);
    expect(active(store)).toBe('b.mmd');
    expect(toasts).toEqual(['Failed to read file: a.mmd']);
    expect(localStorage.getItem('raviviz-tabs:/w')).toBe('{"paths":["/w/b.mmd","/w/c.mmd"],"activePath":"/w/b.mmd"}');
  });

  it('stores the tab list under the first file tab folder when no folder is open, and drops an unreadable one', async () => {
    const store = await storeWith({ '/w/a.mmd': 'a', '/v/x.mmd': 'x' });
    await store.openFile('/w/a.mmd');
    expect(localStorage.getItem('raviviz-tabs:/w')).toBe('{"paths":["/w/a.mmd"],"activePath":"/w/a.mmd"}');
    localStorage.setItem('raviviz-tabs:/v', '{"paths":');
    await store.openFolderByPath('/v');
    expect(localStorage.getItem('raviviz-tabs:/v')).toBeNull();
  });
});

describe('saving', () => {
  it('keeps a tab dirty when it was edited during the write, and reports failures even when silent', async () => {
    const store = await storeWith({ '/w/a.mmd': 'a' });
    await store.openFile('/w/a.mmd');
    const id = store.activeTabId;
    store.updateTabCode(id, 'a2');
    const saving = store.saveTab(id);
    store.updateTabCode(id, 'a3');
    await saving;
    expect(disk.files.get('/w/a.mmd')).toBe('a2');
    expect(store.activeTab).toMatchObject({ savedCode: 'a2', isDirty: true });
    disk.failing.add('/w/a.mmd');
    await store.saveTab(id, { silent: true });
    expect(toasts).toEqual(['Saved: a.mmd', 'Failed to save: a.mmd']);
  });

  it('saves the draft through the dialog and opens the saved file as a recent, active tab', async () => {
    const store = await storeWith({});
    store.setDraftCode('graph LR');
    disk.dialogPath = '/w/saved.mmd';
    await store.saveDraft();
    expect(service.saveFileAs.mock.calls[0][0]).toBe('graph LR');
    expect(service.saveFileAs.mock.calls[0][1]).toMatch(/^Diagram \d{4}-\d\d-\d\d at \d\d\.\d\d\.\d\d\.mmd$/);
    expect(names(store)).toEqual(['saved.mmd']);
    expect(store.recentFiles).toEqual(['/w/saved.mmd']);
  });

  /** `a.mmd` open in the active tab, under fake timers, with the autosave reaction running until `stop`. */
  async function autosaving() {
    vi.useFakeTimers();
    const store = await storeWith({ '/w/a.mmd': 'a' });
    await store.openFile('/w/a.mmd');
    const stop = $effect.root(() => {
      $effect(() => store.scheduleAutoSave());
    });
    return { store, id: store.activeTabId, stop };
  }

  it('writes the active dirty file tab 2000 ms after its first edit, however the typing goes on', async () => {
    const { store, id, stop } = await autosaving();
    store.updateTabCode(id, 'a1');
    flushSync();
    // Typing goes on at 600, 1200 and 1900 ms.
    for (const text of ['a12', 'a123']) {
      await vi.advanceTimersByTimeAsync(600);
      store.updateTabCode(id, text);
      flushSync();
    }
    await vi.advanceTimersByTimeAsync(700);
    store.updateTabCode(id, 'a1234');
    flushSync();
    await vi.advanceTimersByTimeAsync(99);
    expect(disk.writes).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(disk.writes).toEqual([['/w/a.mmd', 'a1234']]);
    expect(toasts).toEqual([]);
    stop();
  });

  it('saves an edit typed while the autosave was writing with the next autosave', async () => {
    const { store, id, stop } = await autosaving();
    store.updateTabCode(id, 'a1');
    flushSync();
    // The autosave starts, and a key comes while it compares with the disk.
    vi.advanceTimersByTime(2000);
    store.updateTabCode(id, 'a12');
    flushSync();
    await settle();
    expect(disk.writes).toEqual([['/w/a.mmd', 'a1']]);
    expect(store.activeTab?.isDirty).toBe(true);
    await vi.advanceTimersByTimeAsync(2000);
    expect(disk.writes).toEqual([['/w/a.mmd', 'a1'], ['/w/a.mmd', 'a12']]);
    expect(store.activeTab?.isDirty).toBe(false);
    stop();
  });

  it.each([
    { name: 'autosave off', setup: (s: Store) => s.toggleAutoSave(), expected: 'false' },
    { name: 'the draft active', setup: (s: Store) => s.setDraftCode('graph TD'), expected: null },
  ])('writes nothing with $name', async ({ setup, expected }) => {
    vi.useFakeTimers();
    const store = await storeWith({ '/w/a.mmd': 'a' });
    await store.openFile('/w/a.mmd');
    store.updateTabCode(store.activeTabId, 'edited');
    setup(store);
    const stop = $effect.root(() => {
      $effect(() => store.scheduleAutoSave());
    });
    flushSync();
    await vi.advanceTimersByTimeAsync(5000);
    expect(disk.writes).toEqual([]);
    expect(localStorage.getItem('raviviz-autosave')).toBe(expected);
    stop();
  });
});

describe('folders', () => {
  it('lists folders first, then names in natural order, without ignored names', async () => {
    const store = await storeWith(
      { '/w/b.mmd': '', '/w/A.mmd': '', '/w/z/x.mmd': '', '/w/node_modules/m.mmd': '', '/w/.DS_Store': '', '/w/c/y.mmd': '', '/w/d10.mmd': '', '/w/d2.mmd': '', '/w/c10/q.mmd': '' },
      '/w',
    );
    expect(store.tree.map((n) => n.name)).toEqual(['c', 'c10', 'z', 'A.mmd', 'b.mmd', 'd2.mmd', 'd10.mmd']);
    expect(store.rootPath).toBe('/w');
    expect(localStorage.getItem('raviviz-last-folder')).toBe('/w');
  });

  it('keeps the edits and the folder on Cancel to "Save all before switching?", and when a save fails', async () => {
    const store = await storeWith({ '/w/a.mmd': 'a', '/w/b.mmd': 'b', '/v/x.mmd': '' }, '/w');
    await store.openFile('/w/a.mmd');
    await store.openFile('/w/b.mmd');
    store.updateTabCode(store.tabs[0].id, 'a2');
    store.updateTabCode(store.tabs[1].id, 'b2');
    disk.answers = [false];
    await store.openFolderByPath('/v');
    expect(disk.questions).toEqual(['Unsaved changes in: a.mmd, b.mmd\n\nSave all before switching?']);
    expect(store.rootPath).toBe('/w');
    expect(store.tabs.map((t) => t.code)).toEqual(['a2', 'b2']);

    disk.failing.add('/w/b.mmd');
    disk.answers = [true];
    await store.openFolderByPath('/v');
    expect(store.rootPath).toBe('/w');
    expect(disk.files.get('/w/a.mmd')).toBe('a2');
    expect(toasts).toEqual(['Failed to save: b.mmd']);

    disk.failing.clear();
    disk.answers = [true];
    await store.openFolderByPath('/v');
    expect(store.rootPath).toBe('/v');
    expect(disk.files.get('/w/b.mmd')).toBe('b2');
  });

  it('shows an empty tree for a folder that cannot be listed, and forgets it as the last folder', async () => {
    const store = await storeWith({ '/w/a.mmd': '', '/v/x.mmd': '' }, '/w');
    disk.failing.add('/v');
    await store.openFolderByPath('/v');
    expect(store.rootPath).toBe('/v');
    expect(store.tree).toEqual([]);
    const next = new FileState();
    await next.restoreLastFolder();
    expect(localStorage.getItem('raviviz-last-folder')).toBeNull();
  });

  /** The next listing of the disk is taken when asked for and answered when `release` is called. */
  function holdNextListing(): () => void {
    let release!: () => void;
    const held = new Promise<void>((resolve) => (release = resolve));
    const list = service.readDir.getMockImplementation()!;
    service.readDir.mockImplementationOnce(async (dir: string) => {
      const entries = await list(dir);
      await held;
      return entries;
    });
    return release;
  }

  it('shows a file made while the folder is being listed', async () => {
    vi.useFakeTimers();
    const store = await storeWith({ '/w/a.mmd': '', '/v/x.mmd': '' }, '/w');
    const release = holdNextListing();
    const opening = store.openFolderByPath('/v');
    await settle();
    disk.put('/v/y.mmd', '');
    disk.emit({ create: { kind: 'file' } }, ['/v/y.mmd']);
    release();
    await opening;
    expect(store.tree.map((n) => n.name)).toEqual(['x.mmd']);
    await vi.advanceTimersByTimeAsync(treeRefreshDelayMs);
    expect(store.tree.map((n) => n.name)).toEqual(['x.mmd', 'y.mmd']);
  });

  it('keeps the folder opened last when one opened before it is listed later', async () => {
    const store = await storeWith({ '/w/a.mmd': '', '/v/x.mmd': '', '/u/y.mmd': '' }, '/w');
    const release = holdNextListing();
    const slow = store.openFolderByPath('/v');
    await settle();
    await store.openFolderByPath('/u');
    release();
    await slow;
    expect(store.rootPath).toBe('/u');
    expect(store.tree.map((n) => n.name)).toEqual(['y.mmd']);
    expect(localStorage.getItem('raviviz-last-folder')).toBe('/u');
    expect(store.recentFolders[0]).toBe('/u');
    expect([...disk.watches.keys()]).toEqual(['/u']);
  });

  it('offers the listings its tree was made from while they are watched', async () => {
    vi.useFakeTimers();
    const store = await storeWith({ '/w/a.mmd': '', '/w/d/x.mmd': '', '/v/b.mmd': '' }, '/w');
    const listed = (dir: string) => store.listing(dir)?.map((e) => e.name);
    expect(listed('/w')).toEqual(['a.mmd', 'd']);
    expect(listed('/w/d')).toBeUndefined();
    await store.toggleDir('/w/d');
    expect(listed('/w/d')).toEqual(['x.mmd']);
    disk.put('/w/b.mmd', '');
    disk.emit({ create: { kind: 'file' } }, ['/w/b.mmd']);
    await vi.advanceTimersByTimeAsync(treeRefreshDelayMs);
    expect(listed('/w')).toEqual(['a.mmd', 'd', 'b.mmd']);
    expect(listed('/w/d')).toEqual(['x.mmd']);
    await store.toggleDir('/w/d');
    expect(listed('/w/d')).toBeUndefined();
    await store.openFolderByPath('/v');
    expect(listed('/w')).toBeUndefined();
    expect(listed('/v')).toEqual(['b.mmd']);
  });

  it('keeps 8 recent folders, most recent first, and mirrors both lists natively', async () => {
    const files: Record<string, string> = { '/f/a.mmd': '' };
    for (let n = 1; n <= 9; n++) files[`/d${n}/x.mmd`] = '';
    const store = await storeWith(files);
    await store.openFile('/f/a.mmd');
    for (let n = 1; n <= 9; n++) await store.openFolderByPath(`/d${n}`);
    await store.openFolderByPath('/d5');
    const expected = ['/d5', '/d9', '/d8', '/d7', '/d6', '/d4', '/d3', '/d2'];
    expect(store.recentFolders).toEqual(expected);
    expect(JSON.parse(localStorage.getItem('raviviz-recent-folders')!)).toEqual(expected);
    expect(recentCalls().at(-1)).toEqual({ folders: expected, files: ['/f/a.mmd'] });
    expect(recentCalls()).toHaveLength(11);
  });

  it('does not reorder the recent files when an open file is opened again', async () => {
    const store = await storeWith({ '/w/a.mmd': '', '/w/b.mmd': '' });
    await store.openFile('/w/a.mmd');
    await store.openFile('/w/b.mmd');
    await store.openFile('/w/a.mmd');
    expect(store.recentFiles).toEqual(['/w/b.mmd', '/w/a.mmd']);
  });
});

describe('explorer operations', () => {
  it('creates distinct files within one second, opens them and marks the newest', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 2, 7, 9, 5, 30));
    const store = await storeWith({ '/w/a.mmd': '' }, '/w');
    await store.createFile('/w');
    await store.createFile('/w');
    expect(names(store)).toEqual(['Diagram 2026-03-07 at 09.05.30.mmd', 'Diagram 2026-03-07 at 09.05.30 (2).mmd']);
    expect(thumbnailCache.lastCreated).toBe('/w/Diagram 2026-03-07 at 09.05.30 (2).mmd');
    expect(store.recentFiles).toEqual([]);
    await store.createDir('/w');
    expect(store.tree.map((n) => n.name)).toContain('New Folder 2026-03-07 at 09.05.30');
  });

  it.each(['a/b.mmd', 'a\\b.mmd', '.', '..'])('refuses the name %s and touches nothing', async (name) => {
    const store = await storeWith({ '/w/a.mmd': '' }, '/w');
    await store.renameNode('/w/a.mmd', name);
    expect(service.rename).not.toHaveBeenCalled();
    expect(toasts).toEqual([`"${name}" is not a valid name: a name cannot be "." or ".." or contain "/" or "\\"`]);
  });

  it('renames a folder: open tabs inside follow, keep their names, and the watches move', async () => {
    const store = await storeWith({ '/w/d/x.mmd': 'x', '/w/d/e/y.mmd': 'y' }, '/w');
    await store.toggleDir('/w/d');
    await store.openFile('/w/d/x.mmd');
    await store.openFile('/w/d/e/y.mmd');
    await store.renameNode('/w/d', 'n');
    await settle();
    expect(store.tabs.map((t) => [t.path, t.name])).toEqual([
      ['/w/n/x.mmd', 'x.mmd'],
      ['/w/n/e/y.mmd', 'y.mmd'],
    ]);
    expect([...disk.watches.keys()].sort()).toEqual(['/w', '/w/n', '/w/n/e']);
    expect(thumbnailCache.lastCreated).toBe('');
  });

  it('deletes a folder after asking and closes its tabs without a question', async () => {
    const store = await storeWith({ '/w/d/x.mmd': 'x', '/w/dx.mmd': 'dx' }, '/w');
    await store.openFile('/w/dx.mmd');
    await store.openFile('/w/d/x.mmd');
    store.updateTabCode(store.activeTabId, 'edited');
    disk.answers = [true];
    await store.deleteNode('/w/d', true);
    expect(disk.questions).toEqual(['Delete "d" and all its contents? This cannot be undone.']);
    expect(names(store)).toEqual(['dx.mmd']);
    expect(active(store)).toBe('dx.mmd');
    expect(store.tree.map((n) => n.name)).toEqual(['dx.mmd']);
  });

  it('refreshes the tree 1000 ms after the last change, keeping what was expanded', async () => {
    vi.useFakeTimers();
    const store = await storeWith({ '/w/d/x.mmd': '' }, '/w');
    await store.toggleDir('/w/d');
    disk.put('/w/d/y.mmd', '');
    disk.emit({ create: { kind: 'file' } }, ['/w/d/y.mmd']);
    await vi.advanceTimersByTimeAsync(600);
    disk.put('/w/z.mmd', '');
    disk.emit({ create: { kind: 'file' } }, ['/w/z.mmd']);
    await vi.advanceTimersByTimeAsync(999);
    expect(store.tree.map((n) => n.name)).toEqual(['d']);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.tree.map((n) => n.name)).toEqual(['d', 'z.mmd']);
    expect(store.tree[0]).toMatchObject({ expanded: true, loaded: true });
    expect(store.tree[0].children.map((n) => n.name)).toEqual(['x.mmd', 'y.mmd']);
  });
});

describe('changes made outside', () => {
  it.each([
    { dirty: false, text: 'new', code: 'new', toast: [], shown: 'new' },
    { dirty: true, text: 'new', code: 'mine', toast: ['"a.mmd" was modified externally but has unsaved changes'], shown: undefined },
    { dirty: false, text: 'a', code: 'a', toast: [], shown: undefined },
  ])('a file changed on disk to "$text" while dirty=$dirty', async ({ dirty, text, code, toast, shown: expectedShown }) => {
    const store = await storeWith({ '/w/a.mmd': 'a' }, '/w');
    await store.openFile('/w/a.mmd');
    if (dirty) store.updateTabCode(store.activeTabId, 'mine');
    shown.length = 0;
    disk.put('/w/a.mmd', text);
    disk.emit({ modify: { kind: 'data', mode: 'any' } }, ['/w/a.mmd']);
    await settle();
    expect(store.activeTab!.code).toBe(code);
    expect(toasts).toEqual(toast);
    expect(shown[0]?.[0]).toBe(expectedShown);
  });

  it('closes clean tabs of a file deleted or renamed away, and keeps one with unsaved edits', async () => {
    const store = await storeWith({ '/w/a.mmd': 'a', '/w/b.mmd': 'b', '/w/c.mmd': 'c' }, '/w');
    for (const n of ['a', 'b', 'c']) await store.openFile(`/w/${n}.mmd`);
    store.updateTabCode(store.tabs[2].id, 'edited');
    store.switchTab(store.tabs[0].id);
    disk.files.delete('/w/a.mmd');
    disk.emit({ remove: { kind: 'file' } }, ['/w/a.mmd']);
    await disk.service().rename('/w/b.mmd', '/w/b2.mmd');
    disk.files.delete('/w/c.mmd');
    disk.emit({ modify: { kind: 'rename', mode: 'from' } }, ['/w/b.mmd', '/w/c.mmd']);
    await settle();
    expect(names(store)).toEqual(['c.mmd']);
    expect(store.activeTab).toMatchObject({ name: 'c.mmd', isDirty: true, code: 'edited' });
    expect(toasts).toEqual(['"a.mmd" was deleted externally', '"b.mmd" was deleted externally', '"c.mmd" was deleted externally']);
  });

  it('watches the folder of a file outside the open folder, once', async () => {
    const store = await storeWith({ '/w/a.mmd': '', '/o/x.mmd': '', '/o/y.mmd': '' }, '/w');
    await store.openFile('/o/x.mmd');
    await store.openFile('/o/y.mmd');
    expect(service.watchFolder.mock.calls.map(([p]) => p)).toEqual(['/w', '/o']);
    store.stopWatching();
    await settle();
    expect(disk.watches.size).toBe(0);
  });
});

describe('never writing over work by mistake', () => {
  const changedQuestion =
    'File Changed on Disk: "a.mmd" was changed on disk after it was opened or last saved.\n\n' +
    'Overwrite it with your edits, or reload it from disk and drop your edits? [Overwrite/Reload/Cancel]';

  /** A dirty tab of a.mmd whose file another program then rewrote, unseen by any watch. */
  async function changedUnderDirtyTab(): Promise<Store> {
    const store = await storeWith({ '/w/a.mmd': 'a' });
    await store.openFile('/w/a.mmd');
    store.updateTabCode(store.activeTabId, 'mine');
    disk.put('/w/a.mmd', 'theirs');
    shown.length = 0;
    return store;
  }

  it.each([
    { answer: 'Overwrite', choice: 0, onDisk: 'mine', tab: { code: 'mine', savedCode: 'mine', isDirty: false }, toasts: ['Saved: a.mmd'] },
    { answer: 'Reload', choice: 1, onDisk: 'theirs', tab: { code: 'theirs', savedCode: 'theirs', isDirty: false }, toasts: [] },
    { answer: 'Cancel', choice: 2, onDisk: 'theirs', tab: { code: 'mine', savedCode: 'a', isDirty: true }, toasts: [] },
    { answer: 'Escape', choice: undefined, onDisk: 'theirs', tab: { code: 'mine', savedCode: 'a', isDirty: true }, toasts: [] },
  ])('asks before saving over a file changed on disk: $answer', async ({ choice, onDisk, tab, toasts: expected }) => {
    const store = await changedUnderDirtyTab();
    if (choice !== undefined) disk.choices = [choice];
    await store.saveTab(store.activeTabId);
    expect(disk.questions).toEqual([changedQuestion]);
    expect(disk.files.get('/w/a.mmd')).toBe(onDisk);
    expect(store.activeTab).toMatchObject(tab);
    expect(toasts).toEqual(expected);
    expect(shown.map(([code]) => code)).toEqual(choice === 1 ? ['theirs'] : []);
  });

  it('asks before "Save all before switching?" writes over a changed file, and does not switch on Cancel', async () => {
    const store = await changedUnderDirtyTab();
    disk.dirs.add('/v');
    disk.answers = [true];
    disk.dialogPath = '/v';
    await store.openFolder();
    expect(disk.questions.at(-1)).toBe(changedQuestion);
    expect(disk.files.get('/w/a.mmd')).toBe('theirs');
    expect(store.rootPath).toBeNull();
  });

  it('never autosaves over a file changed on disk, and says so once per outside version', async () => {
    vi.useFakeTimers();
    const store = await changedUnderDirtyTab();
    const stop = $effect.root(() => {
      $effect(() => store.scheduleAutoSave());
    });
    flushSync();
    await vi.advanceTimersByTimeAsync(2000);
    // Leaving the tab and coming back runs the autosave again.
    store.setDraftCode('graph TD');
    store.switchTab(store.tabs.find((t) => t.name === 'a.mmd')!.id);
    flushSync();
    await vi.advanceTimersByTimeAsync(2000);
    expect(disk.writes).toEqual([]);
    expect(disk.files.get('/w/a.mmd')).toBe('theirs');
    expect(toasts).toEqual(['"a.mmd" was changed on disk: your edits are not saved automatically. Save to choose which to keep.']);
    // After the user chose, autosave goes on as before.
    disk.choices = [0];
    await store.saveTab(store.activeTabId, { silent: true });
    store.updateTabCode(store.activeTabId, 'mine again');
    flushSync();
    await vi.advanceTimersByTimeAsync(2000);
    expect(disk.writes).toEqual([['/w/a.mmd', 'mine'], ['/w/a.mmd', 'mine again']]);
    stop();
  });

  it('saves a file deleted on disk in its place again, without a question', async () => {
    const store = await storeWith({ '/w/a.mmd': 'a' });
    await store.openFile('/w/a.mmd');
    store.updateTabCode(store.activeTabId, 'mine');
    disk.files.delete('/w/a.mmd');
    await store.saveTab(store.activeTabId);
    expect(disk.questions).toEqual([]);
    expect(disk.files.get('/w/a.mmd')).toBe('mine');
  });

  it.each([
    { name: 'NUL bytes', bytes: [0x67, 0x72, 0x00, 0x01, 0xff] },
    { name: 'UTF-16 text', bytes: [0xff, 0xfe, 0x67, 0x00, 0x72, 0x00] },
  ])('refuses to open a file holding $name', async ({ bytes }) => {
    const store = await storeWith({}, undefined);
    disk.putBytes('/w/bin.mmd', bytes);
    await store.openFile('/w/bin.mmd');
    expect(names(store)).toEqual(['Draft']);
    expect(toasts).toEqual(['Cannot open "bin.mmd": it is not a text file (it holds NUL bytes).']);
  });

  it('shows a file that is not UTF-8, never autosaves it, and writes it only after the warning', async () => {
    vi.useFakeTimers();
    const store = await storeWith({});
    // "graph TD" and a Latin-1 "é" (0xE9), which UTF-8 cannot read.
    disk.putBytes('/w/latin.mmd', [...new TextEncoder().encode('graph TD\n  A[caf'), 0xe9, 0x5d]);
    await store.openFile('/w/latin.mmd');
    expect(store.activeTab).toMatchObject({ code: 'graph TD\n  A[caf\uFFFD]', notUtf8: true, isDirty: false });
    expect(toasts).toEqual(['"latin.mmd" is not valid UTF-8: bytes that cannot be read show as �. It is not saved automatically.']);
    const stop = $effect.root(() => {
      $effect(() => store.scheduleAutoSave());
    });
    store.updateTabCode(store.activeTabId, 'graph TD\n  A[café]');
    flushSync();
    await vi.advanceTimersByTimeAsync(5000);
    expect(disk.writes).toEqual([]);

    const warning =
      'Not UTF-8 Text: "latin.mmd" is not valid UTF-8 text. Saving writes it as UTF-8: the bytes shown as � are replaced for good.\n\nSave anyway? [Save Anyway/Cancel]';
    await store.saveTab(store.activeTabId);
    expect(disk.questions).toEqual([warning]);
    expect(disk.writes).toEqual([]);
    disk.choices = [0];
    await store.saveTab(store.activeTabId);
    expect(disk.writes).toEqual([['/w/latin.mmd', 'graph TD\n  A[café]']]);
    expect(store.activeTab!.notUtf8).toBeUndefined();
    stop();
  });

  it('keeps a clean tab as it is when its file turns binary on disk', async () => {
    const store = await storeWith({ '/w/a.mmd': 'a' }, '/w');
    await store.openFile('/w/a.mmd');
    disk.putBytes('/w/a.mmd', [0x00, 0x01]);
    disk.emit({ modify: { kind: 'data', mode: 'any' } }, ['/w/a.mmd']);
    await settle();
    expect(store.activeTab).toMatchObject({ code: 'a', savedCode: 'a', isDirty: false });
    expect(toasts).toEqual(['Cannot open "a.mmd": it is not a text file (it holds NUL bytes).']);
  });
});
