// The workspace: open tabs (files and at most one draft), the open folder
// with its tree, recent folders and files, and autosave. Every file
// operation goes through the file service; the active tab's text is kept in
// the diagram state; the open folder and the folders of open files are
// watched for outside changes. Everything runs on the page's event loop.

import { toast } from 'svelte-sonner';
import { flushPendingView } from '$lib/diagram/pendingView';
import { diagramState, setCode } from '$lib/diagram/state.svelte';
import type { Pan } from '$lib/diagram/types';
import { fs as hostFs, invoke } from '$lib/host';
import { readStored, readText, writeStored, writeText } from '$lib/storage.svelte';
import { fsService, type ChoiceOptions, type DirectoryEntry, type FileText, type UnwatchFn, type WatchEvent } from './fsService';
import { ignoredDirNames, ignoredFileNames } from './ignoredNames';
import { m } from './messages';
import { compareEntries } from './naturalOrder';
import { newFileName, newFolderName } from './newNames';
import { baseName, dirName, extensionOf, isWithin, joinPath, separatorOf } from './paths';
import { thumbnailCache } from './thumbnailCache.svelte';

export { ignoredDirNames, ignoredFileNames };

export interface EditorTab {
  id: string;
  path: string;
  name: string;
  code: string;
  savedCode: string;
  isDirty: boolean;
  isDraft?: boolean;
  /** The file's bytes are not all UTF-8: it is never autosaved, and saving asks first. */
  notUtf8?: boolean;
  pan?: Pan;
  zoom?: number;
}

export interface TreeNode {
  name: string;
  path: string;
  isDir: boolean;
  children: TreeNode[];
  expanded: boolean;
  loaded: boolean;
}

export interface OpenFileOptions {
  /** Put the file at the top of the recent files (default true). */
  recordRecent?: boolean;
  /** Make its tab the active one (default true). */
  activate?: boolean;
}

export const draftId = 'draft';
export const draftPath = '__draft__';
export const recentLimit = 8;
export const autoSaveDelayMs = 2000;
export const treeRefreshDelayMs = 1000;

export const storageKeys = {
  lastFolder: 'raviviz-last-folder',
  tabsPrefix: 'raviviz-tabs:',
  recentFolders: 'raviviz-recent-folders',
  recentFiles: 'raviviz-recent-files',
  autoSave: 'raviviz-autosave',
} as const;

const isBlank = (text: string) => text.trim() === '';

function freshDraft(): EditorTab {
  return { id: draftId, path: draftPath, name: 'Draft', code: '', savedCode: '', isDirty: false, isDraft: true };
}

function readPathList(key: string): string[] {
  const value = readStored<unknown>(key, []);
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : [];
}

/** A name the user may give a file or folder: one path segment. */
export function isValidEntryName(name: string): boolean {
  return name !== '.' && name !== '..' && !/[/\\]/.test(name);
}

/** Folder path → its entries as listed for the current tree. */
type Listings = Map<string, DirectoryEntry[]>;

/**
 * Lists a folder as tree nodes: ignored names dropped, folders first, then
 * names in natural order. The listing is kept in `listings`.
 */
async function listNodes(dir: string, listings: Listings): Promise<TreeNode[]> {
  const entries = await fsService.readDir(dir);
  listings.set(dir, entries);
  const nodes = entries
    .filter((e) => !(e.isDirectory ? ignoredDirNames.has(e.name) : ignoredFileNames.has(e.name)))
    .map((e) => ({ name: e.name, path: e.path, isDir: e.isDirectory, children: [], expanded: false, loaded: false }));
  return nodes.sort(compareEntries);
}

function findNode(nodes: TreeNode[], path: string): TreeNode | undefined {
  for (const node of nodes) {
    if (node.path === path) return node;
    if (node.isDir && isWithin(path, node.path)) {
      const found = findNode(node.children, path);
      if (found) return found;
    }
  }
  return undefined;
}

/** `fresh` takes over expanded, loaded and children of `old` nodes with the same path. */
function carryOver(fresh: TreeNode[], old: TreeNode[]): void {
  const byPath = new Map(old.map((node) => [node.path, node]));
  for (const node of fresh) {
    const before = byPath.get(node.path);
    if (before && before.isDir && node.isDir) {
      node.expanded = before.expanded;
      node.loaded = before.loaded;
      node.children = before.children;
    }
  }
}

/** Re-lists an expanded folder node and, in turn, its expanded folders. */
async function refreshNode(node: TreeNode, listings: Listings): Promise<void> {
  if (!node.isDir || !node.expanded) return;
  const children = await listNodes(node.path, listings);
  carryOver(children, node.children);
  await Promise.all(children.map((child) => refreshNode(child, listings)));
  node.children = children;
  node.loaded = true;
}

export class FileState {
  #tabs = $state<EditorTab[]>([freshDraft()]);
  #activeTabId = $state(draftId);
  #rootPath = $state<string | null>(null);
  #tree = $state<TreeNode[]>([]);
  #recentFolders = $state<string[]>(readPathList(storageKeys.recentFolders));
  #recentFiles = $state<string[]>(readPathList(storageKeys.recentFiles));
  #isAutoSave = $state(readText(storageKeys.autoSave) !== 'false');
  /** One watch per folder; the entry is there from the moment the watch is asked for. */
  #watches = new Map<string, Promise<UnwatchFn | null>>();
  #refreshTimer: ReturnType<typeof setTimeout> | undefined;
  /**
   * The listings the current tree was made from: the open folder and its
   * expanded (watched) folders, so others need not list them again.
   */
  #listings: Listings = new Map();
  /** Tab id → the outside version of its file that autosave last told the user of. */
  #reported = new Map<string, string>();

  get tabs(): EditorTab[] {
    return this.#tabs;
  }
  get activeTabId(): string {
    return this.#activeTabId;
  }
  get rootPath(): string | null {
    return this.#rootPath;
  }
  get tree(): TreeNode[] {
    return this.#tree;
  }
  get recentFolders(): string[] {
    return this.#recentFolders;
  }
  get recentFiles(): string[] {
    return this.#recentFiles;
  }
  get isAutoSave(): boolean {
    return this.#isAutoSave;
  }
  /**
   * The entries of `dir` as last listed for the tree, while the tree keeps
   * them up to date (the open folder, expanded folders); else undefined.
   */
  listing(dir: string): DirectoryEntry[] | undefined {
    return this.#rootPath !== null && isWithin(dir, this.#rootPath) ? this.#listings.get(dir) : undefined;
  }

  get activeTab(): EditorTab | undefined {
    return this.#tabs.find((tab) => tab.id === this.#activeTabId);
  }

  #tab(id: string): EditorTab | undefined {
    return this.#tabs.find((tab) => tab.id === id);
  }

  #draft(): EditorTab | undefined {
    return this.#tabs.find((tab) => tab.isDraft);
  }

  // Tabs

  async openFile(path: string, { recordRecent = true, activate = true }: OpenFileOptions = {}): Promise<void> {
    const open = this.#tabs.find((tab) => tab.path === path);
    if (open) {
      if (activate) this.switchTab(open.id);
      return;
    }
    const ext = extensionOf(path);
    if (ext !== 'mmd' && ext !== 'raviviz') {
      toast(m.file_unsupported_type({ ext }));
      return;
    }
    let file: FileText;
    try {
      file = await fsService.readDiagramFile(path);
    } catch (error) {
      console.error('[Workspace] read failed', path, error);
      toast(m.file_read_failed({ name: baseName(path) }));
      return;
    }
    if (file.binary) {
      toast(m.file_binary_refused({ name: baseName(path) }));
      return;
    }
    // The file may have been opened while it was being read.
    const opened = this.#tabs.find((tab) => tab.path === path);
    if (opened) {
      if (activate) this.switchTab(opened.id);
      return;
    }
    const code = file.text;
    const tab: EditorTab = { id: crypto.randomUUID(), path, name: baseName(path), code, savedCode: code, isDirty: false };
    if (!file.validUtf8) {
      tab.notUtf8 = true;
      toast(m.file_not_utf8_opened({ name: tab.name }));
    }
    const draft = this.#draft();
    if (draft && isBlank(draft.code)) this.#tabs.splice(this.#tabs.indexOf(draft), 1);
    this.#tabs.push(tab);
    if (activate) this.switchTab(tab.id);
    this.#persistOpenTabs();
    if (recordRecent) this.#addRecentFile(path);
    const dir = dirName(path);
    if (dir !== this.#rootPath) this.#watch(dir);
  }

  async closeTab(id: string): Promise<void> {
    const tab = this.#tab(id);
    if (!tab || tab.isDraft) return;
    if (tab.isDirty && !(await fsService.confirmDialog(m.tab_close_unsaved_confirm({ name: tab.name })))) return;
    const index = this.#tabs.indexOf(tab);
    if (index < 0) return;
    this.#tabs.splice(index, 1);
    if (this.#tabs.length === 0) this.#tabs.push(freshDraft());
    if (this.#activeTabId === id) {
      const next = this.#tabs[index] ?? this.#tabs[index - 1] ?? this.#tabs[0];
      this.switchTab(next.id);
    }
    this.#persistOpenTabs();
  }

  switchTab(id: string): void {
    const current = this.#tab(this.#activeTabId);
    if (current) this.#keepView(current);
    this.#activeTabId = id;
    const tab = this.#tab(id);
    if (tab) setCode(tab.code, { updateDiagram: true, resetPanZoom: true, pan: tab.pan, zoom: tab.zoom });
    this.#persistOpenTabs();
  }

  /** Stores the preview's pan and zoom in `tab`. */
  #keepView(tab: EditorTab): void {
    flushPendingView();
    tab.pan = diagramState.pan ? { ...diagramState.pan } : undefined;
    tab.zoom = diagramState.zoom;
  }

  updateTabCode(id: string, code: string): void {
    const tab = this.#tab(id);
    if (!tab) return;
    tab.code = code;
    tab.isDirty = tab.isDraft ? !isBlank(code) : code !== tab.savedCode;
  }

  /**
   * Saves a file tab on the user's request. A file changed on disk since it
   * was read, or one whose bytes are not UTF-8, is written only after the
   * user agreed.
   */
  async saveTab(id: string, { silent = false }: { silent?: boolean } = {}): Promise<void> {
    await this.#saveOnPurpose(id, silent);
  }

  /** `saveTab`; true when the file was written. */
  async #saveOnPurpose(id: string, silent: boolean): Promise<boolean> {
    const tab = this.#tab(id);
    if (!tab || tab.isDraft) return false;
    const code = tab.code;
    if ((await this.#diskChange(tab)) !== null) {
      const choice = await this.#ask(m.file_changed_on_disk_confirm({ name: tab.name }), {
        title: m.file_changed_on_disk_title(),
        labels: [m.file_overwrite(), m.file_reload(), m.dialog_cancel()],
      });
      if (choice === 1) await this.#reload(tab);
      if (choice !== 0) return false;
    }
    if (tab.notUtf8) {
      const choice = await this.#ask(m.file_not_utf8_confirm({ name: tab.name }), {
        title: m.file_not_utf8_title(),
        labels: [m.file_save_anyway(), m.dialog_cancel()],
      });
      if (choice !== 0) return false;
    }
    return this.#write(tab, code, silent);
  }

  /** A question of the save; a dialog that fails answers "do nothing". */
  #ask(message: string, options: ChoiceOptions): Promise<number> {
    return fsService.chooseDialog(message, options).catch((error) => {
      console.error('[Workspace] question failed', error);
      return options.labels.length - 1;
    });
  }

  /**
   * The autosave of a dirty file tab: never over a file changed on disk
   * (the user is told once per outside version), nor one that is not UTF-8.
   */
  async #autoSave(id: string): Promise<void> {
    const tab = this.#tab(id);
    if (!tab || tab.isDraft || tab.notUtf8) return;
    const code = tab.code;
    const outside = await this.#diskChange(tab);
    if (outside !== null) {
      this.#noteOutsideChange(tab, outside, m.file_changed_not_autosaved({ name: tab.name }));
      return;
    }
    await this.#write(tab, code, true);
  }

  /**
   * The text on disk when it differs from what the tab last read or wrote,
   * else null. A file that is gone changed nothing (saving makes it again);
   * a file that cannot be read is left to the write to report.
   */
  async #diskChange(tab: EditorTab): Promise<string | null> {
    const path = tab.path;
    try {
      const file = await fsService.readDiagramFile(path);
      return file.binary || file.text !== tab.savedCode ? file.text : null;
    } catch (error) {
      if (await hostFs.exists(path).catch(() => true)) console.warn('[Workspace] could not compare with the disk', path, error);
      return null;
    }
  }

  /** Shows `message` unless the user was told of this version on disk already. */
  #noteOutsideChange(tab: EditorTab, diskText: string, message: string): void {
    if (this.#reported.get(tab.id) === diskText) return;
    this.#reported.set(tab.id, diskText);
    toast(message);
  }

  /** Replaces the tab's text with the file on disk; the tab's edits are dropped. */
  async #reload(tab: EditorTab): Promise<void> {
    let file: FileText;
    try {
      file = await fsService.readDiagramFile(tab.path);
    } catch (error) {
      console.error('[Workspace] reload failed', tab.path, error);
      toast(m.file_read_failed({ name: tab.name }));
      return;
    }
    if (file.binary) toast(m.file_binary_refused({ name: tab.name }));
    else this.#takeDiskText(tab, file);
  }

  /** The tab shows `file` as its clean text. */
  #takeDiskText(tab: EditorTab, file: FileText): void {
    tab.code = file.text;
    tab.savedCode = file.text;
    tab.isDirty = false;
    if (file.validUtf8) delete tab.notUtf8;
    else tab.notUtf8 = true;
    this.#reported.delete(tab.id);
    if (tab.id === this.#activeTabId) setCode(file.text, { updateDiagram: true });
  }

  /** Writes `code` to a file tab's file; true when it was written. Later edits keep the tab dirty. */
  async #write(tab: EditorTab, code: string, silent: boolean): Promise<boolean> {
    try {
      await fsService.writeTextFile(tab.path, code);
    } catch (error) {
      console.error('[Workspace] save failed', tab.path, error);
      toast(m.file_save_failed({ name: tab.name }));
      return false;
    }
    tab.savedCode = code;
    tab.isDirty = tab.code !== code;
    delete tab.notUtf8;
    this.#reported.delete(tab.id);
    if (!silent) toast(m.file_saved({ name: tab.name }));
    return true;
  }

  /** SavedTabs of the current tabs, under the open folder or the first file tab's folder. */
  #persistOpenTabs(): void {
    const files = this.#tabs.filter((tab) => !tab.isDraft);
    const folder = this.#rootPath ?? (files.length > 0 ? dirName(files[0].path) : null);
    if (folder === null) return;
    const active = this.#tab(this.#activeTabId);
    writeStored(storageKeys.tabsPrefix + folder, {
      paths: files.map((tab) => tab.path),
      activePath: active && !active.isDraft ? active.path : null,
    });
  }

  // The draft

  /** `fit`: the preview fits the new diagram instead of keeping the draft's pan and zoom. */
  setDraftCode(code: string, { fit = false }: { fit?: boolean } = {}): void {
    let draft = this.#draft();
    if (!draft) {
      this.#tabs.unshift(freshDraft());
      draft = this.#tabs[0];
    }
    if (fit) {
      delete draft.pan;
      delete draft.zoom;
    }
    draft.code = code;
    draft.isDirty = !isBlank(code);
    this.switchTab(draft.id);
  }

  /**
   * Opens a diagram link: `load` replaces the diagram state from the link;
   * source that differs from what the page held goes into the draft, which
   * becomes the active tab (the tab shown before keeps its view). The editor,
   * the preview and the draft then agree, and the draft, holding work, stays
   * open when a folder is opened. A link of the source the page already
   * holds (the address's own mirror, after a reload) changes no tab.
   */
  openLinkInDraft(load: () => void): void {
    const current = this.#tab(this.#activeTabId);
    const before = { code: diagramState.code, pan: diagramState.pan, zoom: diagramState.zoom };
    load();
    if (diagramState.code === before.code) return;
    let draft = this.#draft();
    if (!draft) {
      this.#tabs.unshift(freshDraft());
      draft = this.#tabs[0];
    }
    if (current && current !== draft) {
      current.pan = before.pan ? { ...before.pan } : undefined;
      current.zoom = before.zoom;
    }
    this.#activeTabId = draft.id;
    this.#persistOpenTabs();
    draft.code = diagramState.code;
    draft.isDirty = !isBlank(draft.code);
  }

  clearDraft(): void {
    const draft = this.#draft();
    if (!draft) return;
    draft.code = '';
    draft.savedCode = '';
    draft.isDirty = false;
  }

  async saveDraft(): Promise<void> {
    const code = this.#draft()?.code ?? diagramState.code;
    let saved;
    try {
      saved = await fsService.saveFileAs(code, newFileName(new Date()), this.#rootPath);
    } catch (error) {
      console.error('[Workspace] draft save failed', error);
      toast(m.file_save_failed({ name: m.tab_draft() }));
      return;
    }
    if (!saved) return;
    this.clearDraft();
    await this.openFile(saved.path);
  }

  // Folders

  /** Offers to save dirty file tabs; false when the switch must not go on. */
  async #settleDirtyTabs(): Promise<boolean> {
    const dirty = this.#tabs.filter((tab) => tab.isDirty && !tab.isDraft);
    if (dirty.length === 0) return true;
    const names = dirty.map((tab) => tab.name).join(', ');
    if (!(await fsService.confirmDialog(m.folder_switch_unsaved_confirm({ names })))) return false;
    const saved = [];
    // One after the other: each may ask a question of its own.
    for (const tab of dirty) saved.push(await this.#saveOnPurpose(tab.id, true));
    return saved.every(Boolean);
  }

  async openFolder(): Promise<void> {
    if (!(await this.#settleDirtyTabs())) return;
    const folder = await fsService.openFolderDialog({ folder: this.#rootPath });
    if (folder === null || folder === this.#rootPath) return;
    await this.#switchFolderQuietly(folder);
  }

  async openFolderByPath(path: string): Promise<void> {
    if (path === this.#rootPath) return;
    if (!(await this.#settleDirtyTabs())) return;
    await this.#switchFolderQuietly(path);
  }

  async restoreLastFolder(): Promise<void> {
    const folder = readText(storageKeys.lastFolder);
    if (!folder) return;
    try {
      await this.#switchFolder(folder);
    } catch (error) {
      console.error('[Workspace] could not reopen', folder, error);
      writeText(storageKeys.lastFolder, null);
    }
  }

  async #switchFolderQuietly(folder: string): Promise<void> {
    try {
      await this.#switchFolder(folder);
    } catch (error) {
      console.error('[Workspace] could not open', folder, error);
    }
  }

  /**
   * Rejects when the folder cannot be listed; the folder is open then, with
   * an empty tree. The folder is watched before it is listed, so a change
   * made while it opens reaches the tree; the tree is shown from the listing
   * before the recent list and the tabs are seen to.
   */
  async #switchFolder(folder: string): Promise<void> {
    this.#persistOpenTabs();
    this.stopWatching();
    this.#watch(folder);
    const listings: Listings = new Map();
    const listing = listNodes(folder, listings);
    const draft = this.#draft();
    const kept = draft && !isBlank(draft.code) ? draft : freshDraft();
    this.#tabs = [kept];
    this.#activeTabId = kept.id;
    setCode(kept.code, { updateDiagram: true });
    this.#rootPath = folder;
    this.#tree = [];
    this.#listings = new Map();
    let nodes: TreeNode[];
    try {
      nodes = await listing;
    } catch (error) {
      if (this.#rootPath === folder) {
        this.#unwatch(folder);
        this.#rememberFolder(folder);
      }
      throw error;
    }
    // Another folder was opened meanwhile.
    if (this.#rootPath !== folder) return;
    this.#tree = nodes;
    this.#listings = listings;
    this.#rememberFolder(folder);
    await this.#restoreTabs(folder);
  }

  /** `folder` is the last folder and heads the recent folders. */
  #rememberFolder(folder: string): void {
    writeText(storageKeys.lastFolder, folder);
    this.#addRecentFolder(folder);
  }

  async #restoreTabs(folder: string): Promise<void> {
    const key = storageKeys.tabsPrefix + folder;
    if (readText(key) === null) return;
    const saved = readStored<unknown>(key, null);
    const paths = (saved as { paths?: unknown } | null)?.paths;
    if (!Array.isArray(paths)) {
      writeText(key, null);
      return;
    }
    for (const path of paths) {
      if (typeof path === 'string') await this.openFile(path, { recordRecent: false, activate: false });
    }
    // A draft with text in view (a link the page started with) stays in view.
    const shown = this.#tab(this.#activeTabId);
    if (shown?.isDraft && !isBlank(shown.code)) return;
    const activePath = (saved as { activePath?: unknown }).activePath;
    const target = this.#tabs.find((tab) => tab.path === activePath) ?? this.#tabs.find((tab) => !tab.isDraft);
    if (target) this.switchTab(target.id);
  }

  // Recent lists

  #addRecentFolder(path: string): void {
    this.#recentFolders = this.#pushRecent(storageKeys.recentFolders, path);
    this.#sendRecent();
  }

  #addRecentFile(path: string): void {
    this.#recentFiles = this.#pushRecent(storageKeys.recentFiles, path);
    this.#sendRecent();
  }

  #pushRecent(key: string, path: string): string[] {
    const list = [path, ...readPathList(key).filter((entry) => entry !== path)].slice(0, recentLimit);
    writeStored(key, list);
    return list;
  }

  /** Mirrors both lists in the native Open Recent menu. */
  #sendRecent(): void {
    sendRecentLists(this.#recentFolders, this.#recentFiles);
  }

  // Tree

  async refreshTree(): Promise<void> {
    const root = this.#rootPath;
    if (root === null) return;
    const listings: Listings = new Map();
    const nodes = await listNodes(root, listings);
    carryOver(nodes, this.#tree);
    await Promise.all(nodes.map((node) => refreshNode(node, listings)));
    if (this.#rootPath !== root) return;
    this.#tree = nodes;
    this.#listings = listings;
  }

  #refreshTreeSoon(): void {
    clearTimeout(this.#refreshTimer);
    this.#refreshTimer = setTimeout(() => {
      this.refreshTree().catch((error) => console.error('[Workspace] tree refresh failed', error));
    }, treeRefreshDelayMs);
  }

  async toggleDir(path: string): Promise<void> {
    const node = findNode(this.#tree, path);
    if (!node || !node.isDir) return;
    node.expanded = !node.expanded;
    if (node.expanded) {
      // Watched before it is listed: a change in between reaches the tree.
      this.#watch(path);
      if (!node.loaded) {
        try {
          node.children = await listNodes(path, this.#listings);
          node.loaded = true;
        } catch (error) {
          console.error('[Workspace] could not list', path, error);
          this.#unwatch(path);
        }
      }
    } else {
      this.#unwatch(path);
      // No longer watched: its listing may go out of date.
      for (const dir of [...this.#listings.keys()]) if (isWithin(dir, path)) this.#listings.delete(dir);
    }
    this.#tree = [...this.#tree];
  }

  async #createUnique(dir: string, name: (copy: number) => string, create: (path: string) => Promise<void>): Promise<string> {
    for (let copy = 1; ; copy++) {
      const path = joinPath(dir, name(copy));
      if (copy < 100 && (await hostFs.exists(path))) continue;
      await create(path);
      return path;
    }
  }

  /** Expands `dir` in the tree when it is a collapsed folder node there. */
  async #reveal(dir: string): Promise<void> {
    const node = findNode(this.#tree, dir);
    if (node && node.isDir && !node.expanded) await this.toggleDir(dir);
  }

  async createFile(dir: string): Promise<void> {
    try {
      const now = new Date();
      const path = await this.#createUnique(dir, (copy) => newFileName(now, copy), (p) => fsService.createFile(p));
      thumbnailCache.setLastCreated(path);
      await this.refreshTree();
      await this.#reveal(dir);
      await this.openFile(path, { recordRecent: false });
    } catch (error) {
      console.error('[Workspace] create file failed', dir, error);
      toast(m.explorer_create_file_failed({ dir: baseName(dir) }));
    }
  }

  async createDir(dir: string): Promise<void> {
    try {
      const now = new Date();
      await this.#createUnique(dir, (copy) => newFolderName(now, copy), (p) => fsService.createDir(p));
      await this.refreshTree();
      await this.#reveal(dir);
    } catch (error) {
      console.error('[Workspace] create folder failed', dir, error);
      toast(m.explorer_create_folder_failed());
    }
  }

  async renameNode(path: string, newName: string): Promise<void> {
    if (!isValidEntryName(newName)) {
      toast(m.explorer_rename_invalid({ name: newName }));
      return;
    }
    try {
      const newPath = joinPath(dirName(path), newName);
      const sep = separatorOf(path);
      const oldPrefix = path + sep;
      const newPrefix = newPath + sep;
      await fsService.rename(path, newPath);
      for (const tab of this.#tabs) {
        if (tab.isDraft) continue;
        if (tab.path === path) {
          tab.path = newPath;
          tab.name = newName;
        } else if (tab.path.startsWith(oldPrefix)) {
          tab.path = newPrefix + tab.path.slice(oldPrefix.length);
        }
      }
      for (const watched of [...this.#watches.keys()]) {
        if (watched === path || watched.startsWith(oldPrefix)) {
          this.#unwatch(watched);
          this.#watch(watched === path ? newPath : newPrefix + watched.slice(oldPrefix.length));
        }
      }
      thumbnailCache.setLastCreated('');
      await this.refreshTree();
    } catch (error) {
      console.error('[Workspace] rename failed', path, error);
      toast(m.explorer_rename_failed());
    }
  }

  async deleteNode(path: string, recursive: boolean): Promise<void> {
    const name = baseName(path);
    const question = recursive ? m.explorer_delete_folder_confirm({ name }) : m.explorer_delete_file_confirm({ name });
    if (!(await fsService.confirmDialog(question))) return;
    try {
      await fsService.deleteNode(path, recursive);
      const prefix = path + separatorOf(path);
      const gone = (tab: EditorTab) => !tab.isDraft && (tab.path === path || (recursive && tab.path.startsWith(prefix)));
      const wasActive = this.#tabs.some((tab) => gone(tab) && tab.id === this.#activeTabId);
      this.#tabs = this.#tabs.filter((tab) => !gone(tab));
      if (this.#tabs.length === 0) this.#tabs.push(freshDraft());
      if (wasActive) {
        const next = this.#tabs[0];
        this.#keepView(next);
        this.switchTab(next.id);
      }
      await this.refreshTree();
    } catch (error) {
      console.error('[Workspace] delete failed', path, error);
      toast(m.explorer_delete_failed({ name }));
    }
  }

  // Autosave

  toggleAutoSave(): void {
    this.#isAutoSave = !this.#isAutoSave;
    writeText(storageKeys.autoSave, String(this.#isAutoSave));
  }

  /**
   * Starts one autosave timer while autosave is on and the active tab is a
   * dirty file tab; returns its cancel. Run it in an effect: it depends on
   * the switch, the tab list, the active tab, its dirty flag and the text
   * last saved, not on the text, so typing does not restart the timer, and
   * edits typed while a save was writing get a timer of their own.
   */
  scheduleAutoSave(): (() => void) | undefined {
    if (!this.#isAutoSave) return undefined;
    const tab = this.#tabs.find((t) => t.id === this.#activeTabId);
    void tab?.savedCode;
    if (!tab || tab.isDraft || !tab.isDirty || tab.notUtf8) return undefined;
    const id = tab.id;
    const timer = setTimeout(() => void this.#autoSave(id), autoSaveDelayMs);
    return () => clearTimeout(timer);
  }

  // Watching

  #watch(path: string): void {
    if (this.#watches.has(path)) return;
    const started = fsService.watchFolder(path, (event) => this.handleWatchEvent(event)).catch((error) => {
      console.error('[Workspace] could not watch', path, error);
      if (this.#watches.get(path) === started) this.#watches.delete(path);
      return null;
    });
    this.#watches.set(path, started);
  }

  #unwatch(path: string): void {
    const started = this.#watches.get(path);
    if (!started) return;
    this.#watches.delete(path);
    void started.then((stop) => stop?.());
  }

  stopWatching(): void {
    for (const path of [...this.#watches.keys()]) this.#unwatch(path);
    clearTimeout(this.#refreshTimer);
  }

  async handleWatchEvent(event: WatchEvent): Promise<void> {
    this.#refreshTreeSoon();
    const type = event.type;
    if (typeof type !== 'object' || type === null) return;
    if ('modify' in type) {
      for (const path of event.paths) {
        if (type.modify.kind === 'rename' && !(await hostFs.exists(path).catch(() => false))) this.#removedOutside(path);
        else await this.#reloadFromDisk(path);
      }
    } else if ('remove' in type) {
      for (const path of event.paths) this.#removedOutside(path);
    }
  }

  /** Closes the clean tabs of a removed path; tabs with unsaved edits stay open. */
  #removedOutside(path: string): void {
    const affected = this.#tabs.filter((tab) => !tab.isDraft && isWithin(tab.path, path));
    for (const tab of affected) toast(m.file_deleted_externally({ name: tab.name }));
    const closing = new Set(affected.filter((tab) => !tab.isDirty).map((tab) => tab.id));
    if (closing.size > 0) {
      const wasActive = closing.has(this.#activeTabId);
      this.#tabs = this.#tabs.filter((tab) => !closing.has(tab.id));
      if (this.#tabs.length === 0) {
        this.#tabs = [freshDraft()];
        this.#activeTabId = draftId;
        setCode('', { updateDiagram: true });
      } else if (wasActive) {
        const next = this.#tabs[0];
        this.#activeTabId = next.id;
        setCode(next.code, { updateDiagram: true });
      }
    }
    thumbnailCache.invalidate(path);
  }

  async #reloadFromDisk(path: string): Promise<void> {
    if (!this.#tabs.some((tab) => tab.path === path)) return;
    let file: FileText;
    try {
      file = await fsService.readDiagramFile(path);
    } catch {
      return;
    }
    const tab = this.#tabs.find((t) => t.path === path);
    if (!tab || file.text === tab.savedCode) return;
    // The tab keeps its text; saving it then asks first.
    if (tab.isDirty) {
      toast(m.file_modified_externally({ name: tab.name }));
    } else if (file.binary) {
      toast(m.file_binary_refused({ name: tab.name }));
    } else {
      this.#takeDiskText(tab, file);
    }
    thumbnailCache.invalidate(path);
  }
}

/** Sends the recent lists to the native Open Recent menu, without waiting; failures change nothing. */
export function sendRecentLists(folders: string[], files: string[]): void {
  invoke('update_recent', { folders: [...folders], files: [...files] }).catch((error) =>
    console.warn('[Workspace] update_recent failed', error),
  );
}

/** The page's workspace. */
export const fileState = new FileState();

/** The autosave reaction: call it inside an effect, which runs its cleanup on every change. */
export const scheduleAutoSave = (): (() => void) | undefined => fileState.scheduleAutoSave();
