// The host's file-system plugin. Every path must lie within the folders the
// application grants (the home folder, the application's own folders, and
// what the user picked in a dialog); others fail with "forbidden path: …".

import { fromBase64, toBase64 } from '$lib/base64';
import { invoke, listen } from './ipc';

export interface DirEntry {
  name: string;
  /** What the entry is, following a symbolic link. */
  isDirectory: boolean;
  isFile: boolean;
  isSymlink: boolean;
}

export interface FileInfo {
  isFile: boolean;
  isDirectory: boolean;
  isSymlink: boolean;
  size: number;
  /** Milliseconds since the epoch, or null when unknown. */
  mtime: number | null;
  atime: number | null;
  birthtime: number | null;
  readonly: boolean;
  mode: number;
}

export interface WriteFileOptions {
  /** Add to the end instead of replacing the file. */
  append?: boolean;
  /** Create the file when it is missing (default true). */
  create?: boolean;
  /** Fail when the file exists already: nothing is overwritten. */
  createNew?: boolean;
}

/** Reads a file as UTF-8 text (a byte-order mark dropped, bad bytes as U+FFFD). */
export function readTextFile(path: string): Promise<string> {
  return invoke<string>('plugin:fs|read_text_file', { path });
}

export async function readFile(path: string): Promise<Uint8Array> {
  return fromBase64(await invoke<string>('plugin:fs|read_file', { path }));
}

/** Writes the whole file as UTF-8; a failed write leaves the old contents. */
export function writeTextFile(path: string, data: string, options?: WriteFileOptions): Promise<null> {
  return invoke<null>('plugin:fs|write_text_file', { path, data, options });
}

export function writeFile(path: string, data: Uint8Array, options?: WriteFileOptions): Promise<null> {
  return invoke<null>('plugin:fs|write_file', { path, data: toBase64(data), options });
}

/** The entries of a folder, in the system's order. */
export function readDir(path: string): Promise<DirEntry[]> {
  return invoke<DirEntry[]>('plugin:fs|read_dir', { path });
}

export function mkdir(path: string, options?: { recursive?: boolean }): Promise<null> {
  return invoke<null>('plugin:fs|mkdir', { path, options });
}

export function remove(path: string, options?: { recursive?: boolean }): Promise<null> {
  return invoke<null>('plugin:fs|remove', { path, options });
}

/** Renames; fails rather than replace an entry that exists at `newPath`. */
export function rename(oldPath: string, newPath: string): Promise<null> {
  return invoke<null>('plugin:fs|rename', { oldPath, newPath });
}

export function exists(path: string): Promise<boolean> {
  return invoke<boolean>('plugin:fs|exists', { path });
}

export function stat(path: string): Promise<FileInfo> {
  return invoke<FileInfo>('plugin:fs|stat', { path });
}

export type WatchEventKind =
  | 'any'
  | 'other'
  | { create: { kind: 'file' | 'folder' | 'other' | 'any' } }
  | { modify: { kind: 'data' | 'metadata' | 'rename' | 'any'; mode: string } }
  | { remove: { kind: 'file' | 'folder' | 'other' | 'any' } };

export interface WatchEvent {
  type: WatchEventKind;
  paths: string[];
  attrs: unknown;
}

export interface WatchOptions {
  /** Only false is offered. */
  recursive?: boolean;
  /** How long changes are gathered before they are delivered. */
  delayMs?: number;
}

export type UnwatchFn = () => void;

/**
 * Watches files or folders (not recursively). The host gathers changes for
 * `delayMs` and then calls `handler` once per change, in order.
 */
export async function watch(
  paths: string | string[],
  handler: (event: WatchEvent) => void,
  options: WatchOptions = {},
): Promise<UnwatchFn> {
  const rid = await invoke<number>('plugin:fs|watch', {
    paths: Array.isArray(paths) ? paths : [paths],
    options: { recursive: options.recursive ?? false, delayMs: options.delayMs ?? 2000 },
  });
  const stop = listen<WatchEvent>(`fs-watch-${rid}`, (event) => handler(event.payload));
  return () => {
    stop();
    void invoke('plugin:fs|unwatch', { rid }).catch(() => {});
  };
}
