// The application's own process.

import { invoke } from './ipc';

/** Ends the application and starts it again with the same arguments. */
export function relaunch(): Promise<null> {
  return invoke<null>('plugin:process|restart');
}
