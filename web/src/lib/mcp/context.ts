// The editor context that the page pushes to the bridge while the MCP switch
// is on. It is built from the workspace store's in-memory state only: the
// disk is never read here.

/** What the context needs of an explorer tree node. */
export interface ContextTreeNode {
  name: string;
  path: string;
  isDir: boolean;
  loaded: boolean;
  children: readonly ContextTreeNode[];
}

/** What the context needs of a tab. */
export interface ContextTab {
  id: string;
  path: string;
  name: string;
  isDraft?: boolean;
}

/** What the context needs of the workspace store. */
export interface ContextSource {
  readonly tabs: readonly ContextTab[];
  readonly activeTabId: string | null;
  readonly rootPath: string | null;
  readonly tree: readonly ContextTreeNode[];
}

export interface MmdFile {
  path: string;
  name: string;
}

export interface ActiveTab {
  path: string | null;
  name: string;
  is_draft: boolean;
}

export interface ContextData {
  folder: string | null;
  files: MmdFile[];
  active_tab: ActiveTab | null;
}

const DIAGRAM_EXTENSIONS = ['.mmd', '.raviviz'];

/**
 * The diagram files the explorer tree has read, depth first in the tree's
 * own order: directories only once loaded and never the ignored ones, files
 * whose names end in ".mmd" or ".raviviz" (case-sensitive).
 */
export function collectMmdFiles(nodes: readonly ContextTreeNode[], ignoredDirNames: ReadonlySet<string>): MmdFile[] {
  const files: MmdFile[] = [];
  const visit = (level: readonly ContextTreeNode[]) => {
    for (const node of level) {
      if (node.isDir) {
        if (node.loaded && !ignoredDirNames.has(node.name)) visit(node.children);
      } else if (DIAGRAM_EXTENSIONS.some((ext) => node.name.endsWith(ext))) {
        files.push({ path: node.path, name: node.name });
      }
    }
  };
  visit(nodes);
  return files;
}

/**
 * The context of the workspace, keys in the bridge's order. Reads only the
 * tabs' ids and the active tab's path, name and draft mark, never a tab's
 * code, so that a reactive caller does not run again on every keystroke.
 */
export function buildMcpContext(source: ContextSource, ignoredDirNames: ReadonlySet<string>): ContextData {
  const activeId = source.activeTabId;
  const tab = source.tabs.find((t) => t.id === activeId);
  const files = collectMmdFiles(source.tree, ignoredDirNames);
  return {
    folder: source.rootPath ?? null,
    files,
    active_tab: tab
      ? { path: tab.isDraft ? null : tab.path, name: tab.name, is_draft: tab.isDraft ?? false }
      : null,
  };
}
