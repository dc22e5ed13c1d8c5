// The safety check of a configuration that arrives with a diagram link.
import { ravivizDefaults, secureConfigKeys } from './raviviz';

type Path = string[];
type Container = Record<string, unknown>;

function isContainer(value: unknown): value is Container {
  return typeof value === 'object' && value !== null;
}

function hasOwn(object: object, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(object, key);
}

function looksUnsafe(value: unknown): boolean {
  return (
    typeof value === 'string' &&
    (value.includes('<') || value.includes('>') || value.includes('url(data:'))
  );
}

/** Paths a link must not set without asking: secure keys, "__" keys, markup and data URLs. */
function collectCandidates(object: Container, prefix: Path, found: Path[]): void {
  for (const key of secureConfigKeys) {
    if (hasOwn(object, key)) found.push([...prefix, key]);
  }
  for (const key of Object.keys(object)) {
    const value = object[key];
    if (key.startsWith('__')) found.push([...prefix, key]);
    else if (isContainer(value)) collectCandidates(value, [...prefix, key], found);
    else if (looksUnsafe(value)) found.push([...prefix, key]);
  }
}

function valueAt(root: unknown, path: Path): unknown {
  let value = root;
  for (const key of path) {
    if (!isContainer(value) || !hasOwn(value, key)) return undefined;
    value = value[key];
  }
  return value;
}

function parentOf(root: Container, path: Path): Container | undefined {
  const parent = valueAt(root, path.slice(0, -1));
  return isContainer(parent) ? parent : undefined;
}

/**
 * Offers the user the removal of unsafe entries of a loaded configuration
 * (with the web view's own blocking confirmation) and returns the
 * configuration as two-space-indented JSON text.
 */
export function stripUnsafeConfig(config: string | object): string {
  const parsed: unknown = typeof config === 'string' ? JSON.parse(config) : config;
  if (!isContainer(parsed) || Array.isArray(parsed)) {
    throw new Error('The diagram configuration is not a JSON object');
  }
  const candidates: Path[] = [];
  collectCandidates(parsed, [], candidates);
  const unsafe = candidates.filter((path) => valueAt(parsed, path) !== valueAt(ravivizDefaults, path));
  if (unsafe.length > 0) {
    const list = unsafe
      .map((path) => `${JSON.stringify(path.join('.'))}: ${JSON.stringify(valueAt(parsed, path))}`)
      .join(',\n');
    const remove = confirm(
      `Removing ${list} from the config for safety.\nClick Cancel if you trust the source of this Diagram.`,
    );
    if (remove) {
      for (const path of unsafe) {
        const parent = parentOf(parsed, path);
        if (parent) delete parent[path[path.length - 1]];
      }
    }
  }
  return JSON.stringify(parsed, null, 2);
}
