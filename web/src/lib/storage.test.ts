import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { persistedValue, readStored, writeStored } from './storage.svelte';

/** A storage whose quota is used up: reads work, every write is refused. */
function fullStorage(): Pick<Storage, 'getItem' | 'setItem'> {
  return {
    getItem: () => null,
    setItem: () => {
      throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
    },
  };
}

describe('stored values', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it.each([
    ['missing', undefined],
    ['not JSON', '{oops'],
    ['null', 'null'],
  ])('reads the default for a %s entry', (_case, text) => {
    if (text !== undefined) localStorage.setItem('key', text);
    expect(readStored('key', { version: -1 })).toEqual({ version: -1 });
  });

  it('writes compact JSON and reads it back', () => {
    expect(writeStored('key', { a: [1, 2], b: 'x' })).toBe(true);
    expect(localStorage.getItem('key')).toBe('{"a":[1,2],"b":"x"}');
    expect(readStored('key', null)).toEqual({ a: [1, 2], b: 'x' });
  });

  it('reports a full quota quietly and keeps the value in memory', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.stubGlobal('localStorage', fullStorage());
    const value = persistedValue<string | null>('raviviz-download-dir', null);
    expect(() => (value.current = '/home/me/Downloads')).not.toThrow();
    expect(value.current).toBe('/home/me/Downloads');
    expect(writeStored('key', 1)).toBe(false);
    expect(warn).toHaveBeenCalled();
  });

  it('binds a value to its key: read once, written on every assignment', () => {
    localStorage.setItem('raviviz-download-dir', '"/tmp/a"');
    const value = persistedValue<string | null>('raviviz-download-dir', null);
    expect(value.current).toBe('/tmp/a');
    value.current = null;
    expect(localStorage.getItem('raviviz-download-dir')).toBe('null');
    expect(persistedValue('raviviz-download-dir', 'fallback').current).toBe('fallback');
  });
});
