// What a rename field's text turns into, shared by the tree and the grid.

import { isDiagramName } from './paths';

export type RenamePlan =
  | { action: 'none' }
  /** `confirm`: the new file name is not a diagram type, so the user is asked first. */
  | { action: 'rename'; name: string; confirm: boolean };

/** The position of a name's last "." after its first character, or -1. */
function extensionStart(name: string): number {
  const dot = name.lastIndexOf('.');
  return dot > 0 ? dot : -1;
}

export function planRename(currentName: string, text: string, isFile: boolean): RenamePlan {
  let name = text.trim();
  if (name === '') return { action: 'none' };
  const dot = extensionStart(currentName);
  if (isFile && dot >= 0 && !name.includes('.')) name += currentName.slice(dot);
  if (name === currentName) return { action: 'none' };
  return { action: 'rename', name, confirm: isFile && !isDiagramName(name) };
}

/** How much of the name the field selects at first: the part before the extension of a file, all of a folder. */
export function initialSelection(name: string, isFile: boolean): number {
  const dot = extensionStart(name);
  return isFile && dot >= 0 ? dot : name.length;
}
