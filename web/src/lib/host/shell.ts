// Opens web, mail and telephone addresses with the system's handler.

import { invoke } from './ipc';

export function open(address: string): Promise<null> {
  return invoke<null>('plugin:shell|open', { path: address });
}
