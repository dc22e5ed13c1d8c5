// Entries the explorer, the thumbnail grid and the context push leave out,
// compared exactly and case-sensitively with an entry's name.

export const ignoredDirNames: ReadonlySet<string> = new Set([
  'node_modules',
  '.git',
  '.svelte-kit',
  'dist',
  'build',
  'target',
  '.cache',
  '__pycache__',
  '.venv',
  'venv',
  '.next',
  '.nuxt',
  'coverage',
  '.yarn',
  '.idea',
  '.vscode',
  '.claude',
  '.github',
  'out',
  '.turbo',
  '.nx',
  '.gradle',
  '.maven',
  '.terraform',
]);

export const ignoredFileNames: ReadonlySet<string> = new Set(['.DS_Store', 'Thumbs.db', 'desktop.ini']);
