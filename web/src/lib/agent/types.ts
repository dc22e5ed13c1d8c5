// Records shared by the agent store, the agent panel and the chat view, and
// the shapes in which the native half sends events and session data.

export type AgentId = 'claude-code' | 'codex';

export type ChatRole = 'user' | 'assistant' | 'tool_use' | 'tool_result';

export interface CodeSelectionChip {
  file: string;
  startLine: number;
  endLine: number;
  symbol?: string;
}

/** One entry of a conversation; fields its source does not set are absent. */
export interface ChatMessage {
  id: string;
  role: ChatRole;
  text: string;
  thinking?: string | null;
  isStreaming?: boolean;
  toolName?: string;
  toolUseId?: string;
  openedFiles?: string[];
  selectedCode?: CodeSelectionChip[];
}

export interface PendingPermission {
  requestId: string;
  toolName: string;
  toolInput: unknown;
}

export interface SessionEntry {
  sessionId: string;
  firstPrompt: string | null;
}

/** The payload of `agent-event`: optional fields arrive as null. */
export interface AgentEventPayload {
  run_id: string;
  event: AgentEvent;
}

export type AgentEvent =
  | { kind: 'message'; id?: string | null; text?: string | null; thinking?: string | null; is_streaming?: boolean | null }
  | { kind: 'tool_use'; id?: string | null; name?: string | null; input?: unknown }
  | { kind: 'tool_result'; tool_use_id?: string | null; content?: string | null }
  | { kind: 'session_ready'; session_id?: string | null }
  | { kind: 'permission_request'; request_id?: string | null; tool_name?: string | null; tool_input?: unknown }
  | { kind: 'usage'; output_tokens?: number | null }
  | { kind: 'exit'; is_error?: boolean | null; cost_usd?: number | null; error?: string | null; is_final?: boolean | null }
  | { kind: string; [key: string]: unknown };

export interface SessionSummary {
  session_id: string;
  first_prompt: string | null;
}

export interface HistoryMessage {
  role: string;
  text: string;
  thinking: string | null;
  tool_name: string | null;
  tool_use_id: string | null;
  opened_files: string[];
  selected_code: { file: string; start_line: number; end_line: number; symbol: string | null }[];
}
