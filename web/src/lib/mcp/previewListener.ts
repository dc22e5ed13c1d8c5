// Diagrams that an agent sends through the bridge go into the draft tab.

import { listen, type UnlistenFn } from '$lib/host';

/** Calls `setDraftCode` with every "mcp-preview" payload, unchanged. */
export function listenForPreviews(setDraftCode: (code: string) => void): Promise<UnlistenFn> {
  return listen<string>('mcp-preview', (event) => {
    if (typeof event.payload === 'string') setDraftCode(event.payload);
  });
}
