// The catalogue as one function per message, each looked up in the current
// UI language unless a locale is named: `m.file_saved({ name })`.

import { catalogue, type MessageKey } from './catalogue';
import type { Locale } from './locale';
import { getLocale } from './localeState.svelte';
import { translate, type MessageParams, type Placeholder } from './translate';

export interface LookupOptions {
  locale?: Locale;
}

type Message<K extends MessageKey> = [Placeholder<K>] extends [never]
  ? (params?: Record<string, never>, options?: LookupOptions) => string
  : (params: MessageParams<K>, options?: LookupOptions) => string;

export type Messages = { readonly [K in MessageKey]: Message<K> };

export const m = Object.fromEntries(
  (Object.keys(catalogue) as MessageKey[]).map((key) => [
    key,
    (params: MessageParams<MessageKey> = {} as MessageParams<MessageKey>, options: LookupOptions = {}) =>
      translate(key, params, options.locale ?? getLocale()),
  ]),
) as unknown as Messages;
