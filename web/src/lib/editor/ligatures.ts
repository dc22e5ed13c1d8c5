// Font ligatures are broken around the cursor so that an arrow being typed
// shows its single characters.

const ligatureCharacters = new Set(['-', '=', '<', '>', '.', '~', '|']);

/**
 * The run of ligature characters at the cursor, as 1-based columns
 * [start, end) on the cursor's line, or undefined when there is none or it
 * is a single character. `column` is the cursor's 1-based column.
 */
export function ligatureRun(line: string, column: number): [number, number] | undefined {
  const before = column - 2;
  const after = column - 1;
  const isLigature = (i: number) => i >= 0 && i < line.length && ligatureCharacters.has(line[i]);
  if (!isLigature(before) && !isLigature(after)) return undefined;
  let start = isLigature(after) ? after : before;
  let end = start + 1;
  while (isLigature(start - 1)) start--;
  while (isLigature(end)) end++;
  return end - start < 2 ? undefined : [start + 1, end + 1];
}
