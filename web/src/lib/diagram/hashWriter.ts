// Mirrors the serialised diagram state in the page's URL hash.

export const hashWriteDelayMs = 250;

// The last hash the writer wrote, kept for the page's session: a reload
// keeps it, a new start of the program does not.
const mirrorKey = 'quillmap:mirror';

/** Whether the address's hash is the one the mirror last wrote (the page was reloaded), not a link. */
export function addressIsMirror(): boolean {
  const hash = location.hash.replace(/^#/, '');
  try {
    return hash !== '' && sessionStorage.getItem(mirrorKey) === hash;
  } catch {
    return false;
  }
}

export interface HashWriter {
  /**
   * Queues the text that `form` gives as the new hash; only the last of a
   * burst is asked for and written. A null text removes the hash.
   */
  write(form: () => string | null): void;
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
    write(form) {
      clearTimeout(timer);
      timer = setTimeout(() => {
        timer = undefined;
        const text = form();
        try {
          sessionStorage.setItem(mirrorKey, text ?? '');
        } catch {
          // Without the session's storage a reload takes the address as a link.
        }
        history.replaceState(history.state, '', text === null ? location.pathname + location.search : `#${text}`);
      }, hashWriteDelayMs);
    },
    cancel() {
      clearTimeout(timer);
      timer = undefined;
    },
  };
}
