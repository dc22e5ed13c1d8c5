import { beforeEach, describe, expect, it, vi } from 'vitest';

import type { WatchEvent } from './fs';

// A stand-in for the native half: commands answered by `answers`, events
// delivered by `deliver`.
const calls: [string, unknown][] = [];
let answers: Record<string, (args: any) => unknown> = {};
const handlers = new Map<string, Set<(e: { event: string; payload: unknown }) => void>>();

vi.mock('./ipc', () => ({
  invoke: vi.fn(async (cmd: string, args: unknown = {}) => {
    calls.push([cmd, args]);
    const answer = answers[cmd];
    if (!answer) throw `Command ${cmd} not found`;
    return answer(args);
  }),
  listen: vi.fn((name: string, handler: (e: { event: string; payload: unknown }) => void) => {
    if (!handlers.has(name)) handlers.set(name, new Set());
    handlers.get(name)!.add(handler);
    return () => handlers.get(name)!.delete(handler);
  }),
}));

const { confirm } = await import('./dialog');
const { listen } = await import('./event');
const fs = await import('./fs');
const { currentWindow } = await import('./window');

function deliver(name: string, payload: unknown = null) {
  for (const handler of handlers.get(name) ?? []) handler({ event: name, payload });
}
const settle = () => new Promise((r) => setTimeout(r, 0));

beforeEach(() => {
  calls.length = 0;
  handlers.clear();
  let next = 1;
  answers = {
    'plugin:event|listen': () => next++,
    'plugin:event|unlisten': () => null,
    'plugin:window|destroy': () => null,
    'plugin:fs|watch': () => 7,
    'plugin:fs|unwatch': () => null,
  };
});

describe('host events', () => {
  it('registers listeners with the host and removes them again', async () => {
    const seen: unknown[] = [];
    const stop = await listen('menu', (e) => seen.push(e.payload));
    deliver('menu', 'open-file');
    stop();
    deliver('menu', 'save');
    await settle();
    expect(seen).toEqual(['open-file']);
    expect(calls).toEqual([
      ['plugin:event|listen', { event: 'menu' }],
      ['plugin:event|unlisten', { event: 'menu', eventId: 1 }],
    ]);
  });

  it('drops the page-side listener when the host refuses it', async () => {
    answers['plugin:event|listen'] = () => {
      throw 'invalid event name';
    };
    await expect(listen('bad name', () => {})).rejects.toBe('invalid event name');
    expect(handlers.get('bad name')?.size).toBe(0);
  });
});

describe('the close request', () => {
  it('destroys the window after the handler unless it keeps it open', async () => {
    let keep = true;
    await currentWindow.onCloseRequested(async (event) => {
      await settle();
      if (keep) event.preventDefault();
    });
    deliver('window-close-requested', {});
    await settle();
    await settle();
    expect(calls.some(([cmd]) => cmd === 'plugin:window|destroy')).toBe(false);
    keep = false;
    deliver('window-close-requested', {});
    await settle();
    await settle();
    expect(calls.filter(([cmd]) => cmd === 'plugin:window|destroy')).toHaveLength(1);
  });
});

describe('file watches', () => {
  it('delivers the watch events until unwatched', async () => {
    const seen: WatchEvent[] = [];
    const unwatch = await fs.watch('/home/u/folder', (e) => seen.push(e), { delayMs: 500 });
    expect(calls[0]).toEqual(['plugin:fs|watch', { paths: ['/home/u/folder'], options: { recursive: false, delayMs: 500 } }]);
    const event = { type: { remove: { kind: 'any' } }, paths: ['/home/u/folder/a.mmd'], attrs: {} };
    deliver('fs-watch-7', event);
    unwatch();
    deliver('fs-watch-7', event);
    expect(seen).toEqual([event]);
    expect(calls[1]).toEqual(['plugin:fs|unwatch', { rid: 7 }]);
  });
});

describe('dialogs and bytes', () => {
  it('counts only the first button as yes', async () => {
    const cases: [Parameters<typeof confirm>[1], string, boolean][] = [
      [{}, 'Ok', true],
      [{}, 'Cancel', false],
      [{ okLabel: 'Save', cancelLabel: 'Discard' }, 'Save', true],
      [{ okLabel: 'Save', cancelLabel: 'Discard' }, 'Discard', false],
    ];
    for (const [options, answer, expected] of cases) {
      answers['plugin:dialog|message'] = () => answer;
      expect(await confirm('Quit?', options)).toBe(expected);
    }
    expect(calls.at(-1)).toEqual([
      'plugin:dialog|message',
      { message: 'Quit?', buttons: { OkCancelCustom: ['Save', 'Discard'] } },
    ]);
  });
});
