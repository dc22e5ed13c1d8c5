// Addresses of the outside pages the page links to.

export const links = {
  docsUrl: 'https://mermaid.js.org',
  communityUrl: 'https://github.com/mermaid-js/mermaid/discussions',
  repositoryUrl: 'https://github.com/quillmap/quillmap',
  newIssueUrl: 'https://github.com/quillmap/quillmap/issues/new',
  changelogUrl: 'https://github.com/quillmap/quillmap/releases',
};
