// The compact text form of a diagram record: "{type}:{payload}", used in the
// URL hash and in share links.
import { deflate, Inflate } from 'pako';

export type SerdeType = 'pako' | 'base64';

const serdeTypes: readonly string[] = ['pako', 'base64'];

const alphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';
const sextets = new Map<string, number>();
for (let i = 0; i < 64; i++) sextets.set(alphabet[i], i);
// The standard alphabet's two letters read the same as the URL-safe ones.
sextets.set('+', 62);
sextets.set('/', 63);

/** URL-safe base64 (RFC 4648 section 5) without padding. */
export function toBase64Url(bytes: Uint8Array): string {
  let out = '';
  let i = 0;
  for (; i + 2 < bytes.length; i += 3) {
    const n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += alphabet[n >> 18] + alphabet[(n >> 12) & 63] + alphabet[(n >> 6) & 63] + alphabet[n & 63];
  }
  const rest = bytes.length - i;
  if (rest === 1) {
    const n = bytes[i] << 16;
    out += alphabet[n >> 18] + alphabet[(n >> 12) & 63];
  } else if (rest === 2) {
    const n = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += alphabet[n >> 18] + alphabet[(n >> 12) & 63] + alphabet[(n >> 6) & 63];
  }
  return out;
}

/**
 * Reads base64 in either alphabet. Characters outside both alphabets
 * (padding, line breaks, stray marks) are skipped; missing padding is fine.
 */
export function fromBase64(text: string): Uint8Array {
  const values: number[] = [];
  for (const ch of text) {
    const v = sextets.get(ch);
    if (v !== undefined) values.push(v);
  }
  if (values.length % 4 === 1) throw new Error('Invalid base64 text: its length does not fit whole bytes');
  const bytes = new Uint8Array(Math.floor((values.length * 3) / 4));
  let b = 0;
  for (let i = 0; i < values.length; i += 4) {
    const n =
      (values[i] << 18) | (values[i + 1] << 12) | ((values[i + 2] ?? 0) << 6) | (values[i + 3] ?? 0);
    bytes[b++] = n >> 16;
    if (i + 2 < values.length) bytes[b++] = (n >> 8) & 255;
    if (i + 3 < values.length) bytes[b++] = n & 255;
  }
  return bytes;
}

/** UTF-8 text compressed to a zlib stream at level 9, in URL-safe base64. */
export function compressToBase64Url(text: string): string {
  return toBase64Url(deflate(new TextEncoder().encode(text), { level: 9 }));
}

/**
 * The most a compressed link may expand to. A few kilobytes of deflate
 * stream can expand a thousandfold, so a link is not trusted with more.
 */
export const maxInflatedBytes = 32 * 1024 * 1024;

function inflateText(bytes: Uint8Array): string {
  // A zlib or gzip header is recognised by itself.
  const inflator = new Inflate();
  const keep = inflator.onData.bind(inflator);
  let size = 0;
  inflator.onData = (chunk) => {
    size += (chunk as Uint8Array).length; // binary output: chunks are bytes
    if (size > maxInflatedBytes) {
      throw new Error(`Invalid compressed data: it expands to more than ${maxInflatedBytes} bytes`);
    }
    keep(chunk);
  };
  inflator.push(bytes);
  if (inflator.err) throw new Error(`Invalid compressed data: ${inflator.msg}`);
  const out = inflator.result;
  if (!(out instanceof Uint8Array)) throw new Error('Invalid compressed data: the stream ends early');
  return new TextDecoder().decode(out);
}

function checkType(type: string): asserts type is SerdeType {
  if (!serdeTypes.includes(type)) throw new Error(`Unknown serde type: ${type}`);
}

/** Encodes a record as "{type}:{payload}" from its compact JSON text. */
export function encodeState(record: object, type: string = 'pako'): string {
  checkType(type);
  const json = JSON.stringify(record);
  const payload =
    type === 'pako' ? compressToBase64Url(json) : toBase64Url(new TextEncoder().encode(json));
  return `${type}:${payload}`;
}

/**
 * Decodes "{type}:{payload}" (text after a second colon is ignored) or a bare
 * base64 payload, and parses the JSON inside.
 */
export function decodeState(text: string): unknown {
  let type = 'base64';
  let payload = text;
  if (text.includes(':')) {
    const parts = text.split(':');
    type = parts[0];
    payload = parts[1];
  }
  checkType(type);
  const bytes = fromBase64(payload);
  const json = type === 'pako' ? inflateText(bytes) : new TextDecoder().decode(bytes);
  return JSON.parse(json);
}
