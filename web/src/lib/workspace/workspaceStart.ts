// The workspace at page load: the last folder with its saved tabs first,
// then the files the program was started with, the last of them active.

import { invoke } from '$lib/host';
import type { FileState } from './fileState.svelte';

export async function startWorkspace(store: Pick<FileState, 'restoreLastFolder' | 'openFile'>): Promise<void> {
  await store.restoreLastFolder();
  const paths = await invoke<string[]>('get_opened_files').catch(() => [] as string[]);
  for (const path of Array.isArray(paths) ? paths : []) await store.openFile(path);
}
