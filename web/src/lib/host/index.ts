export { invoke, listen } from './ipc';
export type { EventHandler } from './ipc';
