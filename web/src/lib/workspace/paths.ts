// Path text as the workspace handles it: paths from the host are compared as
// exact text, and "\" is the separator of any path that contains one.

const separators = /[/\\]/;

/** "\" when `path` contains a backslash, else "/". */
export function separatorOf(path: string): string {
  return path.includes('\\') ? '\\' : '/';
}

/**
 * Joins path parts with the separator of the first part: no part brings a
 * separator of its own to a joint, and the result has no trailing one
 * (the root alone stays "/").
 */
export function joinPath(...parts: string[]): string {
  if (parts.length === 0) return '';
  const sep = separatorOf(parts[0]);
  const pieces = parts.map((part, i) => (i > 0 ? part.replace(/^[/\\]+/, '') : part).replace(/[/\\]+$/, ''));
  const joined = pieces.join(sep);
  return joined === '' && parts[0] !== '' ? sep : joined;
}

/** The last non-empty segment of `path`, or `path` itself when it has none. */
export function baseName(path: string): string {
  const pieces = path.split(separators).filter((piece) => piece !== '');
  return pieces.length > 0 ? pieces[pieces.length - 1] : path;
}

/** All segments but the last; the separator alone when that leaves nothing. */
export function dirName(path: string): string {
  const sep = separatorOf(path);
  const joined = path.split(separators).slice(0, -1).join(sep);
  return joined === '' ? sep : joined;
}

/** The text after the last "." of the whole path, lower-cased (the whole path when it has no "."). */
export function extensionOf(path: string): string {
  return path.slice(path.lastIndexOf('.') + 1).toLowerCase();
}

const diagramName = /\.(mmd|raviviz)$/i;

/** Whether `name` ends in ".mmd" or ".raviviz", in any letter case. */
export function isDiagramName(name: string): boolean {
  return diagramName.test(name);
}

/** True when `path` is `prefix` itself or lies below it. */
export function isWithin(path: string, prefix: string): boolean {
  return path === prefix || path.startsWith(prefix + '/') || path.startsWith(prefix + '\\');
}
