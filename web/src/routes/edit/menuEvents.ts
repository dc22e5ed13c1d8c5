// Routes the native menu's clicks ("menu" events) to the workspace and the
// page. Open Recent ids end in the index of the entry in the page's own
// recent lists ("open-recent-file-{generation}-{index}").

import { links } from './links';

export interface MenuTargets {
  workspace: {
    recentFolders: string[];
    recentFiles: string[];
    activeTab: { id: string; code: string; name: string; isDraft?: boolean } | undefined;
    openFile(path: string): Promise<void>;
    openFolder(): Promise<void>;
    openFolderByPath(path: string): Promise<void>;
    saveDraft(): Promise<void>;
    saveTab(id: string): Promise<void>;
    closeTab(id: string): Promise<void>;
  };
  files: {
    openFile(): Promise<{ handle: { path: string } } | null>;
    saveFileAs(code: string, defaultName?: string): Promise<{ path: string } | null>;
  };
  toggleExplorer(): void;
  toggleEditor(): void;
  togglePresentation(): Promise<void>;
  openAddress(address: string): Promise<unknown>;
}

/** The entry of `list` that the id's last "-" segment points at, if any. */
function recentEntry(id: string, list: string[]): string | undefined {
  const text = id.slice(id.lastIndexOf('-') + 1);
  if (!/^\d+$/.test(text)) return undefined;
  return list[Number(text)];
}

export async function handleMenuEvent(id: string, t: MenuTargets): Promise<void> {
  const w = t.workspace;
  if (id.startsWith('open-recent-folder-')) {
    const folder = recentEntry(id, w.recentFolders);
    if (folder !== undefined) await w.openFolderByPath(folder);
    return;
  }
  if (id.startsWith('open-recent-file-')) {
    const file = recentEntry(id, w.recentFiles);
    if (file !== undefined) await w.openFile(file);
    return;
  }
  const tab = w.activeTab;
  switch (id) {
    case 'open-file': {
      const picked = await t.files.openFile();
      if (picked) await w.openFile(picked.handle.path);
      break;
    }
    case 'open-folder':
      await w.openFolder();
      break;
    case 'save':
      if (tab?.isDraft) await w.saveDraft();
      else if (tab) await w.saveTab(tab.id);
      break;
    case 'save-as':
      if (tab?.isDraft) await w.saveDraft();
      else if (tab) {
        const saved = await t.files.saveFileAs(tab.code, tab.name);
        if (saved) await w.openFile(saved.path);
      }
      break;
    case 'close-tab':
      if (tab) await w.closeTab(tab.id);
      break;
    case 'toggle-explorer':
      t.toggleExplorer();
      break;
    case 'toggle-editor':
      t.toggleEditor();
      break;
    case 'toggle-presentation':
      await t.togglePresentation();
      break;
    case 'help-github':
      await t.openAddress(links.repositoryUrl);
      break;
    case 'help-issue':
      await t.openAddress(links.newIssueUrl);
      break;
    case 'help-changelog':
      await t.openAddress(links.changelogUrl);
      break;
  }
}
