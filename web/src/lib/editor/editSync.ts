// Keeps the editor and the state it edits in step: the user's edits are
// pushed 100 ms after the last keystroke, each to the tab it was typed in,
// and outside changes wait while the user is typing.

/** Where pushed text belongs: the configuration, or the code of a tab (null: no tab). */
export type PushTarget = { mode: 'config' } | { mode: 'code'; tabId: string | null };

export const pushDelayMs = 100;
export const typingWindowMs = 300;

export class EditSync {
  /** The text last pushed by the editor or written into it from outside. */
  lastSynced = '';
  #typing = false;
  #typingTimer: ReturnType<typeof setTimeout> | undefined;
  #pushTimer: ReturnType<typeof setTimeout> | undefined;
  #pending: { text: string; target: PushTarget } | undefined;

  constructor(private readonly push: (text: string, target: PushTarget) => void) {}

  /** Is the user typing (an edit within the last 300 ms)? */
  get isTyping(): boolean {
    return this.#typing;
  }

  /**
   * A content change of the shown model. Ignored when it carries the text
   * last synced, replaced the whole model, or was written from outside.
   * Deleting everything is a change like any other and pushes "".
   */
  userEdit(text: string, target: PushTarget, { isFlush = false, isApplying = false } = {}): void {
    if (text === this.lastSynced || isFlush || isApplying) return;
    this.lastSynced = text;
    this.#typing = true;
    clearTimeout(this.#typingTimer);
    this.#typingTimer = setTimeout(() => (this.#typing = false), typingWindowMs);
    if (this.#pending && !sameTarget(this.#pending.target, target)) this.flush();
    this.#pending = { text, target };
    clearTimeout(this.#pushTimer);
    this.#pushTimer = setTimeout(() => this.flush(), pushDelayMs);
  }

  /** Delivers a pending push at once (before the shown model changes, and on close). */
  flush(): void {
    clearTimeout(this.#pushTimer);
    const pending = this.#pending;
    this.#pending = undefined;
    if (pending) this.push(pending.text, pending.target);
  }

  dispose(): void {
    this.flush();
    clearTimeout(this.#typingTimer);
  }
}

function sameTarget(a: PushTarget, b: PushTarget): boolean {
  return a.mode === b.mode && (a.mode === 'config' || a.tabId === (b as { tabId: string | null }).tabId);
}
