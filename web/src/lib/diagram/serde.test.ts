import { describe, expect, it } from 'vitest';
import { deflate, gzip } from 'pako';
import { toBase64Url } from '$lib/base64';
import { decodeState, encodeState, maxInflatedBytes } from './serde';
import { defaultState } from './state.svelte';

/** Standard base64 with padding, as other encoders write it. */
function standardBase64(bytes: Uint8Array): string {
  return btoa(String.fromCharCode(...bytes));
}

describe('encodeState', () => {
  it('writes the fresh record compactly, in field order, as a pako form', () => {
    const json = '{"code":"","grid":true,"raviviz":"{}","panZoom":true,"rough":false,"updateDiagram":true}';
    expect(json).toHaveLength(88);
    expect(JSON.stringify(defaultState)).toBe(json);
    const text = encodeState(defaultState);
    expect(text.startsWith('pako:eN')).toBe(true);
    expect(text).not.toMatch(/[+/=]/);
    expect(JSON.stringify(decodeState(text))).toBe(json);
  });

  it('round-trips non-ASCII text in both forms', () => {
    const record = { code: 'flowchart LR\n  A[Grüße 😀] --> B["引号"]', raviviz: '{\n  "theme": "dark"\n}' };
    for (const type of ['pako', 'base64']) {
      const text = encodeState(record, type);
      expect(text.startsWith(`${type}:`)).toBe(true);
      expect(decodeState(text)).toEqual(record);
    }
  });

  it('refuses an unknown type', () => {
    expect(() => encodeState(defaultState, 'png')).toThrow('Unknown serde type: png');
  });
});

describe('decodeState', () => {
  // A record whose compressed bytes hold both "+" and "/" in standard base64.
  const record = { code: 'sequenceDiagram\n  Alice->>Bob: ~~~~ ????? >>>>> ' + 'x'.repeat(40) };
  const compressed = deflate(new TextEncoder().encode(JSON.stringify(record)), { level: 9 });
  const standard = standardBase64(compressed);

  it('accepts the standard alphabet, padding and stray characters', () => {
    expect(standard).toMatch(/[+/]/);
    const urlSafe = standard.replace(/=+$/, '').replace(/\+/g, '-').replace(/\//g, '_');
    const cases = [
      `pako:${urlSafe}`,
      `pako:${standard}`,
      `pako:${urlSafe}==`,
      `pako:${urlSafe.slice(0, 10)} \n%*${urlSafe.slice(10)}`,
      `pako:${urlSafe}:anything after a second colon`,
    ];
    for (const text of cases) expect(decodeState(text), text).toEqual(record);
  });

  it('reads a payload without a prefix as base64', () => {
    const plain = standardBase64(new TextEncoder().encode('{"code":"pie"}'));
    expect(decodeState(plain)).toEqual({ code: 'pie' });
  });

  it('inflates a gzip stream as well as a zlib stream', () => {
    const gz = standardBase64(gzip(JSON.stringify(record)));
    expect(decodeState(`pako:${gz}`)).toEqual(record);
  });

  it.each([
    ['png:x', 'Unknown serde type: png'],
    [':abc', 'Unknown serde type: '],
    ['pako:AAAA', 'Invalid compressed data'],
    [`pako:${standard.slice(0, 20)}`, 'Invalid compressed data'],
    ['base64:e30xA', 'Invalid base64 text'],
    ['base64:bm90IGpzb24', 'JSON'],
  ])('fails on %s', (text, message) => {
    expect(() => decodeState(text)).toThrow(message);
  });

  it('refuses a payload that expands beyond the limit', () => {
    const json = (length: number) => `{"code":"${'a'.repeat(length - 11)}"}`;
    const link = (length: number) => `pako:${toBase64Url(deflate(json(length), { level: 9 }))}`;
    expect((decodeState(link(maxInflatedBytes)) as { code: string }).code).toHaveLength(maxInflatedBytes - 11);
    const bomb = link(maxInflatedBytes + 1);
    expect(bomb.length).toBeLessThan(64 * 1024);
    expect(() => decodeState(bomb)).toThrow(`expands to more than ${maxInflatedBytes} bytes`);
  });
});
