// The application's identity.

import { invoke } from './ipc';

export const getName = (): Promise<string> => invoke<string>('plugin:app|name');
export const getVersion = (): Promise<string> => invoke<string>('plugin:app|version');
export const getIdentifier = (): Promise<string> => invoke<string>('plugin:app|identifier');
export const getHostVersion = (): Promise<string> => invoke<string>('plugin:app|host_version');
