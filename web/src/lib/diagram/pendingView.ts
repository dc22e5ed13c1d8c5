// The preview reports a change of its pan and zoom at most every 200 ms.
// Whoever keeps the view of the diagram shown (a tab being left) first has
// the preview deliver the change it still holds, so the last turn of the
// wheel before a tab switch is kept with that tab.

const flushers = new Set<() => void>();

/** Registers a preview's delivery of its pending view change; returns its removal. */
export function onFlushView(flush: () => void): () => void {
  flushers.add(flush);
  return () => flushers.delete(flush);
}

/** Delivers every view change still pending in a preview, at once. */
export function flushPendingView(): void {
  for (const flush of flushers) flush();
}
