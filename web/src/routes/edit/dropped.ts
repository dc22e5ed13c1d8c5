// Opens what was dropped on the window, one path after another: a folder
// becomes the open folder, anything else goes to the workspace as a file
// (which refuses other types with its own message).

export interface DropTargets {
  stat(path: string): Promise<{ isDirectory: boolean }>;
  workspace: {
    openFolderByPath(path: string): Promise<void>;
    openFile(path: string): Promise<void>;
  };
}

export async function openDropped(paths: string[], t: DropTargets): Promise<void> {
  for (const path of paths) {
    try {
      if ((await t.stat(path)).isDirectory) await t.workspace.openFolderByPath(path);
      else await t.workspace.openFile(path);
    } catch (error) {
      console.warn('[MainPage] could not open dropped path', path, error);
    }
  }
}
