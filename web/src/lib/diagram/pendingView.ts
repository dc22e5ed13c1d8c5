// The preview reports a change of its pan and zoom at most every 200 ms.
// Whoever keeps the view of the diagram shown (a tab being left) first has
// the preview deliver the change it still holds, so the last turn of the
// wheel before a tab switch is kept with that tab.

import { flushers } from '$lib/flushers';

const views = flushers();

/** Registers a preview's delivery of its pending view change; returns its removal. */
export const onFlushView = views.on;

/** Delivers every view change still pending in a preview, at once. */
export const flushPendingView = views.flush;
