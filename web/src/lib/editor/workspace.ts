// What the editor needs of the file workspace: the open tabs, which one is
// active, the open folder, and the file operations its shortcuts and Vim
// commands call. The workspace store provides it; a page without one uses
// `noWorkspace`.

export interface EditorTab {
  id: string;
  name: string;
  code: string;
  isDraft?: boolean;
  /** Unsaved edits; a failed save leaves it set. */
  isDirty?: boolean;
}

export interface EditorWorkspace {
  readonly tabs: readonly EditorTab[];
  readonly activeTabId: string | null;
  readonly rootPath: string | null;
  updateTabCode(id: string, code: string): void;
  /** Writes a file tab; a failure answers false or leaves the tab dirty. */
  saveTab(id: string): Promise<unknown>;
  saveDraft(): Promise<unknown>;
  closeTab(id: string): unknown;
  createFile(folder: string): Promise<unknown>;
  clearDraft(): void;
  openFile(path: string): Promise<unknown>;
  /** The save dialog, then the write; null when the user cancels. */
  saveFileAs(text: string, defaultName: string): Promise<{ path: string; name: string } | null>;
}

/** No folder, no tabs: the editor shows the diagram state's own code. */
export const noWorkspace: EditorWorkspace = {
  tabs: [],
  activeTabId: null,
  rootPath: null,
  updateTabCode: () => {},
  saveTab: async () => {},
  saveDraft: async () => {},
  closeTab: () => {},
  createFile: async () => {},
  clearDraft: () => {},
  openFile: async () => {},
  saveFileAs: async () => null,
};

/** The active tab, if any. */
export function activeTab(workspace: EditorWorkspace): EditorTab | undefined {
  return workspace.tabs.find((tab) => tab.id === workspace.activeTabId);
}
