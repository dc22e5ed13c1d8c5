import { flushSync } from 'svelte';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { AgentStore, type AgentHost } from './agentStore.svelte';
import {
  AgentPanelModel,
  controlState,
  DELETE_FAILED,
  INTERRUPT,
  sessionKey,
  storageKeys,
  type ControlInput,
  type PanelHost,
} from './agentPanel.svelte';
import type { AgentEvent } from './types';

type Answer = (args: Record<string, unknown>) => unknown;

/** The native half as the panel and the store see it: calls are recorded, answers come from a table. */
class FakeNative implements AgentHost, PanelHost {
  calls: [string, Record<string, unknown>][] = [];
  answers: Record<string, Answer> = { check_agent_cli: () => true, list_folder_sessions: () => [], load_session_history: () => [] };
  handlers: ((event: { payload: unknown }) => void)[] = [];
  timers: (() => void)[] = [];
  root: string | null = null;
  dialogAnswer: string | null = null;
  confirmAnswer = true;
  questions: string[] = [];
  opened: string[] = [];
  runIds = 0;
  clock = 1000;

  async invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    this.calls.push([cmd, args]);
    const answer = this.answers[cmd];
    return (answer ? answer(args) : null) as T;
  }
  async listen<T>(_name: string, handler: (event: { payload: T }) => void): Promise<unknown> {
    this.handlers.push(handler as (event: { payload: unknown }) => void);
    return () => {};
  }
  async openFolderDialog() {
    return this.dialogAnswer;
  }
  async confirm(text: string) {
    this.questions.push(text);
    return this.confirmAnswer;
  }
  async openAddress(address: string) {
    this.opened.push(address);
  }
  rootPath() {
    return this.root;
  }
  newRunId() {
    return `run-${++this.runIds}`;
  }
  now() {
    return this.clock;
  }
  later(fn: () => void) {
    this.timers.push(fn);
  }

  emit(runId: string, event: AgentEvent) {
    for (const h of this.handlers) h({ payload: { run_id: runId, event } });
    flushSync();
  }
  named(cmd: string) {
    return this.calls.filter(([c]) => c === cmd).map(([, a]) => a);
  }
  fireTimers() {
    const due = this.timers.splice(0);
    for (const fn of due) fn();
  }
}

const settle = async () => {
  for (let i = 0; i < 10; i++) {
    await Promise.resolve();
    flushSync();
  }
};

let stops: (() => void)[] = [];

async function panel(setup: (native: FakeNative) => void = () => {}) {
  const native = new FakeNative();
  setup(native);
  const store = new AgentStore(native);
  const model = new AgentPanelModel(store, native);
  stops.push(model.start());
  await settle();
  return { native, store, model };
}

beforeEach(() => localStorage.clear());
afterEach(() => {
  for (const stop of stops) stop();
  stops = [];
});

describe('controls', () => {
  const base: ControlInput = {
    hasFolder: true,
    cliAvailable: true,
    processing: false,
    permissionPending: false,
    isSending: false,
    inputBlank: false,
  };
  it.each([
    { state: 'no folder', over: { hasFolder: false }, text: false, button: ['send', false], choices: true },
    { state: 'checking', over: { cliAvailable: null }, text: false, button: ['send', false], choices: true },
    { state: 'missing, processing', over: { cliAvailable: false, processing: true }, text: false, button: ['stop', false], choices: false },
    { state: 'idle', over: {}, text: true, button: ['send', true], choices: true },
    { state: 'idle, blank', over: { inputBlank: true }, text: true, button: ['send', false], choices: true },
    { state: 'idle, sending', over: { isSending: true }, text: true, button: ['send', false], choices: true },
    { state: 'processing, blank', over: { processing: true, inputBlank: true }, text: true, button: ['stop', true], choices: false },
    { state: 'processing, sending', over: { processing: true, isSending: true }, text: true, button: ['stop', false], choices: false },
    { state: 'permission pending', over: { processing: true, permissionPending: true }, text: false, button: ['stop', false], choices: false },
  ])('$state', ({ over, text, button, choices }) => {
    const c = controlState({ ...base, ...over });
    expect([c.textField, [c.button.kind, c.button.enabled], c.choices]).toEqual([text, button, choices]);
  });
});

describe('stored choices', () => {
  it('reads stored values, falling back on bad ones, and writes agent and mode back', async () => {
    localStorage.setItem(storageKeys.agent, 'codex');
    localStorage.setItem(storageKeys.folder, '/w');
    localStorage.setItem(storageKeys.recentFolders, '{not json');
    localStorage.setItem(storageKeys.permissionMode, 'yolo');
    localStorage.setItem(sessionKey('codex', '/w'), 'S1');
    const { model, native } = await panel();
    expect([model.selectedAgent, model.agentFolder, model.selectedSessionId, model.selectedPermissionMode]).toEqual([
      'codex',
      '/w',
      'S1',
      'manual',
    ]);
    expect(model.recentAgentFolders).toEqual(['/w']);
    expect(localStorage.getItem(storageKeys.permissionMode)).toBe('manual');
    expect(native.named('load_session_history')).toEqual([{ agentType: 'codex', folderPath: '/w', sessionId: 'S1' }]);
  });

  it('takes the explorer folder until it has one, and keeps ten recent folders, latest first', async () => {
    const { model, native } = await panel();
    expect(model.agentFolder).toBeNull();
    expect(localStorage.getItem(storageKeys.agent)).toBe('claude-code');
    native.root = '/root';
    model.selectFolder('/f0');
    flushSync();
    for (let i = 1; i <= 10; i++) {
      model.selectFolder(`/f${i}`);
      flushSync();
    }
    model.selectFolder('/f5');
    flushSync();
    const recent = JSON.parse(localStorage.getItem(storageKeys.recentFolders)!);
    expect(recent).toEqual(['/f5', '/f10', '/f9', '/f8', '/f7', '/f6', '/f4', '/f3', '/f2', '/f1']);
    expect(model.recentAgentFolders).toEqual(recent);
    expect(localStorage.getItem(storageKeys.folder)).toBe('/f5');
  });

  it('keeps one selected session per agent and folder', async () => {
    const { model } = await panel((n) => (n.root = '/w'));
    model.selectedSessionId = 'A';
    flushSync();
    model.selectedAgent = 'codex';
    flushSync();
    expect(model.selectedSessionId).toBeNull();
    model.selectedSessionId = 'B';
    flushSync();
    model.selectedAgent = 'claude-code';
    flushSync();
    expect(model.selectedSessionId).toBe('A');
    expect(localStorage.getItem(sessionKey('codex', '/w'))).toBe('B');
    model.selectedSessionId = null;
    flushSync();
    expect(localStorage.getItem(sessionKey('claude-code', '/w'))).toBeNull();
  });
});

async function send(model: AgentPanelModel, text: string) {
  model.inputText = text;
  await model.sendMessage();
  await settle();
}

describe('sending', () => {
  it('registers a new run before starting it and survives its own start', async () => {
    const { model, native } = await panel((n) => {
      n.root = '/w';
      // The run's first event arrives before the start answers.
      n.answers.start_agent_session = () => {
        n.emit('run-1', { kind: 'message', id: 'a', text: 'Hi', thinking: null, is_streaming: true });
        return 'run-1';
      };
    });
    await send(model, '  draw a box \n');
    expect(native.named('start_agent_session')).toEqual([
      {
        params: {
          prompt: 'draw a box',
          folder_path: '/w',
          agent_type: 'claude-code',
          resume_session_id: null,
          permission_mode: null,
          run_id: 'run-1',
        },
      },
    ]);
    expect(model.slice.messages.map((m) => m.id)).toEqual(['user-run-1', 'a']);
    expect(model.slice.activeRunId).toBe('run-1');
    expect(native.named('kill_agent_run')).toEqual([]);
    expect(model.inputText).toBe('');
  });

  it('resumes the selected session under the loaded history, in the chosen mode', async () => {
    const { model, native } = await panel((n) => {
      localStorage.setItem(storageKeys.folder, '/w');
      localStorage.setItem(storageKeys.permissionMode, 'plan');
      localStorage.setItem(sessionKey('claude-code', '/w'), 'S');
      n.answers.load_session_history = () => [
        { role: 'user', text: 'old', thinking: null, tool_name: null, tool_use_id: null, opened_files: [], selected_code: [] },
      ];
    });
    expect(model.slice.messages.map((m) => m.text)).toEqual(['old']);
    await send(model, 'more');
    expect(native.named('start_agent_session')[0].params).toMatchObject({ resume_session_id: 'S', permission_mode: 'plan' });
    expect(model.slice.messages.map((m) => m.id)).toEqual(['history-0', 'user-run-1']);
    native.emit('run-1', { kind: 'exit', is_error: false, cost_usd: 0.1, error: null, is_final: false });
    expect(native.named('load_session_history')).toHaveLength(1);
    expect(native.named('kill_agent_run')).toEqual([]);
  });

  it('sends a follow-up to the active run, and Stop interrupts it', async () => {
    const { model, native } = await panel((n) => (n.root = '/w'));
    await send(model, 'first');
    native.emit('run-1', { kind: 'exit', is_error: false, cost_usd: 0, error: null, is_final: false });
    native.clock = 4242;
    await send(model, 'second');
    expect(native.named('send_agent_message')).toEqual([{ runId: 'run-1', content: 'second' }]);
    expect(model.slice.messages.at(-1)).toEqual({ id: 'user-4242', role: 'user', text: 'second' });
    expect(model.processing).toBe(true);
    model.stopRun();
    expect(native.named('send_agent_message')[1]).toEqual({ runId: 'run-1', content: INTERRUPT });
    expect(INTERRUPT).toBe('\u0003');
  });

  it('a failed start shows its text, forgets the run and drops its later events', async () => {
    const { model, native } = await panel((n) => {
      n.root = '/w';
      n.answers.start_agent_session = () => Promise.reject('Failed to spawn agent: gone');
    });
    await send(model, 'hi');
    expect(model.slice.errorMsg).toBe('Failed to spawn agent: gone');
    expect([model.slice.activeRunId, model.processing, model.isSending]).toEqual([null, false, false]);
    expect(model.slice.messages.map((m) => m.text)).toEqual(['hi']);
    native.emit('run-1', { kind: 'message', id: 'late', text: 'x', thinking: null, is_streaming: false });
    expect(model.slice.messages).toHaveLength(1);
  });

  it.each([
    { name: 'blank text', text: '   ', folder: '/w' },
    { name: 'no folder', text: 'hi', folder: null },
  ])('sends nothing for $name and keeps the text', async ({ text, folder }) => {
    const { model, native } = await panel((n) => (n.root = folder));
    await send(model, text);
    expect(native.named('start_agent_session')).toEqual([]);
    expect(model.inputText).toBe(text);
  });
});

describe('sessions', () => {
  it('takes a reported session: first, selected, stored, and listed again after the turn', async () => {
    const { model, native, store } = await panel((n) => (n.root = '/w'));
    await send(model, 'make a flowchart');
    native.emit('run-1', { kind: 'session_ready', session_id: 'S9' });
    expect(model.selectedSessionId).toBe('S9');
    expect(localStorage.getItem(sessionKey('claude-code', '/w'))).toBe('S9');
    expect(store.getSlice('claude-code').sessionsOf('/w')).toEqual([{ sessionId: 'S9', firstPrompt: 'make a flowchart' }]);
    expect(model.slice.activeSessionId).toBeNull();
    native.timers.length = 0;
    native.emit('run-1', { kind: 'exit', is_error: false, cost_usd: 0.2, error: null, is_final: false });
    const listed = native.named('list_folder_sessions').length;
    native.fireTimers();
    expect(native.named('list_folder_sessions')).toHaveLength(listed + 1);
    expect(native.named('load_session_history')).toEqual([]);
    expect(model.slice.messages.map((m) => m.id)).toEqual(['user-run-1']);
  });

  it.each([
    { name: '"New session"', choose: null, kills: true },
    { name: 'another session', choose: 'T', kills: true },
    { name: 'the attached session', choose: 'S9', kills: false },
  ])('choosing $name between turns', async ({ choose, kills }) => {
    const { model, native } = await panel((n) => (n.root = '/w'));
    await send(model, 'hi');
    native.emit('run-1', { kind: 'session_ready', session_id: 'S9' });
    native.emit('run-1', { kind: 'exit', is_error: false, cost_usd: 0.2, error: null, is_final: false });
    model.selectedSessionId = choose;
    await settle();
    expect(native.named('kill_agent_run')).toEqual(kills ? [{ runId: 'run-1' }] : []);
    expect(model.slice.activeRunId).toBe(kills ? null : 'run-1');
    expect(model.slice.messages.length === 0).toBe(kills);
  });

  it('another folder ends the run and shows its stored session', async () => {
    localStorage.setItem(sessionKey('claude-code', '/v'), 'V1');
    const { model, native } = await panel((n) => (n.root = '/w'));
    await send(model, 'hi');
    native.emit('run-1', { kind: 'exit', is_error: false, cost_usd: null, error: null, is_final: false });
    model.selectFolder('/v');
    await settle();
    expect(native.named('kill_agent_run')).toEqual([{ runId: 'run-1' }]);
    expect(native.named('load_session_history')).toEqual([{ agentType: 'claude-code', folderPath: '/v', sessionId: 'V1' }]);
  });

  it('a run of the other agent goes on, and is ended when shown again with no session', async () => {
    localStorage.setItem(sessionKey('codex', '/w'), 'C1');
    const { model, native } = await panel((n) => (n.root = '/w'));
    await send(model, 'hi');
    model.selectedAgent = 'codex';
    await settle();
    expect(native.named('kill_agent_run')).toEqual([]);
    model.selectedAgent = 'claude-code';
    await settle();
    expect(native.named('kill_agent_run')).toEqual([{ runId: 'run-1' }]);
    expect([model.slice.activeRunId, model.processing]).toEqual([null, false]);
  });

  it('deletes only after the user agreed, and shows a failure', async () => {
    const { model, native } = await panel((n) => (n.root = '/w'));
    native.confirmAnswer = false;
    await model.deleteSession('S1', 'Sure?');
    expect(native.questions).toEqual(['Sure?']);
    expect(native.named('delete_session')).toEqual([]);
    native.confirmAnswer = true;
    native.answers.delete_session = () => Promise.reject('Invalid session_id: S1');
    await model.deleteSession('S1', 'Sure?');
    expect(model.slice.errorMsg).toBe(DELETE_FAILED);
    native.answers.delete_session = () => null;
    model.selectedSessionId = 'S1';
    flushSync();
    await model.deleteSession('S1', 'Sure?');
    expect(model.selectedSessionId).toBeNull();
  });
});

describe('permission requests and modes', () => {
  async function pending(toolInput: unknown) {
    const env = await panel((n) => (n.root = '/w'));
    await send(env.model, 'hi');
    env.native.emit('run-1', { kind: 'permission_request', request_id: 'p1', tool_name: 'Write', tool_input: toolInput });
    return env;
  }

  it('Allow sends the tool input and no deny message', async () => {
    const { model, native } = await pending({ file_path: '/w/a.mmd' });
    model.denyText = 'kept';
    await model.allowPermission();
    expect(native.named('respond_agent_permission')).toEqual([
      { runId: 'run-1', requestId: 'p1', approved: true, toolInput: { file_path: '/w/a.mmd' } },
    ]);
    expect(model.slice.pendingPermission).toBeNull();
    expect(model.denyText).toBe('kept');
  });

  it.each([
    ['  ', null],
    [' use a.mmd ', 'use a.mmd'],
  ])('Deny with %j sends %j', async (typed, sent) => {
    const { model, native } = await pending(null);
    model.denyText = typed;
    await model.denyPermission();
    expect(native.named('respond_agent_permission')).toEqual([
      { runId: 'run-1', requestId: 'p1', approved: false, toolInput: null, denyMessage: sent },
    ]);
    expect(model.denyText).toBe('');
  });

  it('a failed answer keeps the request on screen', async () => {
    const { model, native } = await pending({});
    native.answers.respond_agent_permission = () => Promise.reject('channel closed');
    await model.allowPermission();
    expect(model.slice.pendingPermission?.requestId).toBe('p1');
  });

  it('sends "manual" as text to a running run', async () => {
    const { model, native } = await panel((n) => (n.root = '/w'));
    model.setPermissionMode('auto');
    expect(native.named('set_agent_permission_mode')).toEqual([]);
    await send(model, 'hi');
    model.setPermissionMode('manual');
    expect(native.named('set_agent_permission_mode')).toEqual([{ runId: 'run-1', mode: 'manual' }]);
  });
});

describe('availability', () => {
  it('never warms up a missing program', async () => {
    const { model, native } = await panel((n) => (n.answers.check_agent_cli = () => false));
    expect(model.cliAvailable).toBe(false);
    expect(native.named('ensure_agent_ready')).toEqual([]);
  });

  it('drops an answer for an agent no longer shown', async () => {
    let answer!: (found: boolean) => void;
    const { model, native } = await panel((n) => {
      n.answers.check_agent_cli = (args) =>
        args.agentType === 'claude-code' ? new Promise<boolean>((resolve) => (answer = resolve)) : false;
    });
    model.selectedAgent = 'codex';
    await settle();
    answer(true);
    await settle();
    expect(model.cliAvailable).toBe(false);
    expect(native.named('ensure_agent_ready')).toEqual([]);
  });
});

describe('keys', () => {
  const key = (k: string, init: KeyboardEventInit = {}) => new KeyboardEvent('keydown', { key: k, cancelable: true, ...init });

  it('Enter right after a composition neither sends nor adds a line; the next Enter sends', async () => {
    const { model, native } = await panel((n) => (n.root = '/w'));
    model.inputText = '你好';
    model.onCompositionEnd();
    const first = key('Enter');
    model.onKeyDown(first);
    expect(first.defaultPrevented).toBe(true);
    expect(native.named('start_agent_session')).toEqual([]);
    model.onKeyDown(key('Enter'));
    await settle();
    expect(native.named('start_agent_session')).toHaveLength(1);
  });

  it('another key released after the composition lets Enter send', async () => {
    const { model, native } = await panel((n) => (n.root = '/w'));
    model.inputText = 'x';
    model.onCompositionEnd();
    model.onKeyUp(new KeyboardEvent('keyup', { key: 'a' }));
    model.onKeyDown(key('Enter'));
    await settle();
    expect(native.named('start_agent_session')).toHaveLength(1);
  });

  it('Shift+Enter adds a line, and Enter sends nothing while a turn runs', async () => {
    const { model, native } = await panel((n) => (n.root = '/w'));
    const shifted = key('Enter', { shiftKey: true });
    model.onKeyDown(shifted);
    expect(shifted.defaultPrevented).toBe(false);
    await send(model, 'hi');
    model.inputText = 'more';
    const during = key('Enter');
    model.onKeyDown(during);
    await settle();
    expect(during.defaultPrevented).toBe(true);
    expect(native.named('send_agent_message')).toEqual([]);
    expect(model.inputText).toBe('more');
  });
});
