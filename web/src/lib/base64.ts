// Base64 in one place: the standard form that carries bytes over the
// command channel (RFC 4648 section 4) and the URL-safe form of share
// links (section 5). Reading comes in two named variants: a strict one for
// text our own host writes, and a lenient one for links people paste.

const standardAlphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const urlSafeAlphabet = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_';

const standardSextets = new Map<string, number>();
const eitherSextets = new Map<string, number>();
for (let i = 0; i < 64; i++) {
  standardSextets.set(standardAlphabet[i], i);
  eitherSextets.set(standardAlphabet[i], i);
  eitherSextets.set(urlSafeAlphabet[i], i);
}

function encode(bytes: Uint8Array, alphabet: string, pad: boolean): string {
  let out = '';
  let i = 0;
  for (; i + 2 < bytes.length; i += 3) {
    const n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    out += alphabet[n >> 18] + alphabet[(n >> 12) & 63] + alphabet[(n >> 6) & 63] + alphabet[n & 63];
  }
  const rest = bytes.length - i;
  if (rest === 1) {
    const n = bytes[i] << 16;
    out += alphabet[n >> 18] + alphabet[(n >> 12) & 63] + (pad ? '==' : '');
  } else if (rest === 2) {
    const n = (bytes[i] << 16) | (bytes[i + 1] << 8);
    out += alphabet[n >> 18] + alphabet[(n >> 12) & 63] + alphabet[(n >> 6) & 63] + (pad ? '=' : '');
  }
  return out;
}

/** Bytes from sextet values; a tail of 2 or 3 values gives 1 or 2 bytes. */
function decodeSextets(values: number[]): Uint8Array {
  if (values.length % 4 === 1) throw new Error('Invalid base64 text: its length does not fit whole bytes');
  const bytes = new Uint8Array(Math.floor((values.length * 3) / 4));
  let b = 0;
  for (let i = 0; i < values.length; i += 4) {
    const n = (values[i] << 18) | (values[i + 1] << 12) | ((values[i + 2] ?? 0) << 6) | (values[i + 3] ?? 0);
    bytes[b++] = n >> 16;
    if (i + 2 < values.length) bytes[b++] = (n >> 8) & 255;
    if (i + 3 < values.length) bytes[b++] = n & 255;
  }
  return bytes;
}

/** Standard base64 with "=" padding. */
export function toBase64(bytes: Uint8Array): string {
  return encode(bytes, standardAlphabet, true);
}

/** URL-safe base64 without padding. */
export function toBase64Url(bytes: Uint8Array): string {
  return encode(bytes, urlSafeAlphabet, false);
}

/**
 * Reads standard base64 strictly: the standard alphabet only, padding to a
 * whole number of quanta, no unused bits set. Anything else throws, so a
 * text reads only when it is the one encoding of its bytes.
 */
export function fromBase64(text: string): Uint8Array {
  const body = text.endsWith('==') ? text.slice(0, -2) : text.endsWith('=') ? text.slice(0, -1) : text;
  if (text.length % 4 !== 0) throw new Error('Invalid base64 text: its length is not a multiple of 4');
  const values: number[] = [];
  for (let i = 0; i < body.length; i++) {
    const v = standardSextets.get(body[i]);
    if (v === undefined) throw new Error(`Invalid base64 text: unexpected "${body[i]}" at offset ${i}`);
    values.push(v);
  }
  const tail = values.length % 4;
  const last = values.at(-1) ?? 0;
  if ((tail === 2 && (last & 15) !== 0) || (tail === 3 && (last & 3) !== 0)) {
    throw new Error('Invalid base64 text: the last symbol has unused bits set');
  }
  return decodeSextets(values);
}

/**
 * Reads base64 leniently: either alphabet; characters outside both
 * (padding, line breaks, stray marks) are skipped; missing padding is fine.
 */
export function fromBase64Lenient(text: string): Uint8Array {
  const values: number[] = [];
  for (const ch of text) {
    const v = eitherSextets.get(ch);
    if (v !== undefined) values.push(v);
  }
  return decodeSextets(values);
}
