// The agent panel's state and behaviour apart from its drawing: the user's
// choices (kept in local storage), the composer, and the reactions that keep
// the selected agent's slice, the folder's sessions and the running agent
// process consistent with those choices. Runs, messages and session lists
// live in the agent store; this model owns only choices and bookkeeping.

import { untrack } from 'svelte';
import { readText, writeText } from '$lib/storage.svelte';
import type { AgentSlice, AgentStore } from './agentStore.svelte';
import { agentOption, isPermissionMode, type PermissionMode } from './agents';
import type { ChatMessage } from './types';

export const storageKeys = {
  agent: 'raviviz-agent',
  folder: 'raviviz-agent-folder',
  recentFolders: 'raviviz-agent-recent-folders',
  permissionMode: 'raviviz-agent-permission-mode',
} as const;

export const RECENT_FOLDER_LIMIT = 10;
export const REFRESH_DELAY_MS = 500;
/** The content that interrupts the current turn instead of being sent. */
export const INTERRUPT = '\u0003';
export const DELETE_FAILED = 'Failed to delete session.';

/** Each agent keeps its own selected session per folder. */
export const sessionKey = (agent: string, folder: string | null): string =>
  `raviviz-agent-session-${agent}-${folder ?? ''}`;

export interface PanelHost {
  invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  openFolderDialog(): Promise<string | null>;
  confirm(text: string): Promise<boolean>;
  openAddress(address: string): Promise<unknown>;
  /** The explorer's root folder, observed. */
  rootPath(): string | null;
  newRunId(): string;
  now(): number;
  later(fn: () => void, ms: number): void;
}

export interface ControlInput {
  hasFolder: boolean;
  cliAvailable: boolean | null;
  processing: boolean;
  permissionPending: boolean;
  isSending: boolean;
  inputBlank: boolean;
}

export interface Controls {
  textField: boolean;
  button: { kind: 'send' | 'stop'; enabled: boolean };
  /** Folder items, "Browse...", "New session", other sessions and the mode trigger. */
  choices: boolean;
}

/** Which controls are enabled in a state of the panel; the agent chooser always is. */
export function controlState(s: ControlInput): Controls {
  const ready = s.hasFolder && s.cliAvailable === true && !s.permissionPending;
  return {
    textField: ready,
    button: {
      kind: s.processing ? 'stop' : 'send',
      enabled: ready && !s.isSending && (s.processing || !s.inputBlank),
    },
    choices: !s.processing,
  };
}

/** Reads the stored recent folders; anything but a JSON array of texts reads as none. */
function readRecentFolders(): string[] {
  try {
    const value: unknown = JSON.parse(readText(storageKeys.recentFolders) ?? '[]');
    return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
  } catch {
    return [];
  }
}

const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

export class AgentPanelModel {
  #store: AgentStore;
  #host: PanelHost;

  #selectedAgent = $state(readText(storageKeys.agent) ?? 'claude-code');
  #agentFolder = $state<string | null>(readText(storageKeys.folder) || null);
  #recentAgentFolders = $state.raw<string[]>(readRecentFolders());
  #selectedSessionId = $state<string | null>(null);
  #selectedPermissionMode = $state<PermissionMode>('manual');
  #attachedSessionId: string | null = null;
  #pendingFirstPrompt: string | null = null;
  #cliAvailable = $state<boolean | null>(null);
  #isSending = $state(false);
  #compositionJustEnded = false;
  inputText = $state('');
  denyText = $state('');

  #slice = $derived.by(() => this.#store.getSlice(this.#selectedAgent));
  #processing = $derived(this.#slice.isProcessing);

  constructor(store: AgentStore, host: PanelHost) {
    this.#store = store;
    this.#host = host;
    const agent = this.#selectedAgent;
    this.#agentFolder ??= host.rootPath();
    this.#selectedSessionId = readText(sessionKey(agent, readText(storageKeys.folder) || null));
    const mode = readText(storageKeys.permissionMode);
    this.#selectedPermissionMode = isPermissionMode(mode) ? mode : 'manual';
  }

  get selectedAgent() {
    return this.#selectedAgent;
  }
  set selectedAgent(agent: string) {
    this.#selectedAgent = agent;
  }
  get agentFolder() {
    return this.#agentFolder;
  }
  get recentAgentFolders() {
    return this.#recentAgentFolders;
  }
  get selectedSessionId() {
    return this.#selectedSessionId;
  }
  set selectedSessionId(id: string | null) {
    this.#selectedSessionId = id;
  }
  get selectedPermissionMode() {
    return this.#selectedPermissionMode;
  }
  get cliAvailable() {
    return this.#cliAvailable;
  }
  get isSending() {
    return this.#isSending;
  }
  get slice(): AgentSlice {
    return this.#slice;
  }
  get processing() {
    return this.#processing;
  }
  get agent() {
    return agentOption(this.#selectedAgent);
  }
  get controls(): Controls {
    return controlState({
      hasFolder: !!this.#agentFolder,
      cliAvailable: this.#cliAvailable,
      processing: this.#processing,
      permissionPending: this.#slice.pendingPermission !== null,
      isSending: this.#isSending,
      inputBlank: this.inputText.trim() === '',
    });
  }

  selectFolder(folder: string): void {
    this.#agentFolder = folder;
  }

  /**
   * Subscribes the store and starts the reactions, in the order in which
   * they run when several are due. Returns the function that stops them.
   */
  start(): () => void {
    void this.#store.init().catch((error) => console.error('[agent] subscribing to agent events failed', error));
    return $effect.root(() => {
      // Store the agent.
      $effect(() => writeText(storageKeys.agent, this.#selectedAgent));

      // The explorer's folder, until the panel has one of its own.
      $effect(() => {
        const root = this.#host.rootPath();
        if (!this.#agentFolder && root) this.#agentFolder = root;
      });

      // Store the folder and put it first among the recent ones.
      $effect(() => {
        const folder = this.#agentFolder;
        if (!folder) return;
        writeText(storageKeys.folder, folder);
        const others = untrack(() => this.#recentAgentFolders.filter((f) => f !== folder));
        const recent = [folder, ...others].slice(0, RECENT_FOLDER_LIMIT);
        this.#recentAgentFolders = recent;
        writeText(storageKeys.recentFolders, JSON.stringify(recent));
      });

      // Load the folder's sessions.
      $effect(() => {
        const agent = this.#selectedAgent;
        const folder = this.#agentFolder;
        if (folder) untrack(() => void this.#store.loadSessions(agent, folder));
      });

      // Store the selected session under the current agent and folder.
      $effect(() => {
        const id = this.#selectedSessionId;
        untrack(() => writeText(sessionKey(this.#selectedAgent, this.#agentFolder), id));
      });

      // Another agent or folder: its own stored session, and a cleared chat.
      $effect(() => {
        const agent = this.#selectedAgent;
        const folder = this.#agentFolder;
        untrack(() => {
          this.#selectedSessionId = readText(sessionKey(agent, folder));
          this.#store.clearMessages(agent);
        });
      });

      // The conversation on screen belongs to the selected session. This must
      // not depend on the active run: a new run would be killed as it starts.
      $effect(() => {
        const folder = this.#agentFolder;
        const session = this.#selectedSessionId;
        if (!folder || !session) {
          untrack(() => this.#detach());
          return;
        }
        if (this.#processing || session === untrack(() => this.#attachedSessionId)) return;
        const agent = this.#selectedAgent;
        untrack(() => {
          this.#detach();
          void this.#store.loadSessionHistory(agent, folder, session);
        });
      });

      // Store the permission mode.
      $effect(() => writeText(storageKeys.permissionMode, this.#selectedPermissionMode));

      // Is the agent's program there? An answer for an agent no longer shown is dropped.
      $effect(() => {
        const agent = this.#selectedAgent;
        this.#cliAvailable = null;
        this.#host.invoke<boolean>('check_agent_cli', { agentType: agent }).then(
          (found) => {
            if (agent !== this.#selectedAgent) return;
            this.#cliAvailable = found === true;
            if (found === true) this.#host.invoke('ensure_agent_ready', { agentType: agent }).catch(() => {});
          },
          (error) => {
            if (agent === this.#selectedAgent) this.#cliAvailable = false;
            console.error('[agent] check_agent_cli error:', error);
          },
        );
      });

      // A run reported its session: list it, select it and take the report.
      $effect(() => {
        const reported = this.#slice.activeSessionId;
        const folder = this.#agentFolder;
        if (!reported || !folder) return;
        untrack(() => {
          const slice = this.#slice;
          this.#store.injectSession(this.#selectedAgent, folder, {
            sessionId: reported,
            firstPrompt: this.#pendingFirstPrompt,
          });
          this.#pendingFirstPrompt = null;
          this.#attachedSessionId = reported;
          if (slice.activeRunId && this.#selectedSessionId !== reported) this.#selectedSessionId = reported;
          slice.assign({ activeSessionId: null });
        });
      });

      // A turn ended (or an idle slice came into view): list the sessions again shortly.
      let lastProcessing = false;
      $effect(() => {
        const processing = this.#processing;
        const agent = this.#selectedAgent;
        const folder = this.#agentFolder;
        if (lastProcessing && !processing && folder) {
          this.#host.later(() => void this.#store.loadSessions(agent, folder), REFRESH_DELAY_MS);
        }
        lastProcessing = processing;
      });

      // No run going: list the sessions again shortly, for the agent and folder of that moment.
      $effect(() => {
        const run = this.#slice.activeRunId;
        if (run || !this.#agentFolder) return;
        this.#host.later(() => {
          const folder = this.#agentFolder;
          if (folder) void this.#store.loadSessions(this.#selectedAgent, folder);
        }, REFRESH_DELAY_MS);
      });
    });
  }

  /** The chat no longer belongs to a session: clear it and end the shown agent's run. */
  #detach(): void {
    this.#attachedSessionId = null;
    this.#store.clearMessages(this.#selectedAgent);
    const run = this.#slice.activeRunId;
    if (run) void this.killRun(run);
  }

  async chooseFolder(): Promise<void> {
    const folder = await this.#host.openFolderDialog().catch(() => null);
    if (folder) this.#agentFolder = folder;
  }

  setPermissionMode(mode: PermissionMode): void {
    this.#selectedPermissionMode = mode;
    const run = this.#slice.activeRunId;
    if (!run) return;
    this.#host
      .invoke('set_agent_permission_mode', { runId: run, mode })
      .catch((error) => console.error('[agent] setPermissionMode error:', error));
  }

  async sendMessage(): Promise<void> {
    const text = this.inputText.trim();
    const folder = this.#agentFolder;
    if (!text || !folder || this.#isSending) return;
    this.inputText = '';
    this.#isSending = true;
    const agent = this.#selectedAgent;
    const slice = this.#slice;
    const activeRun = slice.activeRunId;
    let registered: string | null = null;
    try {
      if (activeRun) {
        const prompt: ChatMessage = { id: `user-${this.#host.now()}`, role: 'user', text };
        slice.assign({ messages: [...slice.messages, prompt], isProcessing: true });
        await this.#host.invoke('send_agent_message', { runId: activeRun, content: text });
      } else {
        const resume = this.#selectedSessionId;
        if (!resume) this.#pendingFirstPrompt = text;
        const earlier = resume ? slice.messages.slice() : [];
        const runId = this.#host.newRunId();
        this.#store.registerRun(agent, runId);
        registered = runId;
        if (resume) this.#attachedSessionId = resume;
        slice.assign({ messages: [...earlier, { id: `user-${runId}`, role: 'user', text }] });
        const mode = this.#selectedPermissionMode;
        await this.#host.invoke('start_agent_session', {
          params: {
            prompt: text,
            folder_path: folder,
            agent_type: agent,
            resume_session_id: resume,
            permission_mode: mode === 'manual' ? null : mode,
            run_id: runId,
          },
        });
      }
    } catch (error) {
      console.error('[agent] sendMessage error:', error);
      if (registered) {
        if (slice.activeRunId === registered) slice.assign({ activeRunId: null });
        this.#store.unregisterRun(registered);
        this.#pendingFirstPrompt = null;
      }
      slice.assign({ errorMsg: errorText(error), isProcessing: false });
    } finally {
      this.#isSending = false;
    }
  }

  /** Interrupts the current turn; the run's own events end it. */
  stopRun(): void {
    const run = this.#slice.activeRunId;
    if (run) this.#host.invoke('send_agent_message', { runId: run, content: INTERRUPT }).catch(() => {});
  }

  async killRun(runId: string): Promise<void> {
    const slice = this.#slice;
    await this.#host.invoke('kill_agent_run', { runId }).catch(() => {});
    if (slice.activeRunId === runId) slice.assign({ activeRunId: null, isProcessing: false, pendingPermission: null });
    this.#store.unregisterRun(runId);
  }

  async allowPermission(): Promise<void> {
    const slice = this.#slice;
    const request = slice.pendingPermission;
    const run = slice.activeRunId;
    if (!request || !run) return;
    try {
      await this.#host.invoke('respond_agent_permission', {
        runId: run,
        requestId: request.requestId,
        approved: true,
        toolInput: request.toolInput ?? null,
      });
      slice.assign({ pendingPermission: null });
    } catch (error) {
      console.error('[agent] allowPermission error:', error);
    }
  }

  async denyPermission(): Promise<void> {
    const slice = this.#slice;
    const request = slice.pendingPermission;
    const run = slice.activeRunId;
    if (!request || !run) return;
    const message = this.denyText.trim();
    try {
      await this.#host.invoke('respond_agent_permission', {
        runId: run,
        requestId: request.requestId,
        approved: false,
        toolInput: null,
        denyMessage: message === '' ? null : message,
      });
      slice.assign({ pendingPermission: null });
      this.denyText = '';
    } catch (error) {
      console.error('[agent] denyPermission error:', error);
    }
  }

  /**
   * Deletes a stored session once the user agreed: it removes the agent's
   * own transcript, which cannot be undone.
   */
  async deleteSession(sessionId: string, question: string): Promise<void> {
    const folder = this.#agentFolder;
    if (!folder) return;
    const agent = this.#selectedAgent;
    if (!(await this.#host.confirm(question).catch(() => false))) return;
    try {
      await this.#store.deleteSession(agent, folder, sessionId);
      if (this.#selectedSessionId === sessionId) this.#selectedSessionId = null;
    } catch (error) {
      this.#store.getSlice(agent).assign({ errorMsg: error instanceof Error ? error.message : DELETE_FAILED });
    }
  }

  dismissError(): void {
    this.#slice.assign({ errorMsg: null });
  }

  openGetStarted(): void {
    this.#host.openAddress(this.agent.homepage).catch(() => {});
  }

  /** Enter sends (never while a turn runs) and never adds a line; Shift+Enter adds one. */
  onKeyDown(event: KeyboardEvent): void {
    if (event.key !== 'Enter' || event.shiftKey || event.isComposing) return;
    event.preventDefault();
    if (this.#compositionJustEnded) {
      this.#compositionJustEnded = false;
      return;
    }
    if (!this.#processing) void this.sendMessage();
  }

  onKeyUp(event: KeyboardEvent): void {
    if (event.key !== 'Enter') this.#compositionJustEnded = false;
  }

  onCompositionEnd(): void {
    this.#compositionJustEnded = true;
  }
}
