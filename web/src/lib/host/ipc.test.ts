import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke, listen } from './ipc';

// Window messages as the web view delivers them: structured clones, from
// this window, after the current task.
function fakeWindowMessages(): void {
  vi.spyOn(window, 'postMessage').mockImplementation((message: unknown) => {
    const data = structuredClone(message);
    setTimeout(() =>
      window.dispatchEvent(new MessageEvent('message', { data, origin: location.origin, source: window })),
    );
  });
}

type Message = { quillmap: string; id: number; cmd: string; payload: unknown };

/** Stands in for the host's script: answers every request with its arguments. */
function echoHost(): () => void {
  const onMessage = (event: MessageEvent) => {
    const m = event.data as Message;
    if (m?.quillmap !== 'invoke') return;
    const body = JSON.stringify({ cmd: m.cmd, args: m.payload });
    window.postMessage({ quillmap: 'reply', id: m.id, ok: JSON.parse(body).args }, location.origin);
  };
  window.addEventListener('message', onMessage);
  return () => window.removeEventListener('message', onMessage);
}

const deliver = (name: string, payload: unknown) =>
  window.postMessage({ quillmap: 'event', name, payload }, location.origin);
const settle = () => new Promise((r) => setTimeout(r, 10));

beforeEach(fakeWindowMessages);
afterEach(() => vi.restoreAllMocks());

describe('commands', () => {
  it('resolves with the answer', async () => {
    const stop = echoHost();
    await expect(invoke('echo', { a: 1 })).resolves.toEqual({ a: 1 });
    stop();
  });

  it('rejects arguments that JSON cannot carry instead of waiting forever', async () => {
    const stop = echoHost();
    const cyclic: Record<string, unknown> = {};
    cyclic.self = cyclic;
    const cases: [string, Record<string, unknown>][] = [
      ['a cycle', cyclic],
      ['a BigInt', { n: 1n }],
      ['a function', { f: () => {} }],
    ];
    for (const [, args] of cases) {
      await expect(invoke('echo', args)).rejects.toMatch(/^invalid args for command `echo`: /);
    }
    stop();
  });
});

describe('events', () => {
  it('reaches every listener even when one fails, until it is stopped', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: unknown[] = [];
    const stopFailing = listen('menu', () => {
      throw new Error('broken listener');
    });
    const stop = listen('menu', (e) => seen.push(e.payload));
    deliver('menu', 'open-file');
    await settle();
    stop();
    stopFailing();
    deliver('menu', 'save');
    await settle();
    expect(seen).toEqual(['open-file']);
    expect(console.error).toHaveBeenCalledTimes(1);
  });
});
