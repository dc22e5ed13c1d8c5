import { describe, expect, it } from 'vitest';
import { flipThemeText } from './configTheme';

const themed = (theme: string) => JSON.stringify({ theme, look: 'neo' });

describe('flipThemeText', () => {
  it.each([
    ['default', 'dark', 'default'],
    ['forest', 'dark', 'forest'],
    ['neutral', 'dark', 'neutral'],
    ['base', 'dark', 'base'],
    ['dark', 'dark', 'default'],
    ['neo', 'neo-dark', 'neo'],
    ['neo-dark', 'neo-dark', 'neo'],
    ['redux', 'redux-dark', 'redux'],
    ['redux-dark', 'redux-dark', 'redux'],
    ['redux-color', 'redux-dark-color', 'redux-color'],
    ['redux-dark-color', 'redux-dark-color', 'redux-color'],
    ['my-own', 'my-own', 'my-own'],
  ])('%s becomes %s when dark and %s when light', (theme, dark, light) => {
    expect(JSON.parse(flipThemeText(themed(theme), true))).toEqual({ theme: dark, look: 'neo' });
    expect(JSON.parse(flipThemeText(themed(theme), false))).toEqual({ theme: light, look: 'neo' });
  });

  it('gives a configuration without theme the dark twin of redux-color only in dark mode', () => {
    expect(flipThemeText('{"look":"neo"}', true)).toBe('{\n  "look": "neo",\n  "theme": "redux-dark-color"\n}');
    expect(flipThemeText('{"look":"neo"}', false)).toBe('{\n  "look": "neo"\n}');
    expect(flipThemeText('', false)).toBe('{}');
  });

  it('leaves text that is not a JSON object as it is', () => {
    for (const text of ['{"theme": "dark",', 'null', '[]']) expect(flipThemeText(text, false)).toBe(text);
  });
});
