// Links that carry the diagram to outside services; a link whose service
// has no address is empty.
import { compressToBase64Url } from '$lib/diagram/serde';
import type { ServiceAddresses } from '$lib/env';

export interface ShareLinks {
  edit: string;
  png: string;
  svg: string;
  kroki: string;
  mdCode: string;
}

/** Kroki's name for the diagram language in its addresses. */
const krokiLanguage = 'mermaid';

/**
 * The links for a diagram: `serialized` is the state's compact form, `code`
 * its source alone (Kroki takes only the source). `origin` stands in for
 * the public editor when it has no host.
 */
export function buildShareLinks(
  diagram: { code: string; serialized: string },
  addresses: Omit<ServiceAddresses, 'docsUrl'>,
  origin: string,
): ShareLinks {
  const base = addresses.domain ? `https://${addresses.domain}` : origin;
  const renderer = addresses.rendererUrl;
  const png = renderer ? `${renderer}/img/${diagram.serialized}?type=png` : '';
  const edit = `${base}/edit#${diagram.serialized}`;
  return {
    edit,
    png,
    svg: renderer ? `${renderer}/svg/${diagram.serialized}` : '',
    kroki: addresses.krokiRendererUrl
      ? `${addresses.krokiRendererUrl}/${krokiLanguage}/svg/${compressToBase64Url(diagram.code)}`
      : '',
    mdCode: png ? `[![](${png})](${edit})` : '',
  };
}

/** The host name of an address, or the text itself when it is not one. */
export function hostName(address: string): string {
  try {
    return new URL(address).hostname;
  } catch {
    return address;
  }
}
