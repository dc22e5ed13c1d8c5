export { m, type LookupOptions } from './messages';
export { catalogue, type MessageKey } from './catalogue';
export { translate } from './translate';
export { baseLocale, locales, matchLocale, type Locale } from './locale';
export { getLocale, localeState, setLanguage, syncLocaleFile } from './localeState.svelte';
