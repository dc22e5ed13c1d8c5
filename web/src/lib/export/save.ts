// Writes an exported file into the download folder, asking before it
// replaces a file, and tells where it went.
import { m } from '$lib/i18n';

export interface DownloadFolderHost {
  /** The folder the user chose, or null for the system's. */
  storedFolder(): string | null;
  /** The system download folder resolved at start ("" when that failed). */
  systemFolder(): string;
  /** Resolves the system download folder now. */
  downloadDir(): Promise<string>;
  join(folder: string, name: string): Promise<string>;
  exists(path: string): Promise<boolean>;
  /** OK/Cancel question; true for OK. */
  confirm(message: string): Promise<boolean>;
  write(path: string, bytes: Uint8Array): Promise<void>;
  reveal(path: string): Promise<unknown>;
}

export interface Notices {
  /** A plain toast with one action button. */
  info(text: string, options: { durationMs: number; action: { label: string; run: () => void } }): void;
  error(text: string): void;
}

export const downloadedToastMs = 6000;

/**
 * Saves `bytes` as `name` in the download folder. Answers whether the file
 * was written: false when the user declined to replace a file, or when
 * saving failed (which is reported here).
 */
export async function saveToDownloadFolder(
  name: string,
  bytes: Uint8Array,
  host: DownloadFolderHost,
  notices: Notices,
): Promise<boolean> {
  try {
    const folder = host.storedFolder() || host.systemFolder() || (await host.downloadDir());
    const path = await host.join(folder, name);
    if ((await host.exists(path)) && !(await host.confirm(m.export_overwrite_confirm({ name })))) return false;
    await host.write(path, bytes);
    notices.info(m.export_downloaded_to({ dir: folder }), {
      durationMs: downloadedToastMs,
      action: {
        label: m.export_view(),
        run: () => void host.reveal(path).catch((error) => console.error('[Actions] reveal failed', error)),
      },
    });
    return true;
  } catch (error) {
    console.error('[Actions] export failed', error);
    notices.error(m.export_save_failed({ name }));
    return false;
  }
}
