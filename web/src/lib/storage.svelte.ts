// Values kept in the web view's local storage as JSON text.

/**
 * Reads `key` as JSON. A missing key, text that is not JSON, a stored null
 * or storage that cannot be reached all give `fallback`.
 */
export function readStored<T>(key: string, fallback: T): T {
  let text: string | null;
  try {
    text = localStorage.getItem(key);
  } catch {
    return fallback;
  }
  if (text === null) return fallback;
  try {
    const value: unknown = JSON.parse(text);
    return value === null ? fallback : (value as T);
  } catch {
    return fallback;
  }
}

/**
 * Stores `value` under `key` as compact JSON. A refused write (full quota,
 * storage switched off) is logged and reported as false; the caller's value
 * in memory stays as it is.
 */
export function writeStored(key: string, value: unknown): boolean {
  try {
    localStorage.setItem(key, JSON.stringify(value));
    return true;
  } catch (error) {
    console.warn('[Storage] could not store', key, error);
    return false;
  }
}

/** A reactive value bound to a storage key: read once, written on every assignment. */
export class PersistedValue<T> {
  #value: T;
  readonly key: string;

  constructor(key: string, fallback: T) {
    this.key = key;
    this.#value = $state(readStored(key, fallback));
  }

  get current(): T {
    return this.#value;
  }

  set current(value: T) {
    this.#value = value;
    writeStored(this.key, value);
  }
}

export function persistedValue<T>(key: string, fallback: T): PersistedValue<T> {
  return new PersistedValue(key, fallback);
}

/** The text stored under `key` as it is (not JSON), or null when absent or unreachable. */
export function readText(key: string): string | null {
  try {
    return localStorage.getItem(key);
  } catch {
    return null;
  }
}

/** Stores `value` as it is under `key`; null removes the key. A refused write is logged. */
export function writeText(key: string, value: string | null): void {
  try {
    if (value === null) localStorage.removeItem(key);
    else localStorage.setItem(key, value);
  } catch (error) {
    console.warn('[Storage] could not store', key, error);
  }
}
