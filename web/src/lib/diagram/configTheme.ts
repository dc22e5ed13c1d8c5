// Light and dark twins of the Raviviz themes.

const darkTwins: Record<string, string> = {
  default: 'dark',
  forest: 'dark',
  neutral: 'dark',
  base: 'dark',
  neo: 'neo-dark',
  redux: 'redux-dark',
  'redux-color': 'redux-dark-color',
};

const lightTwins: Record<string, string> = {
  dark: 'default',
  'neo-dark': 'neo',
  'redux-dark': 'redux',
  'redux-dark-color': 'redux-color',
};

/** The theme a configuration should use in the given mode; a theme without a twin stays. */
export function twinTheme(theme: string | undefined, isDark: boolean): string | undefined {
  const current = theme ?? 'redux-color';
  const twins = isDark ? darkTwins : lightTwins;
  return Object.hasOwn(twins, current) ? twins[current] : theme;
}

/**
 * Rewrites a configuration text with its theme switched to the mode's twin,
 * two-space indented. Text that is not a JSON object is returned unchanged.
 */
export function flipThemeText(configText: string, isDark: boolean): string {
  let config: unknown;
  try {
    config = JSON.parse(configText || '{}');
  } catch {
    return configText;
  }
  if (typeof config !== 'object' || config === null || Array.isArray(config)) return configText;
  const record = config as Record<string, unknown>;
  if (record.theme === undefined || typeof record.theme === 'string') {
    const next = twinTheme(record.theme, isDark);
    if (next !== undefined) record.theme = next;
  }
  return JSON.stringify(record, null, 2);
}
