// Mirrors the serialised diagram state in the page's URL hash.

export const hashWriteDelayMs = 250;

// The last two hashes the writer wrote, kept for the page's session: a
// reload keeps them, a new start of the program does not. Two, because a
// write that falls between the reload's request and the page going away is
// stored although the reload loads the address from before it.
const mirrorKey = 'quillmap:mirror';

function mirrored(): string[] {
  try {
    const list: unknown = JSON.parse(sessionStorage.getItem(mirrorKey) ?? '[]');
    return Array.isArray(list) ? list.filter((text): text is string => typeof text === 'string') : [];
  } catch {
    return [];
  }
}

/** Whether the address's hash is one the mirror wrote last (the page was reloaded), not a link. */
export function addressIsMirror(): boolean {
  const hash = location.hash.replace(/^#/, '');
  return hash !== '' && mirrored().includes(hash);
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
          sessionStorage.setItem(mirrorKey, JSON.stringify([...mirrored().slice(-1), text ?? '']));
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
