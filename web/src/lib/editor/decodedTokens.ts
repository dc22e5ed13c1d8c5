// Test helper: encoded semantic tokens back as absolute rows.

/** [line, char, length, type] of each token of `data`; fails on a token with modifier bits. */
export function decodeTokens(data: Uint32Array): number[][] {
  const rows: number[][] = [];
  let line = 0;
  let char = 0;
  for (let i = 0; i < data.length; i += 5) {
    line += data[i];
    char = data[i] === 0 && i > 0 ? char + data[i + 1] : data[i + 1];
    if (data[i + 4] !== 0) throw new Error(`token ${i / 5} has modifier bits ${data[i + 4]}`);
    rows.push([line, char, data[i + 2], data[i + 3]]);
  }
  return rows;
}
