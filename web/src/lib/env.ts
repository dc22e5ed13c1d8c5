// Addresses of the outside services the page links to; an empty field
// switches off what depends on it.
export interface ServiceAddresses {
  /** The diagram library's documentation: "https://" and a host, no trailing "/". */
  docsUrl: string;
  /** Host of the public web editor that opens shared links (no scheme). */
  domain: string;
  /** A Kroki rendering service. */
  krokiRendererUrl: string;
  /** A public image-rendering service. */
  rendererUrl: string;
}

export const env: Readonly<ServiceAddresses> = Object.freeze({
  docsUrl: 'https://mermaid.js.org',
  domain: 'mermaid.live',
  krokiRendererUrl: 'https://kroki.io',
  rendererUrl: 'https://mermaid.ink',
});

/** The name the Share dialog gives the public web editor. */
export const publicEditorName = 'Mermaid Live Editor';
