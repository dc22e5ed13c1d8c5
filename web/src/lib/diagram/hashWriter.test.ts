import { afterEach, describe, expect, it, vi } from 'vitest';
import { addressIsMirror, createHashWriter, hashWriteDelayMs } from './hashWriter';

describe('the address mirror', () => {
  afterEach(() => {
    vi.useRealTimers();
    sessionStorage.clear();
    history.replaceState(null, '', location.pathname);
  });

  it('tells its own last hashes (a reload) from a link put in the address', () => {
    vi.useFakeTimers();
    const writer = createHashWriter();
    writer.write(() => 'pako:older');
    vi.advanceTimersByTime(hashWriteDelayMs);
    writer.write(() => 'pako:before');
    vi.advanceTimersByTime(hashWriteDelayMs);
    writer.write(() => 'pako:first');
    writer.write(() => 'pako:mine');
    vi.advanceTimersByTime(hashWriteDelayMs);
    expect(location.hash).toBe('#pako:mine');
    expect(addressIsMirror()).toBe(true);

    for (const [address, mirrored] of [
      // A reload asked for just before the last write loads the address it had then.
      ['#pako:before', true],
      ['#pako:older', false],
      ['#pako:first', false],
      ['#pako:link', false],
      ['', false],
    ] as const) {
      history.replaceState(null, '', address || location.pathname);
      expect(addressIsMirror(), address).toBe(mirrored);
    }
  });
});
