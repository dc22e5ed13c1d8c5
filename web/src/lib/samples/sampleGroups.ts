// Example diagrams grouped by diagram kind, from the diagram library's
// published example catalogue.

export interface Example {
  title: string;
  code: string;
  isDefault?: boolean;
}

export interface CatalogueEntry {
  name: string;
  examples: Example[];
}

/** Groups shown first, in this order; the rest follow in plain string order. */
export const pinnedGroups = ['Flowchart', 'Class', 'Sequence', 'Entity Relationship', 'State', 'Mindmap'];

/** "Class Diagram" → "Class": the first " Diagram", " Chart" or " Graph" goes. */
export function groupName(name: string): string {
  return name.replace(/ (Diagram|Chart|Graph)/, '');
}

/**
 * Group name → examples, default examples first (otherwise in catalogue
 * order). Entries without a name or examples are left out; a later entry
 * with the same group name replaces an earlier one.
 */
export function sampleGroups(catalogue: readonly CatalogueEntry[]): Map<string, Example[]> {
  const groups = new Map<string, Example[]>();
  for (const entry of catalogue) {
    if (!entry.name || !entry.examples?.length) continue;
    const examples = [...entry.examples].sort((a, b) => Number(b.isDefault === true) - Number(a.isDefault === true));
    groups.set(groupName(entry.name), examples);
  }
  return groups;
}

/** The pinned groups that exist, then the others by UTF-16 code units. */
export function groupOrder(names: Iterable<string>): string[] {
  const all = new Set(names);
  const rest = [...all].filter((name) => !pinnedGroups.includes(name)).sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  return [...pinnedGroups.filter((name) => all.has(name)), ...rest];
}
