// The MCP switch: whether the user wants the bridge on. It records the
// user's wish, not the bridge's state, and only the menu row and the agent
// panel's "Enable" button change it.

import { writeStored } from '$lib/storage.svelte';

export const MCP_ENABLED_KEY = 'raviviz-mcp-enabled';

/** The port of the MCP server program, fixed on both sides. */
export const MCP_SERVER_PORT = 37079;

function readEnabled(): boolean {
  try {
    // Only the exact text "true" is on; anything else, or nothing, is off.
    return localStorage.getItem(MCP_ENABLED_KEY) === 'true';
  } catch {
    return false;
  }
}

export class McpServerStore {
  #enabled = $state(readEnabled());

  get enabled(): boolean {
    return this.#enabled;
  }

  /** Sets the switch and stores it as the text "true" or "false". */
  set(value: boolean): void {
    this.#enabled = value;
    writeStored(MCP_ENABLED_KEY, value);
  }
}

export const mcpServerStore = new McpServerStore();
