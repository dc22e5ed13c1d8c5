// Reads the highlights query's captures of a syntax tree as plain numbers: for
// each capture in the query engine's order, its token type and the start and
// end of the captured node (row and UTF-16 column).
//
// The runtime's public `Query.captures` builds a node object and a capture
// object per capture and asks the runtime once more per node for its end; on a
// large document that is most of the cost of a request and a steady source of
// garbage. When the runtime's WebAssembly module is at hand (the object handed
// to `Parser.init` becomes the module, see `runtimeModule`), the reader calls
// the same entry point that `Query.captures` calls and reads the result buffer
// itself. The layout it reads is that of the pinned web-tree-sitter version;
// anything unexpected (a missing entry point, another runtime instance) sends
// the reader to the public API, which gives the same captures.
import type { Query, Tree } from 'web-tree-sitter';
import type { TokenPainter } from './semanticTokenPainter';

/** The parts of the runtime's WebAssembly module that the reader uses. */
export interface RuntimeModule {
  HEAP32: Int32Array;
  _ts_init(): number;
  _ts_query_captures_wasm(
    query: number, tree: number,
    startRow: number, startColumn: number, endRow: number, endColumn: number,
    startIndex: number, endIndex: number,
    startContainingRow: number, startContainingColumn: number,
    endContainingRow: number, endContainingColumn: number,
    startContainingIndex: number, endContainingIndex: number,
    matchLimit: number, maxStartDepth: number,
  ): void;
  _ts_node_end_point_wasm(tree: number): void;
  _free(address: number): void;
}

/** The module if `candidate` (the options object given to `Parser.init`) became it. */
export function runtimeModule(candidate: object): RuntimeModule | null {
  const m = candidate as Partial<RuntimeModule>;
  const usable = m.HEAP32 instanceof Int32Array && typeof m._ts_init === 'function' &&
    typeof m._ts_query_captures_wasm === 'function' && typeof m._ts_node_end_point_wasm === 'function' &&
    typeof m._free === 'function';
  return usable ? (m as RuntimeModule) : null;
}

// Node as the runtime passes it: id, start index, start row, start column, other.
const NODE_WORDS = 5;
const MAX = 0xffffffff;

/** Internal handles of runtime objects: the address of the C object. */
const handle = (object: object): number => (object as unknown as Record<number, number>)[0];

export class CaptureReader {
  readonly #query: Query;
  readonly #module: RuntimeModule | null;
  readonly #types: Int32Array;
  readonly #transfer: number;

  /** `typeOf` gives a capture name's token type, or -1 for none. */
  constructor(query: Query, module: RuntimeModule | null, typeOf: (name: string) => number) {
    this.#query = query;
    this.#module = module && handle(query) ? module : null;
    this.#types = Int32Array.from(query.captureNames, typeOf);
    this.#transfer = this.#module ? this.#module._ts_init() : 0;
  }

  /** Whether captures are read from the runtime's buffer (else through the public API). */
  get direct(): boolean {
    return this.#module !== null;
  }

  /**
   * Adds the captures of nodes that touch rows `startRow` to `endRow` (all
   * rows when `endRow` is negative) to `painter`, in the query's order.
   */
  read(tree: Tree, painter: TokenPainter, startRow = 0, endRow = -1): void {
    if (this.#module) this.#readDirect(this.#module, tree, painter, startRow, endRow);
    else this.#readPublic(tree, painter, startRow, endRow);
  }

  #readPublic(tree: Tree, painter: TokenPainter, startRow: number, endRow: number): void {
    const range = endRow < 0 ? {} : { startPosition: { row: startRow, column: 0 }, endPosition: { row: endRow + 1, column: 0 } };
    const names = this.#query.captureNames;
    for (const capture of this.#query.captures(tree.rootNode, range)) {
      const start = capture.node.startPosition;
      const end = capture.node.endPosition;
      painter.add(this.#types[names.indexOf(capture.name)], start.row, start.column, end.row, end.column);
    }
  }

  #readDirect(m: RuntimeModule, tree: Tree, painter: TokenPainter, startRow: number, endRow: number): void {
    const root = tree.rootNode;
    const treeAddress = handle(tree);
    const t = this.#transfer >> 2;
    let heap = m.HEAP32;
    heap[t] = root.id;
    heap[t + 1] = root.startIndex;
    heap[t + 2] = root.startPosition.row;
    heap[t + 3] = root.startPosition.column;
    heap[t + 4] = handle(root);
    const [fromRow, toRow] = endRow < 0 ? [0, 0] : [startRow, endRow + 1];
    m._ts_query_captures_wasm(handle(this.#query), treeAddress, fromRow, 0, toRow, 0, 0, 0, 0, 0, 0, 0, 0, 0, MAX, MAX);
    heap = m.HEAP32;
    const count = heap[t];
    const buffer = heap[t + 1];
    try {
      let at = buffer >> 2;
      for (let i = 0; i < count; i++) {
        // pattern index, number of captures of the match, index of the reported one
        const captures = heap[at + 1];
        const reported = heap[at + 2];
        at += 3;
        const capture = at + reported * (1 + NODE_WORDS);
        at += captures * (1 + NODE_WORDS);
        const type = this.#types[heap[capture]];
        if (type < 0) continue;
        const row = heap[capture + 3] >>> 0;
        const column = heap[capture + 4] >>> 0;
        // The node's end: the runtime writes it as a point into the transfer buffer.
        for (let w = 0; w < NODE_WORDS; w++) heap[t + w] = heap[capture + 1 + w];
        m._ts_node_end_point_wasm(treeAddress);
        heap = m.HEAP32;
        painter.add(type, row, column, heap[t] >>> 0, heap[t + 1] >>> 0);
      }
    } finally {
      m._free(buffer);
    }
  }
}
