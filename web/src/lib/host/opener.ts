// Shows files in the system's file manager.

import { invoke } from './ipc';

/** Opens the folder of `path` in the file manager with the file selected where it can. */
export function revealItemInDir(path: string): Promise<null> {
  return invoke<null>('plugin:opener|reveal_item_in_dir', { path });
}
