import { describe, expect, it } from 'vitest';

import { frontMatterEntries, overriddenInCode, pinnedSource, quickValues, withConfigValue, yamlScalar } from './configPanel';

const lines = (...parts: string[]) => parts.join('\n');

describe('quick settings in the configuration text', () => {
  it.each([
    ['', { theme: '', look: '', layout: '', fontFamily: '' }],
    ['not json', { theme: '', look: '', layout: '', fontFamily: '' }],
    ['[1]', { theme: '', look: '', layout: '', fontFamily: '' }],
    ['{"theme":"mytheme","look":"neo","fontSize":9}', { theme: 'mytheme', look: 'neo', layout: '', fontFamily: '' }],
  ])('reads %j', (text, expected) => {
    expect(quickValues(text)).toEqual(expected);
  });

  it.each([
    ['{"theme":"dark","x":1}', 'theme', 'forest', '{\n  "theme": "forest",\n  "x": 1\n}'],
    ['', 'theme', 'forest', '{\n  "theme": "forest"\n}'],
    ['{"theme":"dark","x":1}', 'theme', '', '{\n  "x": 1\n}'],
    ['{"fontFamily":"arial"}', 'fontFamily', '', '{}'],
    ['{"theme":', 'theme', 'forest', undefined],
    ['"text"', 'look', 'neo', undefined],
  ] as const)('in %j sets %s to %j', (text, key, value, expected) => {
    expect(withConfigValue(text, key, value)).toBe(expected);
  });
});

describe('front-matter overrides', () => {
  it.each([
    ['an entry that differs', lines('---', 'config:', '  theme: dark', '---', 'graph TD'), '{"theme":"forest"}', { theme: 'dark' }],
    ['texts compared as written', lines('---', '  theme: "dark"', '---'), '{"theme":"dark"}', { theme: '"dark"' }],
    ['an entry for an unset value', lines('---', '  look: neo', '---'), '{}', { look: 'neo' }],
    ['the same value', lines('---', '  theme: dark', '---'), '{"theme":"dark"}', {}],
    ['CR LF line breaks', '---\r\nconfig:\r\n  layout: elk\r\n---\r\ngraph TD', '{}', { layout: 'elk' }],
    ['indented otherwise', lines('---', '   theme: dark', '\ttheme: x', 'theme: y', '---'), '{}', {}],
    ['an empty rest', lines('---', '  theme:   ', '---'), '{}', {}],
    ['a blank line before the block', lines('', '---', '  theme: dark', '---'), '{}', {}],
    ['no closing line', lines('---', '  theme: dark'), '{}', {}],
  ])('%s', (_, code, config, expected) => {
    expect(overriddenInCode(code, config)).toEqual(expected);
  });

  it('takes the first entry of a key and ignores other keys', () => {
    const code = lines('---', '  theme: a', '  theme: b', '  title_x: t', '---');
    expect([...frontMatterEntries(code)]).toEqual([
      ['theme', 'a'],
      ['title_x', 't'],
    ]);
  });
});

describe('pinning the configuration to the code', () => {
  it.each([
    [
      'a new block, keys in order',
      'flowchart TD',
      '{"layout":"elk","theme":"dark"}',
      lines('---', 'config:', '  theme: dark', '  layout: elk', '---', 'flowchart TD'),
    ],
    ['nothing set', 'flowchart TD', '{}', lines('---', 'config:', '---', 'flowchart TD')],
    [
      'inserted keys land below config: in reverse order',
      lines('---', 'title: T', '---', 'flowchart TD'),
      '{"theme":"dark","look":"neo"}',
      lines('---', 'title: T', 'config:', '  look: neo', '  theme: dark', '---', 'flowchart TD'),
    ],
    [
      'an unset key removes its line, a set one replaces it',
      lines('---', 'config:', '  theme: forest', '  layout: dagre', '---', 'graph TD'),
      '{"layout":"elk"}',
      lines('---', 'config:', '  layout: elk', '---', 'graph TD'),
    ],
    [
      'the block takes one line break with it',
      '---\r\nconfig:\r\n  look: neo\r\n---\r\n\r\ngraph TD',
      '{"look":"classic"}',
      lines('---', 'config:\r', '  look: classic', '---', '\r\ngraph TD'),
    ],
    [
      'a block that ends the source',
      lines('---', 'config:', '---'),
      '{"theme":"neo"}',
      lines('---', 'config:', '  theme: neo', '---', ''),
    ],
    [
      'a blank line first means no front matter',
      lines('', '---', 'config:', '---'),
      '{"theme":"neo"}',
      lines('---', 'config:', '  theme: neo', '---', '', '---', 'config:', '---'),
    ],
    ['unreadable configuration pins nothing', 'graph TD', '{"theme"', lines('---', 'config:', '---', 'graph TD')],
    [
      'values that plain YAML would misread are quoted',
      'graph TD',
      '{"fontFamily":"\\"Trebuchet MS\\", serif","theme":"a #b"}',
      lines('---', 'config:', '  theme: "a #b"', '  fontFamily: "\\"Trebuchet MS\\", serif"', '---', 'graph TD'),
    ],
  ])('%s', (_, code, config, expected) => {
    expect(pinnedSource(code, config)).toBe(expected);
  });

  it.each([
    ['arial, sans-serif', 'arial, sans-serif'],
    ['redux-dark-color', 'redux-dark-color'],
    ['"Trebuchet MS", serif', '"\\"Trebuchet MS\\", serif"'],
    ['a: b', '"a: b"'],
    ['#fff', '"#fff"'],
    ['x #y', '"x #y"'],
    ['true', '"true"'],
    ['12', '"12"'],
    [' padded', '" padded"'],
    ['two\nlines', '"two\\nlines"'],
  ])('writes %j as %s', (value, expected) => {
    expect(yamlScalar(value)).toBe(expected);
  });
});
