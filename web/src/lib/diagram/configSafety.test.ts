import { afterEach, describe, expect, it, vi } from 'vitest';
import { stripUnsafeConfig } from './configSafety';

/** Answers the blocking confirmation with OK (true) or Cancel (false). */
function answer(ok: boolean) {
  const confirm = vi.fn((_question: string) => ok);
  vi.stubGlobal('confirm', confirm);
  return confirm;
}

describe('stripUnsafeConfig', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('asks nothing for default values and reindents the text', () => {
    const confirm = answer(true);
    expect(stripUnsafeConfig('{"securityLevel":"strict","theme":"dark"}')).toBe(
      '{\n  "securityLevel": "strict",\n  "theme": "dark"\n}',
    );
    expect(confirm).not.toHaveBeenCalled();
  });

  it('asks about a loose security level with the exact question', () => {
    const confirm = answer(false);
    const text = stripUnsafeConfig({ theme: 'dark', securityLevel: 'loose' });
    expect(confirm).toHaveBeenCalledWith(
      'Removing "securityLevel": "loose" from the config for safety.\nClick Cancel if you trust the source of this Diagram.',
    );
    expect(JSON.parse(text)).toEqual({ theme: 'dark', securityLevel: 'loose' });
  });

  it('lists "__" keys, markup and data URLs at any depth; OK removes them, Cancel keeps them', () => {
    const config =
      '{"__proto__":{"polluted":true},"themeVariables":{"background":"url(data:image/png;base64,AAA)","primaryColor":"#fff"},' +
      '"flowchart":{"htmlLabels":true,"maxEdges":900},"fontFamily":"<img src=x>"}';
    const keep = answer(false);
    expect(JSON.parse(stripUnsafeConfig(config))).toEqual(JSON.parse(config));
    expect(keep.mock.calls[0][0]).toBe(
      'Removing "__proto__": {"polluted":true},\n' +
        '"themeVariables.background": "url(data:image/png;base64,AAA)",\n' +
        '"flowchart.maxEdges": 900,\n' +
        '"fontFamily": "<img src=x>" from the config for safety.\nClick Cancel if you trust the source of this Diagram.',
    );

    answer(true);
    const stripped = stripUnsafeConfig(config);
    expect(stripped).toBe('{\n  "themeVariables": {\n    "primaryColor": "#fff"\n  },\n  "flowchart": {\n    "htmlLabels": true\n  }\n}');
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it.each(['null', '[1]', '5', '{'])('refuses configuration text %s', (text) => {
    expect(() => stripUnsafeConfig(text)).toThrow();
  });
});
