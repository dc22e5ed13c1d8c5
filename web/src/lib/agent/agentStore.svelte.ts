// The page's model of the agent conversations: one slice per agent, fed by
// the `agent-event` events of the runs the page registered and by the
// session-history commands. The store is the page's only listener of
// `agent-event` and keeps everything in memory; the agent panel keeps what
// survives a restart.
//
// Every field of a slice is observable and every list in it is replaced,
// never edited in place, so a view re-reads exactly what was assigned.

import { invoke as hostInvoke, listen as hostListen } from '$lib/host';
import type {
  AgentEvent,
  AgentEventPayload,
  ChatMessage,
  ChatRole,
  HistoryMessage,
  PendingPermission,
  SessionEntry,
  SessionSummary,
} from './types';

/** The store's own error text, the same in every UI language. */
export const EXIT_ERROR_FALLBACK = 'Agent exited with an error.';

export interface SliceFields {
  activeRunId: string | null;
  isProcessing: boolean;
  activeSessionId: string | null;
  messages: ChatMessage[];
  pendingPermission: PendingPermission | null;
  outputTokens: number;
  lastCostUsd: number | null;
  errorMsg: string | null;
  folderSessions: Record<string, SessionEntry[]>;
  sessionsLoading: boolean;
}

/** One agent's state. Views read it; only the store and the agent panel write it, through `assign`. */
export class AgentSlice {
  #activeRunId = $state.raw<string | null>(null);
  #isProcessing = $state.raw(false);
  #activeSessionId = $state.raw<string | null>(null);
  #messages = $state.raw<ChatMessage[]>([]);
  #pendingPermission = $state.raw<PendingPermission | null>(null);
  #outputTokens = $state.raw(0);
  #lastCostUsd = $state.raw<number | null>(null);
  #errorMsg = $state.raw<string | null>(null);
  #folderSessions = $state.raw<Record<string, SessionEntry[]>>({});
  #sessionsLoading = $state.raw(false);

  get activeRunId() {
    return this.#activeRunId;
  }
  get isProcessing() {
    return this.#isProcessing;
  }
  get activeSessionId() {
    return this.#activeSessionId;
  }
  get messages() {
    return this.#messages;
  }
  get pendingPermission() {
    return this.#pendingPermission;
  }
  get outputTokens() {
    return this.#outputTokens;
  }
  get lastCostUsd() {
    return this.#lastCostUsd;
  }
  get errorMsg() {
    return this.#errorMsg;
  }
  get folderSessions() {
    return this.#folderSessions;
  }
  get sessionsLoading() {
    return this.#sessionsLoading;
  }

  /** The folder's sessions in display order (empty when none are known). */
  sessionsOf(folder: string | null): SessionEntry[] {
    return (folder !== null && this.#folderSessions[folder]) || [];
  }

  /** Assigns the given fields at once; lists must be new lists. */
  assign(fields: Partial<SliceFields>): void {
    if ('activeRunId' in fields) this.#activeRunId = fields.activeRunId!;
    if ('isProcessing' in fields) this.#isProcessing = fields.isProcessing!;
    if ('activeSessionId' in fields) this.#activeSessionId = fields.activeSessionId!;
    if ('messages' in fields) this.#messages = fields.messages!;
    if ('pendingPermission' in fields) this.#pendingPermission = fields.pendingPermission!;
    if ('outputTokens' in fields) this.#outputTokens = fields.outputTokens!;
    if ('lastCostUsd' in fields) this.#lastCostUsd = fields.lastCostUsd!;
    if ('errorMsg' in fields) this.#errorMsg = fields.errorMsg!;
    if ('folderSessions' in fields) this.#folderSessions = fields.folderSessions!;
    if ('sessionsLoading' in fields) this.#sessionsLoading = fields.sessionsLoading!;
  }
}

export interface AgentHost {
  invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  listen<T>(name: string, handler: (event: { payload: T }) => void): Promise<unknown>;
}

const defaultHost: AgentHost = { invoke: hostInvoke, listen: hostListen };

const roles: readonly ChatRole[] = ['user', 'assistant', 'tool_use', 'tool_result'];

const present = (value: string | null | undefined): value is string => typeof value === 'string' && value !== '';

/** The record at position `index` of a loaded history as a conversation entry. */
export function historyToMessage(record: HistoryMessage, index: number): ChatMessage {
  const message: ChatMessage = {
    id: `history-${index}`,
    role: roles.includes(record.role as ChatRole) ? (record.role as ChatRole) : 'assistant',
    text: record.text,
  };
  if (record.thinking != null) message.thinking = record.thinking;
  if (record.tool_name != null) message.toolName = record.tool_name;
  if (record.tool_use_id != null) message.toolUseId = record.tool_use_id;
  if (record.opened_files?.length) message.openedFiles = record.opened_files;
  if (record.selected_code?.length) {
    message.selectedCode = record.selected_code.map((s) => {
      const chip: { file: string; startLine: number; endLine: number; symbol?: string } = {
        file: s.file,
        startLine: s.start_line,
        endLine: s.end_line,
      };
      if (s.symbol != null) chip.symbol = s.symbol;
      return chip;
    });
  }
  return message;
}

/** The record replaces the entry of the same id in place, or is appended. */
export function upsert(list: ChatMessage[], record: ChatMessage): ChatMessage[] {
  const at = list.findIndex((m) => m.id === record.id);
  if (at < 0) return [...list, record];
  const next = list.slice();
  next[at] = record;
  return next;
}

/**
 * A fresh listing merged with the folder's current list: entries the answer
 * does not name stay on top in their order, then the answer's, each keeping
 * a known first prompt when the answer has none.
 */
export function mergeSessions(current: SessionEntry[], answer: SessionSummary[]): SessionEntry[] {
  const known = new Map(current.map((e) => [e.sessionId, e.firstPrompt]));
  const listed = answer.map((s) => ({
    sessionId: s.session_id,
    firstPrompt: s.first_prompt ?? known.get(s.session_id) ?? null,
  }));
  const ids = new Set(listed.map((e) => e.sessionId));
  return [...current.filter((e) => !ids.has(e.sessionId)), ...listed];
}

export class AgentStore {
  #host: AgentHost;
  #slices = new Map<string, AgentSlice>();
  #runAgents = new Map<string, string>();
  #sessionLoadCounts = new Map<string, number>();
  #historyRequests = new Map<string, { folder: string; sessionId: string }>();
  #subscription: Promise<void> | null = null;

  constructor(host: AgentHost = defaultHost) {
    this.#host = host;
  }

  /** Subscribes to `agent-event` once for the life of the page. */
  init(): Promise<void> {
    this.#subscription ??= this.#host
      .listen<AgentEventPayload>('agent-event', ({ payload }) => this.#route(payload))
      .then(() => undefined)
      .catch((error) => {
        // A later init may try again.
        this.#subscription = null;
        throw error;
      });
    return this.#subscription;
  }

  getSlice(agent: string): AgentSlice {
    let slice = this.#slices.get(agent);
    if (!slice) this.#slices.set(agent, (slice = new AgentSlice()));
    return slice;
  }

  hasSlice(agent: string): boolean {
    return this.#slices.has(agent);
  }

  registerRun(agent: string, runId: string): void {
    this.#runAgents.set(runId, agent);
    this.getSlice(agent).assign({
      activeRunId: runId,
      isProcessing: true,
      activeSessionId: null,
      messages: [],
      pendingPermission: null,
      outputTokens: 0,
      lastCostUsd: null,
      errorMsg: null,
    });
  }

  unregisterRun(runId: string): void {
    this.#runAgents.delete(runId);
  }

  clearMessages(agent: string): void {
    this.#slices.get(agent)?.assign({ messages: [], outputTokens: 0, lastCostUsd: null, errorMsg: null });
  }

  injectSession(agent: string, folder: string, entry: SessionEntry): void {
    const slice = this.getSlice(agent);
    const current = slice.sessionsOf(folder);
    const firstPrompt = entry.firstPrompt ?? current.find((e) => e.sessionId === entry.sessionId)?.firstPrompt ?? null;
    const list = [{ sessionId: entry.sessionId, firstPrompt }, ...current.filter((e) => e.sessionId !== entry.sessionId)];
    slice.assign({ folderSessions: { ...slice.folderSessions, [folder]: list } });
  }

  async loadSessions(agent: string, folder: string): Promise<void> {
    const slice = this.getSlice(agent);
    this.#sessionLoadCounts.set(agent, (this.#sessionLoadCounts.get(agent) ?? 0) + 1);
    slice.assign({ sessionsLoading: true });
    try {
      const answer = await this.#host.invoke<SessionSummary[]>('list_folder_sessions', {
        agentType: agent,
        folderPath: folder,
      });
      const list = mergeSessions(slice.sessionsOf(folder), Array.isArray(answer) ? answer : []);
      slice.assign({ folderSessions: { ...slice.folderSessions, [folder]: list } });
    } catch {
      // A failed listing leaves the list as it was.
    } finally {
      const left = (this.#sessionLoadCounts.get(agent) ?? 0) - 1;
      this.#sessionLoadCounts.set(agent, left);
      if (left <= 0) slice.assign({ sessionsLoading: false });
    }
  }

  async loadSessionHistory(agent: string, folder: string, sessionId: string): Promise<void> {
    const request = { folder, sessionId };
    this.#historyRequests.set(agent, request);
    const latest = () => {
      const now = this.#historyRequests.get(agent);
      return now?.folder === folder && now.sessionId === sessionId;
    };
    let messages: ChatMessage[];
    try {
      const answer = await this.#host.invoke<HistoryMessage[]>('load_session_history', {
        agentType: agent,
        folderPath: folder,
        sessionId,
      });
      messages = (Array.isArray(answer) ? answer : []).map(historyToMessage);
    } catch {
      messages = [];
    }
    if (latest()) this.getSlice(agent).assign({ messages });
  }

  /** Rejects with the command's error text; the list then stays as it was. */
  async deleteSession(agent: string, folder: string, sessionId: string): Promise<void> {
    await this.#host.invoke<null>('delete_session', { agentType: agent, folderPath: folder, sessionId });
    const slice = this.getSlice(agent);
    const list = slice.sessionsOf(folder).filter((e) => e.sessionId !== sessionId);
    slice.assign({ folderSessions: { ...slice.folderSessions, [folder]: list } });
  }

  #route(payload: AgentEventPayload): void {
    const agent = payload && this.#runAgents.get(payload.run_id);
    if (agent === undefined || !payload.event) return;
    applyAgentEvent(this.getSlice(agent), payload.event);
  }
}

/** Applies one event of a registered run to its agent's slice, all changes at once. */
export function applyAgentEvent(slice: AgentSlice, event: AgentEvent): void {
  const e = event as Record<string, unknown>;
  switch (event.kind) {
    case 'session_ready':
      if (present(e.session_id as string)) slice.assign({ activeSessionId: e.session_id as string });
      break;
    case 'message':
      if (typeof e.id === 'string' && typeof e.text === 'string') {
        slice.assign({
          messages: upsert(slice.messages, {
            id: e.id,
            role: 'assistant',
            text: e.text,
            thinking: (e.thinking as string | null | undefined) ?? null,
            isStreaming: e.is_streaming === true,
          }),
        });
      }
      break;
    case 'tool_use':
      if (present(e.id as string)) {
        slice.assign({
          messages: upsert(slice.messages, {
            id: e.id as string,
            role: 'tool_use',
            text: JSON.stringify(e.input ?? null, null, 2),
            toolName: (e.name as string | null | undefined) ?? undefined,
          }),
        });
      }
      break;
    case 'tool_result':
      if (present(e.tool_use_id as string)) {
        const toolUseId = e.tool_use_id as string;
        slice.assign({
          messages: upsert(slice.messages, {
            id: `result-${toolUseId}`,
            role: 'tool_result',
            text: (e.content as string | null | undefined) ?? '',
            toolUseId,
          }),
        });
      }
      break;
    case 'permission_request':
      if (present(e.request_id as string)) {
        slice.assign({
          pendingPermission: {
            requestId: e.request_id as string,
            toolName: (e.tool_name as string | null | undefined) ?? '',
            toolInput: e.tool_input ?? null,
          },
        });
      }
      break;
    case 'usage':
      if (typeof e.output_tokens === 'number') slice.assign({ outputTokens: e.output_tokens });
      break;
    case 'exit': {
      const fields: Partial<SliceFields> = {
        messages: slice.messages.some((m) => m.isStreaming)
          ? slice.messages.map((m) => (m.isStreaming ? { ...m, isStreaming: false } : m))
          : slice.messages,
        pendingPermission: null,
        outputTokens: 0,
        isProcessing: false,
      };
      if (typeof e.cost_usd === 'number') fields.lastCostUsd = e.cost_usd;
      if (e.is_error === true) fields.errorMsg = (e.error as string | null | undefined) ?? EXIT_ERROR_FALLBACK;
      if (e.is_final === true) fields.activeRunId = null;
      slice.assign(fields);
      break;
    }
  }
}

/** The page's one agent store. */
export const agentStore = new AgentStore();
