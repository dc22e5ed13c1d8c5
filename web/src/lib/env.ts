// Addresses of the outside services the page links to; an empty field
// switches off what depends on it.
export const env = {
  /** The diagram library's documentation. */
  docsUrl: 'https://mermaid.js.org',
};
