// Where exports go: the folder the user chose (kept under
// "raviviz-download-dir", null for the system's) and the system download
// folder resolved when the Actions card is created.
import { persistedValue } from '$lib/storage.svelte';
import { path } from '$lib/host';

const stored = persistedValue<string | null>('raviviz-download-dir', null);

class ExportFolder {
  #system = $state('');

  /** The chosen folder, or null for the system download folder. */
  get stored(): string | null {
    return typeof stored.current === 'string' && stored.current !== '' ? stored.current : null;
  }

  set stored(folder: string | null) {
    stored.current = folder;
  }

  /** The system download folder ("" until resolved, or when that failed). */
  get system(): string {
    return this.#system;
  }

  /** The folder exports go to, as the card shows it. */
  get effective(): string {
    return this.stored ?? this.#system;
  }

  async resolveSystem(): Promise<void> {
    try {
      this.#system = await path.downloadDir();
    } catch (error) {
      this.#system = '';
      console.error('[Actions] failed to resolve system download folder', error);
    }
  }
}

export const exportFolder = new ExportFolder();
