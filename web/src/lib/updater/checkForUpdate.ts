// The update check at page start: offer a newer release in a native
// question, or remember that this is the latest. Every failure is silent.

import type { UpdateHandle, UpdaterState } from './updaterState.svelte';
import { m } from './messages';

export interface CheckDeps {
  check(): Promise<UpdateHandle | null>;
  /** True for OK. */
  confirm(message: string, title: string): Promise<boolean>;
}

export async function checkForUpdate(state: UpdaterState, deps: CheckDeps): Promise<void> {
  try {
    const update = await deps.check();
    if (!update) {
      state.setLatest();
      return;
    }
    state.set(update.version, update);
    const ok = await deps.confirm(m.update_available_confirm({ version: update.version }), m.update_available_title());
    if (ok) void state.download();
  } catch {
    // No service, no manifest or no dialog: nothing to show.
  }
}
