// What the editor's shortcuts and Vim commands do to the workspace.
import { draftFileName } from './draftName';
import { activeTab, type EditorWorkspace } from './workspace';

export interface FileCommandContext {
  /** The workspace at the time of the command. */
  workspace(): EditorWorkspace;
  /** The diagram's current source (the draft's text). */
  code(): string;
  /** Asks the window to close, through its close guard. */
  closeWindow(): Promise<unknown>;
  now?(): Date;
}

export function fileCommands({ workspace: current, code, closeWindow, now = () => new Date() }: FileCommandContext) {
  const fileTab = () => {
    const workspace = current();
    const tab = activeTab(workspace);
    return tab && !tab.isDraft ? tab : undefined;
  };

  /** Saves the draft (or the bare diagram) as a new file and opens it in the draft's place. */
  async function saveDraftAsFile(): Promise<void> {
    const workspace = current();
    const saved = await workspace.saveFileAs(code(), draftFileName(now()));
    if (!saved) return;
    workspace.clearDraft();
    await workspace.openFile(saved.path);
  }

  return {
    /** Ctrl+S. */
    async save(): Promise<void> {
      const workspace = current();
      const tab = activeTab(workspace);
      if (tab?.isDraft) await workspace.saveDraft();
      else if (tab) await workspace.saveTab(tab.id);
    },
    /** Ctrl+Shift+S: a copy; the tab keeps its file. */
    async saveAs(): Promise<void> {
      const workspace = current();
      const tab = activeTab(workspace);
      if (tab) await workspace.saveFileAs(tab.code, tab.name);
    },
    /** Ctrl+W. */
    async closeTab(): Promise<void> {
      const workspace = current();
      const tab = activeTab(workspace);
      if (tab) await workspace.closeTab(tab.id);
    },
    /** Ctrl+T. */
    async newFile(): Promise<void> {
      const workspace = current();
      if (workspace.rootPath) await workspace.createFile(workspace.rootPath);
    },
    /** Vim `:w`. */
    async write(): Promise<void> {
      const workspace = current();
      const tab = fileTab();
      if (tab) await workspace.saveTab(tab.id);
      else await saveDraftAsFile();
    },
    /** Vim `:q`: the window closes only when no file tab is open. */
    async quit(): Promise<void> {
      const workspace = current();
      const tab = fileTab();
      if (tab) await workspace.closeTab(tab.id);
      else if (workspace.tabs.every((t) => t.isDraft)) await closeWindow();
    },
    /** Vim `:wq`: the tab closes once its save has finished, and only when it succeeded. */
    async writeQuit(): Promise<void> {
      const workspace = current();
      const tab = fileTab();
      if (!tab) return saveDraftAsFile();
      const saved = await workspace.saveTab(tab.id);
      // A failed save answers false or leaves the tab dirty; the tab stays open.
      if (saved === false || workspace.tabs.find((t) => t.id === tab.id)?.isDirty) return;
      await workspace.closeTab(tab.id);
    },
  };
}
