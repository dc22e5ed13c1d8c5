// Work a part of the page holds back for a moment (typed text, a view
// change) that another part must see now: the holder registers how to
// deliver it, and the one who needs it asks every holder to deliver.

export interface Flushers {
  /** Registers one holder's delivery; returns its removal. */
  on(flush: () => void): () => void;
  /** Has every holder deliver what it still holds, at once. */
  flush(): void;
}

export function flushers(): Flushers {
  const registered = new Set<() => void>();
  return {
    on(flush) {
      registered.add(flush);
      return () => registered.delete(flush);
    },
    flush() {
      for (const flush of registered) flush();
    },
  };
}
