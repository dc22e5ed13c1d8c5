// Turning the bridge on and off from the page, and the context push.

import type { McpCommands } from './commands';
import { buildMcpContext, type ContextSource } from './context';

/** What the switch needs of its store. */
export interface McpSwitch {
  readonly enabled: boolean;
  set(value: boolean): void;
}

/**
 * The menu row's action. On: stop without waiting and switch off at once.
 * Off: start, and switch on only once the start resolved; a refused start
 * leaves it off without a message (the user may simply try again).
 */
export async function toggleMcpServer(store: McpSwitch, commands: McpCommands): Promise<void> {
  if (store.enabled) {
    commands.stop().catch(() => {});
    store.set(false);
    return;
  }
  await enableMcpServer(store, commands);
}

/** The agent panel's "Enable": start, then switch on when it resolved. */
export async function enableMcpServer(store: McpSwitch, commands: McpCommands): Promise<void> {
  try {
    await commands.start();
  } catch {
    return;
  }
  store.set(true);
}

/**
 * The start at page load when the switch was left on. The switch stays on
 * whatever the answer; once the bridge runs, `pushAgain` sends the context
 * again, since a push made before the bridge ran was dropped.
 */
export function startAtPageLoad(store: McpSwitch, commands: McpCommands, pushAgain: () => void): void {
  if (!store.enabled) return;
  commands.start().then(pushAgain, () => {});
}

/**
 * One run of the context push: nothing while the switch is off, otherwise
 * the whole context, not awaited, failures ignored. Run it inside an effect:
 * it reads exactly what should make it run again.
 */
export function pushMcpContext(
  store: McpSwitch,
  source: ContextSource,
  ignoredDirNames: ReadonlySet<string>,
  commands: McpCommands,
): void {
  if (!store.enabled) return;
  const context = buildMcpContext(source, ignoredDirNames);
  commands.update(context).catch(() => {});
}
