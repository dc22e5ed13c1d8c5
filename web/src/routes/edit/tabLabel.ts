/** A tab's name without its last ".mmd" or ".raviviz", in any letter case. */
export function tabLabel(name: string): string {
  return name.replace(/\.(mmd|raviviz)$/i, '');
}
