// Typed text reaches the workspace a moment after the last key. Whoever
// decides about unsaved work (closing the window, restarting into an
// update) first has the editor deliver what it still holds, so a draft or
// an edit typed just before is neither missed by the questions nor lost.

import { flushers } from '$lib/flushers';

const edits = flushers();

/** Registers the editor's delivery of its pending edits; returns its removal. */
export const onFlushEdits = edits.on;

/** Delivers every edit still pending in an editor, at once. */
export const flushPendingEdits = edits.flush;
