// Mirrors the serialised diagram state in the page's URL hash.

export const hashWriteDelayMs = 250;

export interface HashWriter {
  /** Queues `text` as the new hash; only the last text of a burst is written. */
  write(text: string): void;
  /** Drops a queued write. */
  cancel(): void;
}

/**
 * A trailing-edge writer: the hash is replaced in the current history entry
 * (no new entry, no "hashchange" event) once writes pause for 250 ms.
 */
export function createHashWriter(): HashWriter {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return {
    write(text) {
      clearTimeout(timer);
      timer = setTimeout(() => {
        timer = undefined;
        history.replaceState(history.state, '', `#${text}`);
      }, hashWriteDelayMs);
    },
    cancel() {
      clearTimeout(timer);
      timer = undefined;
    },
  };
}
