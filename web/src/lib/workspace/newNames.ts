// Names of new files and folders, made from the local date and time.

const two = (n: number) => String(n).padStart(2, '0');

/** "2026-03-07 at 09.05.30" for the local time of `date`. */
export function timestampText(date: Date): string {
  const day = `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}`;
  const time = `${two(date.getHours())}.${two(date.getMinutes())}.${two(date.getSeconds())}`;
  return `${day} at ${time}`;
}

/** "Diagram 2026-03-07 at 09.05.30.mmd"; `copy` 2 and up adds " (2)" before the extension. */
export function newFileName(date: Date, copy = 1): string {
  return `Diagram ${timestampText(date)}${copy > 1 ? ` (${copy})` : ''}.mmd`;
}

/** "New Folder 2026-03-07 at 09.05.30"; `copy` 2 and up adds " (2)". */
export function newFolderName(date: Date, copy = 1): string {
  return `New Folder ${timestampText(date)}${copy > 1 ? ` (${copy})` : ''}`;
}
