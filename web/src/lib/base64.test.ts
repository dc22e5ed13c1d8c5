import { describe, expect, it } from 'vitest';
import { fromBase64, fromBase64Lenient, toBase64, toBase64Url } from './base64';

const bytes = (...values: number[]) => new Uint8Array(values);

describe('base64', () => {
  it('writes both forms for every tail length', () => {
    const all = bytes(0xfb, 0xff, 0xbf, 0x00, 0x10);
    const cases: [number, string, string][] = [
      [0, '', ''],
      [1, '+w==', '-w'],
      [2, '+/8=', '-_8'],
      [3, '+/+/', '-_-_'],
      [4, '+/+/AA==', '-_-_AA'],
      [5, '+/+/ABA=', '-_-_ABA'],
    ];
    for (const [n, standard, urlSafe] of cases) {
      const slice = all.slice(0, n);
      expect(toBase64(slice)).toBe(standard);
      expect(toBase64(slice)).toBe(btoa(String.fromCharCode(...slice)));
      expect(toBase64Url(slice)).toBe(urlSafe);
    }
    const large = new Uint8Array(100_000).map((_, i) => (i * 7) % 256);
    expect(fromBase64(toBase64(large))).toEqual(large);
    expect(fromBase64Lenient(toBase64Url(large))).toEqual(large);
  });

  it('reads strictly or leniently as named', () => {
    // text, strict result or error, lenient result or error
    const fits = 'Invalid base64 text: its length does not fit whole bytes';
    const cases: [string, Uint8Array | string, Uint8Array | string][] = [
      ['', bytes(), bytes()],
      ['AP+A', bytes(0, 255, 128), bytes(0, 255, 128)],
      ['TQ==', bytes(77), bytes(77)],
      ['TWE=', bytes(77, 97), bytes(77, 97)],
      ['AP-A', 'Invalid base64 text: unexpected "-" at offset 2', bytes(0, 255, 128)],
      ['TQ', 'Invalid base64 text: its length is not a multiple of 4', bytes(77)],
      ['T Q==', 'Invalid base64 text: its length is not a multiple of 4', bytes(77)],
      ['TQ==\n', 'Invalid base64 text: its length is not a multiple of 4', bytes(77)],
      ['TR==', 'Invalid base64 text: the last symbol has unused bits set', bytes(77)],
      ['T===', 'Invalid base64 text: unexpected "=" at offset 1', fits],
      ['e30xA', 'Invalid base64 text: its length is not a multiple of 4', fits],
    ];
    const read = (f: (text: string) => Uint8Array, text: string) => {
      try {
        return f(text);
      } catch (error) {
        return (error as Error).message;
      }
    };
    for (const [text, strict, lenient] of cases) {
      expect(read(fromBase64, text), `strict ${JSON.stringify(text)}`).toEqual(strict);
      expect(read(fromBase64Lenient, text), `lenient ${JSON.stringify(text)}`).toEqual(lenient);
    }
  });
});
