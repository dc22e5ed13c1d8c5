// Folders of the user and of the application, and "/"-separated path text.

import { invoke } from './ipc';

export type BaseDirectory =
  | 'AppConfig'
  | 'AppData'
  | 'AppLocalData'
  | 'AppCache'
  | 'AppLog'
  | 'Home'
  | 'Config'
  | 'Data'
  | 'LocalData'
  | 'Cache'
  | 'Download'
  | 'Desktop'
  | 'Document'
  | 'Picture'
  | 'Audio'
  | 'Video'
  | 'Public'
  | 'Template'
  | 'Temp'
  | 'Font'
  | 'Executable'
  | 'Runtime'
  | 'Resource';

/** The folder `directory`, joined with `path` when given. */
export function resolveDirectory(directory: BaseDirectory, path?: string): Promise<string> {
  return invoke<string>('plugin:path|resolve_directory', { directory, path });
}

/** The application's configuration folder ("locale.json" lives there). */
export const appConfigDir = (): Promise<string> => resolveDirectory('AppConfig');
export const appDataDir = (): Promise<string> => resolveDirectory('AppData');
export const homeDir = (): Promise<string> => resolveDirectory('Home');
/** The user's download folder; fails when the system names none. */
export const downloadDir = (): Promise<string> => resolveDirectory('Download');

export function join(...paths: string[]): Promise<string> {
  return invoke<string>('plugin:path|join', { paths });
}

export function normalize(path: string): Promise<string> {
  return invoke<string>('plugin:path|normalize', { path });
}

export function resolve(...paths: string[]): Promise<string> {
  return invoke<string>('plugin:path|resolve', { paths });
}

export function dirname(path: string): Promise<string> {
  return invoke<string>('plugin:path|dirname', { path });
}

export function basename(path: string, ext?: string): Promise<string> {
  return invoke<string>('plugin:path|basename', { path, ext });
}

/** The extension without its dot ("" for none). */
export function extname(path: string): Promise<string> {
  return invoke<string>('plugin:path|extname', { path });
}

export function isAbsolute(path: string): Promise<boolean> {
  return invoke<boolean>('plugin:path|is_absolute', { path });
}
