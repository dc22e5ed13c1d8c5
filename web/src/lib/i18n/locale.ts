// The two UI languages, and how the page picks one at start.

export const locales = ['en', 'zh-CN'] as const;
export type Locale = (typeof locales)[number];
export const baseLocale: Locale = 'en';

/** Local-storage key of the user's choice, holding the locale code as plain text. */
export const localeStorageKey = 'PARAGLIDE_LOCALE';

/** The locale `tag` names, compared without regard to case, in its canonical form. */
export function matchLocale(tag: string | null | undefined): Locale | undefined {
  if (!tag) return undefined;
  const lower = tag.toLowerCase();
  return locales.find((locale) => locale.toLowerCase() === lower);
}

/**
 * The locale at page start: the stored choice when it names a locale, else
 * the first preferred language tag that does, whole or by the part before
 * its first "-", else the base locale.
 */
export function resolveLocale(stored: string | null, preferred: readonly string[]): Locale {
  const chosen = matchLocale(stored);
  if (chosen) return chosen;
  for (const tag of preferred) {
    const match = matchLocale(tag) ?? matchLocale(tag.split('-')[0]);
    if (match) return match;
  }
  return baseLocale;
}

/** The whole content of `locale.json`, which the native half reads at start. */
export function localeFileText(locale: Locale): string {
  return JSON.stringify({ locale });
}
