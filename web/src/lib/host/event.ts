// Events between the native half and the pages. `listen` tells the host
// that this page listens, so that events the host sends only to listening
// pages (such as its window's close request) reach it.

import { invoke, listen as listenHere, type EventHandler } from './ipc';

export type UnlistenFn = () => void;

/** Listens to event `name`; resolves with the function that stops it. */
export async function listen<T = unknown>(name: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const stop = listenHere(name, handler);
  let id: number;
  try {
    id = await invoke<number>('plugin:event|listen', { event: name });
  } catch (error) {
    stop();
    throw error;
  }
  return () => {
    stop();
    void invoke('plugin:event|unlisten', { event: name, eventId: id }).catch(() => {});
  };
}

/** Sends event `name` with `payload` to every page. */
export function emit(name: string, payload?: unknown): Promise<null> {
  return invoke<null>('plugin:event|emit', { event: name, payload });
}

/** Sends event `name` with `payload` to the page of window `label`. */
export function emitTo(label: string, name: string, payload?: unknown): Promise<null> {
  return invoke<null>('plugin:event|emit_to', { target: label, event: name, payload });
}
