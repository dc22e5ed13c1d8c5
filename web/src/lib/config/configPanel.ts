// The configuration panel's logic: the four quick settings read from and
// written into the configuration JSON text, the source's front-matter
// entries that override them, and pinning them into the source as YAML
// front matter.

export const quickKeys = ['theme', 'look', 'layout', 'fontFamily'] as const;
export type QuickKey = (typeof quickKeys)[number];

export const themeChoices = [
  'default',
  'base',
  'dark',
  'forest',
  'neutral',
  'neo',
  'neo-dark',
  'redux',
  'redux-dark',
  'redux-color',
  'redux-dark-color',
] as const;
export const lookChoices = ['classic', 'neo'] as const;
export const layoutChoices = ['dagre', 'elk', 'tidy-tree'] as const;

type ConfigObject = Record<string, unknown>;

/** The configuration text as an object; empty text is "{}". Null when it is not a JSON object. */
function parseConfig(text: string): ConfigObject | null {
  let value: unknown;
  try {
    value = JSON.parse(text.trim() === '' ? '{}' : text);
  } catch {
    return null;
  }
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as ConfigObject) : null;
}

function valueText(value: unknown): string {
  if (value === undefined || value === null) return '';
  if (typeof value === 'string') return value;
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}

/** Each quick setting of the configuration as text; unset, or unreadable configuration, is "". */
export function quickValues(configText: string): Record<QuickKey, string> {
  const config = parseConfig(configText) ?? {};
  return Object.fromEntries(quickKeys.map((key) => [key, valueText(config[key])])) as Record<QuickKey, string>;
}

/**
 * The configuration text with `key` set to `value` (removed when `value` is
 * empty), two-space indented; undefined when the text is not a JSON object.
 */
export function withConfigValue(configText: string, key: QuickKey, value: string): string | undefined {
  const config = parseConfig(configText);
  if (!config) return undefined;
  if (value !== '') config[key] = value;
  else delete config[key];
  return JSON.stringify(config, null, 2);
}

// A block that starts at the source's very first character.
const frontMatterPattern = /^---\r?\n([\s\S]*?)\r?\n---/;
// An entry: exactly two whitespace characters, a key, a colon, the rest.
const entryPattern = /^\s{2}(\w+):[ \t]*(.*)$/;

/** The front matter's entries indented exactly two, key to trimmed text. */
export function frontMatterEntries(code: string): Map<string, string> {
  const entries = new Map<string, string>();
  const block = frontMatterPattern.exec(code);
  if (!block) return entries;
  for (const line of block[1].split('\n')) {
    const match = entryPattern.exec(line);
    const text = match?.[2].trim();
    if (match && text && !entries.has(match[1])) entries.set(match[1], text);
  }
  return entries;
}

/** The front-matter text of each quick setting that differs from the configuration's. */
export function overriddenInCode(code: string, configText: string): Partial<Record<QuickKey, string>> {
  const entries = frontMatterEntries(code);
  const values = quickValues(configText);
  const overridden: Partial<Record<QuickKey, string>> = {};
  for (const key of quickKeys) {
    const text = entries.get(key);
    if (text !== undefined && text !== values[key]) overridden[key] = text;
  }
  return overridden;
}

// Plain YAML scalars that would not read back as the same text: those that
// start with an indicator, hold ": " or " #", have blanks at either end,
// span lines, or read as another type (boolean, null, number).
const needsQuotes = /^[-?:,[\]{}#&*!|>'"%@`\s]|\s$|: |\s#|[\u0000-\u001f\u007f]|:$|^(?:true|false|yes|no|on|off|null|~)$|^[-+]?\.?\d/i;

/** `value` as a YAML scalar that reads back as the same text. */
export function yamlScalar(value: string): string {
  return needsQuotes.test(value) ? JSON.stringify(value) : value;
}

/** The source with the quick settings of the configuration pinned as YAML front matter. */
export function pinnedSource(code: string, configText: string): string {
  const values = quickValues(configText);
  const line = (key: QuickKey) => `  ${key}: ${yamlScalar(values[key])}`;
  const block = frontMatterPattern.exec(code);
  if (!block) {
    const lines = ['---', 'config:', ...quickKeys.filter((key) => values[key] !== '').map(line), '---'];
    return `${lines.join('\n')}\n${code}`;
  }
  const lines = block[1].split('\n');
  if (!lines.some((text) => /^config:\s*$/.test(text))) lines.push('config:');
  for (const key of quickKeys) {
    const at = lines.findIndex((text) => text.startsWith(`  ${key}:`));
    if (values[key] !== '') {
      if (at >= 0) lines[at] = line(key);
      else lines.splice(lines.findIndex((text) => /^config:\s*$/.test(text)) + 1, 0, line(key));
    } else if (at >= 0) {
      lines.splice(at, 1);
    }
  }
  const rest = code.slice(block[0].length).replace(/^\r?\n/, '');
  return `---\n${lines.join('\n')}\n---\n${rest}`;
}
