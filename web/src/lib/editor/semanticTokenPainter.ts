// Turns the highlights query's captures into the editor's encoded semantic
// tokens, without an object per capture, run or token: runs go into flat typed
// arrays that are kept and reused between calls, and the tokens are written
// delta-encoded straight into the result.
//
// The rules: a capture becomes one run per line it covers (from its start
// column on its first line, from 0 on the others; to its end column on its last
// line, to the end of the line on the others); on each line the runs paint their
// columns longest first, so that shorter runs paint over longer ones and of two
// equal ones the later capture wins; each maximal stretch of equally painted
// columns is one token. Only lines from `firstLine` to `lastLine` are kept, so
// that the tokens of some lines can be made from the captures that touch them.

/** Number of lines of a text and where each begins (UTF-16 offsets). */
export class LineIndex {
  readonly starts: Int32Array;
  readonly count: number;
  readonly length: number;

  constructor(text: string) {
    let count = 1;
    for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) count++;
    const starts = new Int32Array(count);
    let line = 1;
    for (let i = text.indexOf('\n'); i >= 0; i = text.indexOf('\n', i + 1)) starts[line++] = i + 1;
    this.starts = starts;
    this.count = count;
    this.length = text.length;
  }

  /** Length of a line without its line feed (a carriage return counts). */
  lineLength(line: number): number {
    if (line < 0 || line >= this.count) return 0;
    const end = line + 1 < this.count ? this.starts[line + 1] - 1 : this.length;
    return end - this.starts[line];
  }
}

/** Grows `array` to hold at least `size` elements, keeping its contents. */
function grow<T extends Int32Array | Uint32Array>(array: T, size: number): T {
  if (array.length >= size) return array;
  const bigger = new (array.constructor as { new (n: number): T })(Math.max(size, array.length * 2));
  bigger.set(array);
  return bigger;
}

export class TokenPainter {
  // Runs in capture order: line, start column, end column, type.
  #runLine = new Int32Array(1024);
  #runStart = new Int32Array(1024);
  #runEnd = new Int32Array(1024);
  #runType = new Int32Array(1024);
  #runCount = 0;
  // Run indices grouped by line (a counting sort keeps capture order within a line).
  #order = new Int32Array(1024);
  #lineFirst = new Int32Array(1024);
  #cells = new Int32Array(256);
  #out = new Uint32Array(5 * 1024);

  #lines: LineIndex | null = null;
  #firstLine = 0;
  #lastLine = -1;

  /** Starts a new answer for the lines `firstLine` to `lastLine` of a text. */
  begin(lines: LineIndex, firstLine = 0, lastLine = lines.count - 1): void {
    this.#lines = lines;
    this.#firstLine = Math.max(0, firstLine);
    this.#lastLine = Math.min(lines.count - 1, lastLine);
    this.#runCount = 0;
  }

  /** Adds the runs of one capture of token type `type` (a negative type adds nothing). */
  add(type: number, startRow: number, startColumn: number, endRow: number, endColumn: number): void {
    if (type < 0) return;
    if (startRow === endRow) {
      if (startRow >= this.#firstLine && startRow <= this.#lastLine) this.#addRun(startRow, startColumn, endColumn, type);
      return;
    }
    const first = Math.max(startRow, this.#firstLine);
    const last = Math.min(endRow, this.#lastLine);
    for (let row = first; row <= last; row++) {
      const from = row === startRow ? startColumn : 0;
      const to = row === endRow ? endColumn : this.#lines!.lineLength(row);
      this.#addRun(row, from, to, type);
    }
  }

  #addRun(line: number, from: number, to: number, type: number): void {
    if (to <= from) return;
    const i = this.#runCount++;
    if (i >= this.#runLine.length) {
      this.#runLine = grow(this.#runLine, i + 1);
      this.#runStart = grow(this.#runStart, i + 1);
      this.#runEnd = grow(this.#runEnd, i + 1);
      this.#runType = grow(this.#runType, i + 1);
    }
    this.#runLine[i] = line;
    this.#runStart[i] = from;
    this.#runEnd[i] = to;
    this.#runType[i] = type;
  }

  /** The encoded tokens of the kept lines: five numbers each, deltas from line 0. */
  finish(): Uint32Array {
    const count = this.#runCount;
    if (count === 0) return new Uint32Array(0);
    const first = this.#firstLine;
    const span = this.#lastLine - first + 1;

    // Counting sort of the runs by line.
    const lineFirst = (this.#lineFirst = grow(this.#lineFirst, span + 1));
    lineFirst.fill(0, 0, span + 1);
    const runLine = this.#runLine;
    for (let i = 0; i < count; i++) lineFirst[runLine[i] - first + 1]++;
    for (let l = 0; l < span; l++) lineFirst[l + 1] += lineFirst[l];
    const order = (this.#order = grow(this.#order, count));
    const next = this.#cellsFor(span); // reused as the fill position of each line
    next.set(lineFirst.subarray(0, span));
    for (let i = 0; i < count; i++) order[next[runLine[i] - first]++] = i;

    const runStart = this.#runStart;
    const runEnd = this.#runEnd;
    const runType = this.#runType;
    let out = this.#out;
    let written = 0;
    let previousLine = 0;
    let previousChar = 0;
    for (let l = 0; l < span; l++) {
      const from = lineFirst[l];
      const to = lineFirst[l + 1];
      if (from === to) continue;
      // Longest first; insertion sort keeps capture order among equals.
      let width = 0;
      for (let k = from + 1; k < to; k++) {
        const run = order[k];
        const length = runEnd[run] - runStart[run];
        let j = k - 1;
        while (j >= from && runEnd[order[j]] - runStart[order[j]] < length) {
          order[j + 1] = order[j];
          j--;
        }
        order[j + 1] = run;
      }
      for (let k = from; k < to; k++) width = Math.max(width, runEnd[order[k]]);
      const cells = this.#cellsFor(width);
      cells.fill(-1, 0, width);
      for (let k = from; k < to; k++) {
        const run = order[k];
        cells.fill(runType[run], runStart[run], runEnd[run]);
      }
      const line = l + first;
      for (let column = 0; column < width; ) {
        const type = cells[column];
        let end = column + 1;
        while (end < width && cells[end] === type) end++;
        if (type >= 0) {
          if (written + 5 > out.length) out = this.#out = grow(out, written + 5);
          out[written] = line - previousLine;
          out[written + 1] = line === previousLine && written > 0 ? column - previousChar : column;
          out[written + 2] = end - column;
          out[written + 3] = type;
          out[written + 4] = 0;
          written += 5;
          previousLine = line;
          previousChar = column;
        }
        column = end;
      }
    }
    this.#lines = null;
    return out.slice(0, written);
  }

  // The cell buffer doubles as scratch space for the counting sort; the two
  // uses never overlap in time.
  #cellsFor(size: number): Int32Array {
    this.#cells = grow(this.#cells, size);
    return this.#cells;
  }
}
