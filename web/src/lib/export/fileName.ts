// Names of exported files: the active tab's name without its diagram
// extension, or a time stamp when no tab is active.

const pad = (n: number) => String(n).padStart(2, '0');

/** "YYYY-MM-DD-HHmmss" in local time. */
export function localStamp(now: Date): string {
  const date = `${String(now.getFullYear()).padStart(4, '0')}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
  return `${date}-${pad(now.getHours())}${pad(now.getMinutes())}${pad(now.getSeconds())}`;
}

/** The file name for `extension`, from the active tab's name (undefined: no tab). */
export function exportFileName(tabName: string | undefined, extension: string, now: Date = new Date()): string {
  const stem = tabName === undefined ? `raviviz-diagram-${localStamp(now)}` : tabName.replace(/\.(mmd|raviviz)$/i, '');
  return `${stem}.${extension}`;
}
