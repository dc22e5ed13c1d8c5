// The workspace at page load: the last folder with its saved tabs first,
// then the files the program was started with, the last of them active.

import { startFilesOpened } from '$lib/diagram/firstDrawing';
import { invoke } from '$lib/host';
import type { FileState } from './fileState.svelte';

let openedFiles: Promise<string[]> | undefined;
let markStarted: () => void = () => {};
const started = new Promise<void>((resolve) => (markStarted = resolve));

/**
 * The files the program was started with, asked for once; the page asks as
 * early as it can, so that the answer is there when the workspace starts.
 */
export function askOpenedFiles(): Promise<string[]> {
  openedFiles ??= invoke<string[]>('get_opened_files').then(
    (paths) => (Array.isArray(paths) ? paths : []),
    () => [],
  );
  return openedFiles;
}

/** Settles once the workspace's start has opened what it opens (its last folder, the files the program was started with). */
export function workspaceStarted(): Promise<void> {
  return started;
}

export async function startWorkspace(store: Pick<FileState, 'restoreLastFolder' | 'openFile'>): Promise<void> {
  const paths = askOpenedFiles();
  try {
    await store.restoreLastFolder();
    for (const path of await paths) await store.openFile(path);
  } finally {
    // Loaders held for a diagram go on when none came.
    startFilesOpened();
    markStarted();
  }
}
