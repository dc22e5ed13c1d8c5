// Looking a message up in the catalogue.

import { catalogue, type MessageKey } from './catalogue';
import type { Locale } from './locale';

export type { MessageKey };

type PlaceholdersOf<Text extends string> = Text extends `${string}{${infer Name}}${infer Rest}`
  ? Name | PlaceholdersOf<Rest>
  : never;

/** The placeholder names of a message. */
export type Placeholder<K extends MessageKey> = PlaceholdersOf<(typeof catalogue)[K]['en']>;
export type MessageParams<K extends MessageKey> = { [Name in Placeholder<K>]: string | number };

/**
 * The text of `key` in `locale`: Simplified Chinese for "zh-CN", English
 * otherwise, with each {name} replaced by its value. A placeholder without a
 * value stays as written.
 */
export function translate<K extends MessageKey>(key: K, params: MessageParams<K>, locale: Locale): string {
  const texts = catalogue[key];
  const text: string = locale === 'zh-CN' ? texts['zh-CN'] : texts.en;
  const values = params as Record<string, string | number | undefined>;
  return text.replace(/\{(\w+)\}/g, (whole, name: string) => {
    const value = values[name];
    return value === undefined ? whole : String(value);
  });
}
