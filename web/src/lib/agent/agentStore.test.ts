import { describe, expect, it } from 'vitest';
import { AgentStore, EXIT_ERROR_FALLBACK, type AgentHost } from './agentStore.svelte';
import type { AgentEvent, SessionEntry } from './types';

type Pending = { cmd: string; args: Record<string, unknown>; resolve: (v: unknown) => void; reject: (e: unknown) => void };

/** A host whose commands wait until the test answers them. */
class FakeHost implements AgentHost {
  calls: Pending[] = [];
  handlers: ((event: { payload: unknown }) => void)[] = [];
  listenCalls = 0;

  invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      this.calls.push({ cmd, args, resolve: resolve as (v: unknown) => void, reject });
    });
  }

  async listen<T>(_name: string, handler: (event: { payload: T }) => void): Promise<unknown> {
    this.listenCalls++;
    await Promise.resolve();
    this.handlers.push(handler as (event: { payload: unknown }) => void);
    return () => {};
  }

  emit(runId: string, event: AgentEvent): void {
    for (const h of this.handlers) h({ payload: { run_id: runId, event } });
  }
}

const settle = async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
};

async function storeWithRun(agent = 'claude-code', runId = 'r1') {
  const host = new FakeHost();
  const store = new AgentStore(host);
  await store.init();
  store.registerRun(agent, runId);
  return { host, store, slice: store.getSlice(agent) };
}

const msg = (id: string, text: string, is_streaming: boolean, thinking: string | null = null): AgentEvent => ({
  kind: 'message',
  id,
  text,
  thinking,
  is_streaming,
});
const exit = (over: Record<string, unknown> = {}): AgentEvent =>
  ({ kind: 'exit', is_error: false, cost_usd: null, error: null, is_final: false, ...over }) as AgentEvent;

describe('routing', () => {
  it.each([
    { name: 'an unregistered run', runId: 'other', unregister: false },
    { name: 'the shared process', runId: 'codex-persistent', unregister: false },
    { name: 'an unregistered former run', runId: 'r1', unregister: true },
  ])('drops events of $name', async ({ runId, unregister }) => {
    const { host, store, slice } = await storeWithRun();
    if (unregister) store.unregisterRun('r1');
    host.emit(runId, msg('m1', 'hi', false));
    host.emit(runId, exit({ is_final: true }));
    expect(slice.messages).toEqual([]);
    expect(slice.activeRunId).toBe('r1');
  });

  it('applies events of a registered run that is no longer the active one', async () => {
    const { host, store, slice } = await storeWithRun();
    store.registerRun('claude-code', 'r2');
    host.emit('r1', msg('m1', 'late', false));
    expect(slice.messages.map((m) => m.text)).toEqual(['late']);
  });

  it('routes each run to the agent that registered it', async () => {
    const { host, store } = await storeWithRun('claude-code', 'r1');
    store.registerRun('codex', 'r2');
    host.emit('r2', msg('m', 'from codex', false));
    expect(store.getSlice('codex').messages).toHaveLength(1);
    expect(store.getSlice('claude-code').messages).toHaveLength(0);
  });

  it('subscribes once, also when init is called again while subscribing', async () => {
    const host = new FakeHost();
    const store = new AgentStore(host);
    await Promise.all([store.init(), store.init()]);
    await store.init();
    expect(host.listenCalls).toBe(1);
    store.registerRun('codex', 'r');
    host.emit('r', { kind: 'usage', output_tokens: 5 });
    expect(store.getSlice('codex').outputTokens).toBe(5);
  });
});

describe('events', () => {
  it('replaces a streamed message in place with its final form', async () => {
    const { host, slice } = await storeWithRun();
    host.emit('r1', msg('a', 'He', true));
    host.emit('r1', { kind: 'tool_use', id: 't', name: 'Read', input: { path: 'x' } });
    host.emit('r1', msg('a', 'Hello', true));
    host.emit('r1', msg('a', 'Hello, world', false, 'pondered'));
    expect(slice.messages).toEqual([
      { id: 'a', role: 'assistant', text: 'Hello, world', thinking: 'pondered', isStreaming: false },
      { id: 't', role: 'tool_use', text: '{\n  "path": "x"\n}', toolName: 'Read' },
    ]);
  });

  it('adds a tool result as its own message and leaves the tool use alone', async () => {
    const { host, slice } = await storeWithRun();
    host.emit('r1', { kind: 'tool_use', id: 't', name: 'Bash', input: { command: 'ls' } });
    const toolUse = slice.messages[0];
    host.emit('r1', msg('b', 'between', false));
    host.emit('r1', { kind: 'tool_result', tool_use_id: 't', content: null });
    host.emit('r1', { kind: 'tool_result', tool_use_id: 't', content: 'a.mmd' });
    expect(slice.messages[0]).toBe(toolUse);
    expect(slice.messages.map((m) => m.id)).toEqual(['t', 'b', 'result-t']);
    expect(slice.messages[2]).toEqual({ id: 'result-t', role: 'tool_result', text: 'a.mmd', toolUseId: 't' });
  });

  it.each<[string, AgentEvent]>([
    ['tool_use', { kind: 'tool_use', id: '', name: 'x', input: {} }],
    ['tool_result', { kind: 'tool_result', tool_use_id: '', content: 'x' }],
    ['permission_request', { kind: 'permission_request', request_id: '', tool_name: 'x', tool_input: {} }],
    ['session_ready', { kind: 'session_ready', session_id: '' }],
    ['message without text', { kind: 'message', id: 'm', text: null, thinking: null, is_streaming: true }],
    ['unknown kind', { kind: 'mystery', id: 'm' }],
  ])('ignores %s with an empty or missing identifier', async (_name, event) => {
    const { host, slice } = await storeWithRun();
    host.emit('r1', event);
    expect(slice.messages).toEqual([]);
    expect(slice.pendingPermission).toBeNull();
    expect(slice.activeSessionId).toBeNull();
  });

  it('keeps one pending permission request, the latest, until an exit', async () => {
    const { host, slice } = await storeWithRun();
    host.emit('r1', { kind: 'permission_request', request_id: 'p1', tool_name: 'Write', tool_input: { a: 1 } });
    host.emit('r1', { kind: 'permission_request', request_id: 'p2', tool_name: null, tool_input: null });
    expect(slice.pendingPermission).toEqual({ requestId: 'p2', toolName: '', toolInput: null });
    host.emit('r1', exit());
    expect(slice.pendingPermission).toBeNull();
  });

  it('takes the latest usage report and resets it on exit', async () => {
    const { host, slice } = await storeWithRun();
    host.emit('r1', { kind: 'usage', output_tokens: 120 });
    host.emit('r1', { kind: 'usage', output_tokens: 80 });
    expect(slice.outputTokens).toBe(80);
    host.emit('r1', exit());
    expect(slice.outputTokens).toBe(0);
  });

  it('reports the session once it is ready', async () => {
    const { host, slice } = await storeWithRun();
    host.emit('r1', { kind: 'session_ready', session_id: 'abc-1' });
    expect(slice.activeSessionId).toBe('abc-1');
  });
});

describe('exit', () => {
  it.each([
    { name: 'turn end', exit: {}, runId: 'r1', error: 'earlier', cost: 0.25 },
    { name: 'final exit', exit: { is_final: true }, runId: null, error: 'earlier', cost: 0.25 },
    { name: 'error without text', exit: { is_error: true, is_final: true }, runId: null, error: EXIT_ERROR_FALLBACK, cost: 0.25 },
    { name: 'error with text', exit: { is_error: true, error: 'boom' }, runId: 'r1', error: 'boom', cost: 0.25 },
    { name: 'zero cost', exit: { cost_usd: 0 }, runId: 'r1', error: 'earlier', cost: 0 },
    { name: 'new cost', exit: { cost_usd: 0.5 }, runId: 'r1', error: 'earlier', cost: 0.5 },
  ])('$name', async ({ exit: fields, runId, error, cost }) => {
    const { host, slice } = await storeWithRun();
    host.emit('r1', exit({ cost_usd: 0.25 }));
    slice.assign({ isProcessing: true, errorMsg: 'earlier' });
    host.emit('r1', exit(fields));
    expect(slice.isProcessing).toBe(false);
    expect(slice.activeRunId).toBe(runId);
    expect(slice.errorMsg).toBe(error);
    expect(slice.lastCostUsd).toBe(cost);
  });

  it('finishes a message whose final event never came', async () => {
    const { host, slice } = await storeWithRun();
    host.emit('r1', msg('a', 'partial', true));
    host.emit('r1', exit());
    expect(slice.messages).toEqual([{ id: 'a', role: 'assistant', text: 'partial', thinking: null, isStreaming: false }]);
  });
});

describe('run registration and clearing', () => {
  it('registerRun resets everything but the session lists', async () => {
    const { host, store, slice } = await storeWithRun();
    host.emit('r1', msg('a', 'x', true));
    host.emit('r1', { kind: 'permission_request', request_id: 'p', tool_name: 't', tool_input: {} });
    host.emit('r1', { kind: 'usage', output_tokens: 9 });
    host.emit('r1', exit({ is_error: true, cost_usd: 1 }));
    host.emit('r1', { kind: 'session_ready', session_id: 's' });
    store.injectSession('claude-code', '/w', { sessionId: 's', firstPrompt: 'p' });
    slice.assign({ sessionsLoading: true });
    store.registerRun('claude-code', 'r2');
    expect(fields(slice)).toEqual({
      activeRunId: 'r2',
      isProcessing: true,
      activeSessionId: null,
      messages: [],
      pendingPermission: null,
      outputTokens: 0,
      lastCostUsd: null,
      errorMsg: null,
      folderSessions: { '/w': [{ sessionId: 's', firstPrompt: 'p' }] },
      sessionsLoading: true,
    });
  });

  it('clearMessages keeps the run and the request, and creates no slice', async () => {
    const { host, store, slice } = await storeWithRun();
    host.emit('r1', msg('a', 'x', false));
    host.emit('r1', { kind: 'usage', output_tokens: 9 });
    host.emit('r1', { kind: 'permission_request', request_id: 'p', tool_name: 't', tool_input: {} });
    slice.assign({ errorMsg: 'e', lastCostUsd: 2 });
    store.clearMessages('claude-code');
    expect(fields(slice)).toMatchObject({
      activeRunId: 'r1',
      isProcessing: true,
      messages: [],
      outputTokens: 0,
      lastCostUsd: null,
      errorMsg: null,
      pendingPermission: { requestId: 'p' },
    });
    store.clearMessages('codex');
    expect(store.hasSlice('codex')).toBe(false);
  });
});

const sliceKeys = [
  'activeRunId',
  'isProcessing',
  'activeSessionId',
  'messages',
  'pendingPermission',
  'outputTokens',
  'lastCostUsd',
  'errorMsg',
  'folderSessions',
  'sessionsLoading',
] as const;

const fields = (slice: ReturnType<AgentStore['getSlice']>) => Object.fromEntries(sliceKeys.map((k) => [k, slice[k]]));

const entries = (...ids: string[]): SessionEntry[] => ids.map((id) => ({ sessionId: id, firstPrompt: `p${id}` }));
const summaries = (...ids: string[]) => ids.map((id) => ({ session_id: id, first_prompt: `p${id}` }));

describe('session lists', () => {
  it.each([
    { answer: ['C'], list: ['A', 'B', 'C'] },
    { answer: [], list: ['A', 'B'] },
    { answer: ['B', 'C'], list: ['A', 'B', 'C'] },
    { answer: ['C', 'A'], list: ['B', 'C', 'A'] },
  ])('[A, B] merged with $answer gives $list', async ({ answer, list }) => {
    const host = new FakeHost();
    const store = new AgentStore(host);
    store.injectSession('codex', '/w', entries('B')[0]);
    store.injectSession('codex', '/w', entries('A')[0]);
    const loading = store.loadSessions('codex', '/w');
    expect(host.calls[0]).toMatchObject({ cmd: 'list_folder_sessions', args: { agentType: 'codex', folderPath: '/w' } });
    host.calls[0].resolve(summaries(...answer));
    await loading;
    expect(store.getSlice('codex').sessionsOf('/w').map((e) => e.sessionId)).toEqual(list);
  });

  it('keeps a known first prompt, entries injected meanwhile, and other folders', async () => {
    const host = new FakeHost();
    const store = new AgentStore(host);
    store.injectSession('codex', '/other', entries('Z')[0]);
    store.injectSession('codex', '/w', { sessionId: 'A', firstPrompt: 'draw a box' });
    const loading = store.loadSessions('codex', '/w');
    store.injectSession('codex', '/w', { sessionId: 'N', firstPrompt: 'new' });
    host.calls[0].resolve([{ session_id: 'A', first_prompt: null }]);
    await loading;
    const slice = store.getSlice('codex');
    expect(slice.folderSessions).toEqual({
      '/other': entries('Z'),
      '/w': [
        { sessionId: 'N', firstPrompt: 'new' },
        { sessionId: 'A', firstPrompt: 'draw a box' },
      ],
    });
  });

  it('stays loading until the last overlapping load ends, also after a failure', async () => {
    const host = new FakeHost();
    const store = new AgentStore(host);
    const slice = store.getSlice('claude-code');
    const first = store.loadSessions('claude-code', '/a');
    const second = store.loadSessions('claude-code', '/b');
    host.calls[0].reject('boom');
    await first;
    expect(slice.sessionsLoading).toBe(true);
    expect(slice.folderSessions).toEqual({});
    host.calls[1].resolve(summaries('X'));
    await second;
    expect(slice.sessionsLoading).toBe(false);
    expect(slice.sessionsOf('/b')).toEqual(entries('X'));
  });

  it('injectSession moves a known session to the front and keeps its first prompt', () => {
    const store = new AgentStore(new FakeHost());
    for (const e of entries('C', 'B', 'A')) store.injectSession('codex', '/w', e);
    store.injectSession('codex', '/w', { sessionId: 'B', firstPrompt: null });
    expect(store.getSlice('codex').sessionsOf('/w')).toEqual(entries('B', 'A', 'C'));
  });

  it('deleteSession drops the entry on success and hands a failure on unchanged', async () => {
    const host = new FakeHost();
    const store = new AgentStore(host);
    for (const e of entries('B', 'A')) store.injectSession('codex', '/w', e);
    const failing = store.deleteSession('codex', '/w', 'A');
    host.calls[0].reject('Invalid session_id: A');
    await expect(failing).rejects.toBe('Invalid session_id: A');
    expect(store.getSlice('codex').sessionsOf('/w')).toEqual(entries('A', 'B'));
    const deleting = store.deleteSession('codex', '/w', 'A');
    expect(host.calls[1]).toMatchObject({ cmd: 'delete_session', args: { agentType: 'codex', folderPath: '/w', sessionId: 'A' } });
    host.calls[1].resolve(null);
    await deleting;
    expect(store.getSlice('codex').sessionsOf('/w')).toEqual(entries('B'));
  });
});

describe('history', () => {
  const record = (over: Record<string, unknown> = {}) => ({
    role: 'user',
    text: 't',
    thinking: null,
    tool_name: null,
    tool_use_id: null,
    opened_files: [],
    selected_code: [],
    ...over,
  });

  it('turns records into messages, in order', async () => {
    const host = new FakeHost();
    const store = new AgentStore(host);
    const loading = store.loadSessionHistory('claude-code', '/w', 's');
    expect(host.calls[0].args).toEqual({ agentType: 'claude-code', folderPath: '/w', sessionId: 's' });
    host.calls[0].resolve([
      record({
        opened_files: ['/w/a.mmd'],
        selected_code: [
          { file: '/w/a.mmd', start_line: 3, end_line: 7, symbol: null },
          { file: '/w/b.ts', start_line: 1, end_line: 2, symbol: 'render' },
        ],
      }),
      record({ role: 'assistant', text: 'ok', thinking: 'hm' }),
      record({ role: 'tool_use', text: '{}', tool_name: 'Read' }),
      record({ role: 'tool_result', text: 'x', tool_use_id: 't1' }),
      record({ role: 'system', text: 'odd' }),
    ]);
    await loading;
    expect(store.getSlice('claude-code').messages).toEqual([
      {
        id: 'history-0',
        role: 'user',
        text: 't',
        openedFiles: ['/w/a.mmd'],
        selectedCode: [
          { file: '/w/a.mmd', startLine: 3, endLine: 7 },
          { file: '/w/b.ts', startLine: 1, endLine: 2, symbol: 'render' },
        ],
      },
      { id: 'history-1', role: 'assistant', text: 'ok', thinking: 'hm' },
      { id: 'history-2', role: 'tool_use', text: '{}', toolName: 'Read' },
      { id: 'history-3', role: 'tool_result', text: 'x', toolUseId: 't1' },
      { id: 'history-4', role: 'assistant', text: 'odd' },
    ]);
  });

  it.each([
    { name: 'an older answer is dropped', second: 'Y', outcome: 'answer', messages: ['y'] },
    { name: 'an older failure is dropped', second: 'Y', outcome: 'fail', messages: ['y'] },
    { name: 'the same session applies both', second: 'X', outcome: 'answer', messages: ['x'] },
  ])('$name', async ({ second, outcome, messages }) => {
    const host = new FakeHost();
    const store = new AgentStore(host);
    const slice = store.getSlice('codex');
    const first = store.loadSessionHistory('codex', '/w', 'X');
    const later = store.loadSessionHistory('codex', '/w', second);
    host.calls[1].resolve([record({ text: second.toLowerCase() })]);
    await later;
    if (outcome === 'fail') host.calls[0].reject('gone');
    else host.calls[0].resolve([record({ text: 'x' })]);
    await first;
    expect(slice.messages.map((m) => m.text)).toEqual(messages);
  });

  it('a failure of the latest load empties the conversation and leaves the run alone', async () => {
    const { host, store, slice } = await storeWithRun('codex', 'r');
    host.emit('r', msg('a', 'x', false));
    const loading = store.loadSessionHistory('codex', '/w', 'X');
    host.calls[0].reject('Invalid session_id: X');
    await loading;
    await settle();
    expect(slice.messages).toEqual([]);
    expect(slice.activeRunId).toBe('r');
    expect(slice.isProcessing).toBe(true);
  });
});
