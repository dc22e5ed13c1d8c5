// The page side of the native command channel. Requests and answers travel
// as window messages that this page posts to itself; the host's own script,
// running in the page's main frame beside it, carries them to the native
// half and back.

type Reply = { quillmap: 'reply'; id: number; ok?: unknown; error?: string };
type HostEvent = { quillmap: 'event'; name: string; payload: unknown };

export type EventHandler<T> = (event: { event: string; payload: T }) => void;

const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
const listeners = new Map<string, Set<EventHandler<unknown>>>();
let nextId = 1;
let installed = false;

function install(): void {
  if (installed) return;
  installed = true;
  window.addEventListener('message', (event: MessageEvent) => {
    if (event.source !== window || event.origin !== location.origin) return;
    const data = event.data as Reply | HostEvent | undefined;
    if (!data || typeof data !== 'object') return;
    if (data.quillmap === 'reply') {
      const call = pending.get(data.id);
      if (!call) return;
      pending.delete(data.id);
      if ('error' in data) call.reject(data.error);
      else call.resolve(data.ok);
    } else if (data.quillmap === 'event') {
      for (const handler of listeners.get(data.name) ?? []) {
        // One failing listener must not keep the event from the others.
        try {
          handler({ event: data.name, payload: data.payload });
        } catch (error) {
          console.error(`[ipc] listener of "${data.name}" failed`, error);
        }
      }
    }
  });
}

/**
 * Calls native command `cmd` with named arguments (or a raw byte payload).
 * Resolves with the command's result; rejects with its error text.
 */
export function invoke<T = unknown>(
  cmd: string,
  args: Record<string, unknown> | ArrayBuffer | Uint8Array = {},
): Promise<T> {
  install();
  const id = nextId++;
  return new Promise<T>((resolve, reject) => {
    try {
      // Named arguments travel on as JSON: a value that JSON cannot carry
      // (a cycle, a BigInt) would never be answered.
      if (!(args instanceof ArrayBuffer) && !ArrayBuffer.isView(args)) JSON.stringify(args);
      pending.set(id, { resolve: resolve as (v: unknown) => void, reject });
      window.postMessage({ quillmap: 'invoke', id, cmd, payload: args }, location.origin);
    } catch (error) {
      pending.delete(id);
      reject(`invalid args for command \`${cmd}\`: ${error instanceof Error ? error.message : String(error)}`);
    }
  });
}

/** Listens to native event `name`; returns the function that stops it. */
export function listen<T = unknown>(name: string, handler: EventHandler<T>): () => void {
  install();
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  set.add(handler as EventHandler<unknown>);
  return () => {
    set.delete(handler as EventHandler<unknown>);
  };
}
