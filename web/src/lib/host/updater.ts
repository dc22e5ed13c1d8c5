// The host's updater: check the update service, download a release with
// progress events, install it.

import { invoke, listen } from './ipc';

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

interface UpdateMetadata {
  rid: number;
  currentVersion: string;
  version: string;
  date: string | null;
  body: string | null;
}

/** A release newer than the running program, offered by the update service. */
export class Update {
  readonly rid: number;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string | null;
  readonly body: string | null;

  constructor(metadata: UpdateMetadata) {
    this.rid = metadata.rid;
    this.currentVersion = metadata.currentVersion;
    this.version = metadata.version;
    this.date = metadata.date;
    this.body = metadata.body;
  }

  /**
   * Downloads the release; `onEvent` sees Started, a Progress per piece and
   * Finished once the whole file matches its signature. Rejects with the
   * host's reason (network, signature); the download can then be tried again.
   */
  async download(onEvent: (event: DownloadEvent) => void = () => {}): Promise<void> {
    const stop = listen<DownloadEvent>(`updater-download-${this.rid}`, (event) => onEvent(event.payload));
    try {
      await invoke('plugin:updater|download', { rid: this.rid });
    } finally {
      stop();
    }
  }

  /** Replaces the program with the downloaded release and restarts it. */
  async install(): Promise<void> {
    await invoke('plugin:updater|install', { rid: this.rid });
  }
}

/** The offered release, or null when the running program is the latest. */
export async function check(): Promise<Update | null> {
  const metadata = await invoke<UpdateMetadata | null>('plugin:updater|check');
  return metadata ? new Update(metadata) : null;
}
