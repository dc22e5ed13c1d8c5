// The thumbnail grid's rules: which files it shows, in which order, under
// which render ids, and in how many columns.

import { ignoredDirNames } from './ignoredNames';
import { baseName, isDiagramName } from './paths';

export interface ListedEntry {
  name: string;
  path: string;
  isDirectory: boolean;
  isSymlink: boolean;
}

/**
 * Every diagram file below `root`, depth-first in listing order. Ignored
 * folders and symbolic links to folders are not entered; a folder that
 * cannot be listed adds nothing.
 */
export async function collectDiagramFiles(root: string, readDir: (dir: string) => Promise<ListedEntry[]>): Promise<string[]> {
  const found: string[] = [];
  async function walk(dir: string): Promise<void> {
    let entries: ListedEntry[];
    try {
      entries = await readDir(dir);
    } catch {
      return;
    }
    for (const entry of entries) {
      if (entry.isDirectory) {
        if (!entry.isSymlink && !ignoredDirNames.has(entry.name)) await walk(entry.path);
      } else if (isDiagramName(entry.name)) {
        found.push(entry.path);
      }
    }
  }
  await walk(root);
  return found;
}

/** Paths in locale order, the file created last first. */
export function orderFiles(paths: string[], lastCreated: string | null): string[] {
  const sorted = [...paths].sort((a, b) => a.localeCompare(b));
  const at = lastCreated ? sorted.indexOf(lastCreated) : -1;
  if (at > 0) sorted.unshift(...sorted.splice(at, 1));
  return sorted;
}

/** The paths whose base name contains the query, in any letter case. */
export function filterFiles(paths: string[], query: string): string[] {
  const q = query.toLowerCase();
  return q === '' ? paths : paths.filter((path) => baseName(path).toLowerCase().includes(q));
}

/** "qvx_" and the path with every character outside [A-Za-z0-9_] made "_", cut to 64 characters. */
export function renderId(path: string): string {
  return ('qvx_' + path.replace(/[^A-Za-z0-9_]/g, '_')).slice(0, 64);
}

/**
 * The picture markup with its render id made unique: ids cut to 64
 * characters repeat for files deep in one folder, and the diagram library
 * removes any element that carries the id it renders under, which would
 * take another card's picture away.
 */
export function uniquePicture(svg: string, id: string, serial: number): string {
  return svg.replaceAll(id, `${id}-${serial}`);
}

/** Two columns from 240 px of content width, one below. */
export function columnsFor(width: number): number {
  return width >= 240 ? 2 : 1;
}

/** The render configuration: the diagram configuration with `securityLevel` "strict". */
export function thumbnailConfig(configText: string): Record<string, unknown> {
  try {
    const parsed: unknown = configText.trim() === '' ? {} : JSON.parse(configText);
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) return { ...parsed, securityLevel: 'strict' };
  } catch {
    // Not JSON: only the security level.
  }
  return { securityLevel: 'strict' };
}
