// A throttle that calls at once, then at most once per window, and always
// delivers the last call of a burst at the end of its window.

export interface Throttled<A extends unknown[]> {
  (...args: A): void;
  cancel(): void;
  /** Makes the call still held for the end of the window now. */
  flush(): void;
}

export function throttle<A extends unknown[]>(fn: (...args: A) => void, windowMs: number): Throttled<A> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let pending: A | undefined;

  const openWindow = () => {
    timer = setTimeout(() => {
      timer = undefined;
      if (pending) {
        const args = pending;
        pending = undefined;
        fn(...args);
        openWindow();
      }
    }, windowMs);
  };

  const throttled = (...args: A) => {
    if (timer === undefined) {
      fn(...args);
      openWindow();
    } else {
      pending = args;
    }
  };
  throttled.flush = () => {
    if (!pending) return;
    const args = pending;
    pending = undefined;
    fn(...args);
  };
  throttled.cancel = () => {
    clearTimeout(timer);
    timer = undefined;
    pending = undefined;
  };
  return throttled;
}
