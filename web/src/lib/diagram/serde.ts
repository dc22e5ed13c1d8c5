// The compact text form of a diagram record: "{type}:{payload}", used in the
// URL hash and in share links.
import { deflate, Inflate } from 'pako';
import { fromBase64Lenient, toBase64Url } from '$lib/base64';

export type SerdeType = 'pako' | 'base64';

const serdeTypes: readonly string[] = ['pako', 'base64'];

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
  const bytes = fromBase64Lenient(payload);
  const json = type === 'pako' ? inflateText(bytes) : new TextDecoder().decode(bytes);
  return JSON.parse(json);
}
