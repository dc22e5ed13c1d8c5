// The page's current UI language: resolved once when first needed, kept in
// local storage, switched by the user, and handed to the native half through
// `locale.json` in the application's configuration folder.

import { toast } from 'svelte-sonner';
import { fs, path } from '$lib/host';
import { readText, writeText } from '$lib/storage.svelte';
import { translate } from './translate';
import { localeFileText, localeStorageKey, resolveLocale, type Locale } from './locale';

export interface LocaleEnvironment {
  readStored(): string | null;
  store(locale: Locale): void;
  /** The web view's preferred language tags, in order. */
  preferredLanguages(): readonly string[];
  /** Writes `locale.json`; never fails. */
  writeLocaleFile(locale: Locale): Promise<void>;
  notify(text: string): void;
}

export class LocaleState {
  #env: LocaleEnvironment;
  // The locale found at start is kept outside the reactive graph: resolving
  // happens inside whatever first reads a text, where state may not change.
  #resolved: Locale | null = null;
  #chosen = $state<Locale | null>(null);

  constructor(env: LocaleEnvironment) {
    this.#env = env;
  }

  get current(): Locale {
    return this.#chosen ?? this.#resolve();
  }

  #resolve(): Locale {
    if (this.#resolved === null) {
      this.#resolved = resolveLocale(this.#env.readStored(), this.#env.preferredLanguages());
      this.#env.store(this.#resolved);
    }
    return this.#resolved;
  }

  /** Switches every text at once and writes `locale.json`; a real change is told in a toast. */
  setLanguage(locale: Locale): void {
    const changed = locale !== this.current;
    this.#env.store(locale);
    this.#chosen = locale;
    void this.#env.writeLocaleFile(locale);
    if (changed) this.#env.notify(translate('language_restart_hint', {}, locale));
  }

  /** Writes the current locale to `locale.json`; called once at every page start. */
  syncLocaleFile(): Promise<void> {
    return this.#env.writeLocaleFile(this.current);
  }
}

/** Writes `locale.json`, creating the configuration folder when missing; failures are ignored. */
export async function writeLocaleFile(locale: Locale): Promise<void> {
  try {
    const dir = await path.appConfigDir();
    if (!(await fs.exists(dir))) await fs.mkdir(dir, { recursive: true });
    await fs.writeTextFile(await path.join(dir, 'locale.json'), localeFileText(locale));
  } catch {
    // The native half keeps what the file held before, or the system language.
  }
}

export const localeState = new LocaleState({
  readStored: () => readText(localeStorageKey),
  store: (locale) => writeText(localeStorageKey, locale),
  preferredLanguages: () => (typeof navigator === 'undefined' ? [] : navigator.languages),
  writeLocaleFile,
  notify: (text) => toast(text),
});

export const getLocale = (): Locale => localeState.current;
export const setLanguage = (locale: Locale): void => localeState.setLanguage(locale);
export const syncLocaleFile = (): Promise<void> => localeState.syncLocaleFile();
