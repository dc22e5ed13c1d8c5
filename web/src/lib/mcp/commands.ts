// The page's side of the bridge's commands.

import { invoke } from '$lib/host';

import type { ContextData } from './context';

/** Resolves with the MCP server's port; rejects with the native error text. */
export function startMcpServer(): Promise<number> {
  return invoke<number>('start_mcp_server');
}

export function stopMcpServer(): Promise<null> {
  return invoke<null>('stop_mcp_server');
}

export function updateMcpContext(context: ContextData): Promise<null> {
  return invoke<null>('update_mcp_context', { context });
}

/** The commands the switch uses, so that tests can count calls. */
export interface McpCommands {
  start(): Promise<unknown>;
  stop(): Promise<unknown>;
  update(context: ContextData): Promise<unknown>;
}

export const mcpCommands: McpCommands = {
  start: startMcpServer,
  stop: stopMcpServer,
  update: updateMcpContext,
};
