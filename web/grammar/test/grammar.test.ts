// @vitest-environment node
// The committed grammar module and highlights query: their form, that they are
// current with the grammar sources, and what they make of real diagrams.
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { diagramData } from '@mermaid-js/examples';
import { Language, type Node, Parser, Query } from 'web-tree-sitter';
import { beforeAll, describe, expect, it } from 'vitest';

const grammarDir = fileURLToPath(new URL('..', import.meta.url));
const assetDir = fileURLToPath(new URL('../../static/tree-sitter', import.meta.url));
const moduleBytes = readFileSync(join(assetDir, 'tree-sitter-raviviz.wasm'));
const queryText = readFileSync(join(assetDir, 'highlights.scm'), 'utf8');

let language: Language;
let parser: Parser;
let query: Query;

beforeAll(async () => {
  await Parser.init();
  language = await Language.load(moduleBytes);
  parser = new Parser();
  parser.setLanguage(language);
  query = new Query(language, queryText);
});

function filesUnder(path: string): string[] {
  return statSync(path).isDirectory() ? readdirSync(path).flatMap((name) => filesUnder(join(path, name))) : [path];
}

describe('grammar module', () => {
  it('is a side module with the runtime imports and the language export', () => {
    const module = new WebAssembly.Module(moduleBytes);
    expect(WebAssembly.Module.customSections(module, 'dylink.0')).toHaveLength(1);
    expect(WebAssembly.Module.imports(module).map((i) => `${i.module}.${i.name}`).sort()).toEqual(
      ['memory', '__indirect_function_table', '__stack_pointer', '__memory_base', '__table_base', 'calloc', 'free']
        .map((name) => `env.${name}`)
        .sort(),
    );
    expect(WebAssembly.Module.exports(module).map((e) => e.name).sort()).toEqual([
      '__wasm_apply_data_relocs',
      'tree_sitter_raviviz',
    ]);
  });

  it('is language "raviviz" of ABI 15 and compiles the highlights query', () => {
    expect(language.name).toBe('raviviz');
    expect(language.abiVersion).toBe(15);
    expect(query.captureNames.length).toBeGreaterThan(0);
  });

  it('was built from the current grammar sources', () => {
    // Same digest as scripts/build-grammar: path, NUL, bytes, NUL per file, paths in byte order.
    const files = ['grammar.js', 'tree-sitter.json', 'rules', 'families', 'src']
      .flatMap((path) => filesUnder(join(grammarDir, path)))
      .map((file) => relative(grammarDir, file).split('\\').join('/'))
      .sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
    const hash = createHash('sha256');
    for (const file of files) {
      hash.update(`${file}\0`).update(readFileSync(join(grammarDir, file))).update('\0');
    }
    const recorded = readFileSync(join(assetDir, 'grammar-sources.sha256'), 'utf8').trim();
    expect(hash.digest('hex'), 'grammar sources changed: run `make grammar`').toBe(recorded);
  });

  it('serves the query sections in order', () => {
    const sectionDir = join(grammarDir, 'queries');
    const sections = readdirSync(sectionDir).filter((name) => name.endsWith('.scm')).sort();
    expect(queryText).toBe(sections.map((name) => readFileSync(join(sectionDir, name), 'utf8')).join(''));
  });
});

function problems(root: Node): string[] {
  const found: string[] = [];
  const walk = (node: Node) => {
    if (node.isError || node.isMissing) {
      found.push(`${node.isMissing ? 'missing' : 'error'} ${node.type} at ${node.startPosition.row + 1}:${node.startPosition.column + 1}`);
    }
    node.children.forEach((child) => child && walk(child));
  };
  walk(root);
  return found;
}

// Family node of the tree, the example catalogue's id and the corpus file.
const FAMILIES = [
  ['flowchart', 'flowchart-v2', 'flowchart.mmd'],
  ['sequence', 'sequence', 'sequence.mmd'],
  ['class_diagram', 'classDiagram', 'class.mmd'],
  ['state_diagram', 'stateDiagram', 'state.mmd'],
  ['er_diagram', 'er', 'entity_relationship.mmd'],
  ['gantt', 'gantt', 'gantt.mmd'],
  ['pie', 'pie', 'pie.mmd'],
  ['mindmap', 'mindmap', 'mindmap.mmd'],
] as const;

describe.each(FAMILIES)('%s diagrams', (family, catalogueId, corpusFile) => {
  const examples = diagramData.find((d) => d.id === catalogueId)?.examples ?? [];
  const sources = [
    ...examples.map((e, i) => [`example ${i + 1}`, e.code] as const),
    [corpusFile, readFileSync(join(grammarDir, 'corpus', corpusFile), 'utf8')] as const,
  ];

  it.each(sources)('parse without errors: %s', (_name, code) => {
    const tree = parser.parse(code)!;
    try {
      expect(problems(tree.rootNode)).toEqual([]);
      expect(tree.rootNode.namedChildren.map((child) => child?.type)).toContain(family);
    } finally {
      tree.delete();
    }
  });

  it('has examples in the catalogue', () => {
    expect(examples.length).toBeGreaterThan(0);
  });
});

/** [text, capture] pairs of a source, in the order the query reports them. */
function captures(code: string): [string, string][] {
  const tree = parser.parse(code)!;
  try {
    return query.captures(tree.rootNode).map((c) => [c.node.text, c.name]);
  } finally {
    tree.delete();
  }
}

// Each snippet gives at least these captures.
const SNIPPETS: [string, string, [string, string][]][] = [
  ['front matter', '---\ntitle: Demo\n---\nflowchart LR\n  A', [
    ['---', 'punctuation.special'], ['title: Demo', 'attribute'], ['flowchart', 'keyword'], ['LR', 'constant'],
  ]],
  ['comment and directive', '%%{init: {"theme": "dark"}}%%\npie\n%% note\n"A" : 1', [
    ['%%{init: {"theme": "dark"}}%%', 'attribute'], ['%% note', 'comment'], ['"A"', 'string'], ['1', 'number'],
  ]],
  ['flowchart node and edge', 'flowchart TD\n  A --> B[Label]', [
    ['A', 'variable'], ['-->', 'operator'], ['B', 'variable'], ['[', 'punctuation.bracket'], ['Label', 'string'],
  ]],
  ['flowchart labels, ids and styles', 'flowchart LR\n  A -- go --> B -->|yes| C\n  C e1@--> D:::hot\n  style D fill:#f00,color:#fff\n  linkStyle 0,1 stroke:red\n  subgraph S [Title]\n  direction TB\n  end\n  click A href "https://x" _blank', [
    ['--', 'operator'], ['go', 'string'], ['yes', 'string'], ['|', 'punctuation.delimiter'], ['e1', 'variable.member'],
    ['@', 'punctuation.delimiter'], ['hot', 'type'], ['fill', 'property'], ['#f00', 'string'], [',', 'punctuation.delimiter'],
    [':', 'punctuation.delimiter'], ['0', 'number'], ['subgraph', 'keyword'], ['Title', 'string'], ['TB', 'constant'],
    ['end', 'keyword'], ['"https://x"', 'string'], ['_blank', 'constant'],
  ]],
  ['sequence', 'sequenceDiagram\n  participant A as Alice\n  A->>+B: Hi\n  Note right of B: Think\n  loop Daily\n  end\n  autonumber 5', [
    ['participant', 'keyword'], ['A', 'type'], ['Alice', 'string'], ['->>', 'operator'], ['+', 'operator'], ['B', 'variable'],
    ['Hi', 'string'], ['right of', 'keyword.operator'], ['Think', 'string'], ['loop', 'keyword'], ['Daily', 'string'],
    ['end', 'keyword'], ['5', 'number'],
  ]],
  ['class', 'classDiagram\n  class Duck {\n    +swim()\n  }\n  Animal "1" <|-- Duck : is\n  note for Duck "quacks"\n  click Duck call cb(1)', [
    ['class', 'keyword'], ['Duck', 'type'], ['+swim()', 'property'], ['"1"', 'string'], ['<|--', 'operator'], ['is', 'string'],
    ['for', 'keyword.operator'], ['"quacks"', 'string'], ['call', 'keyword'], ['cb', 'function'], ['1', 'string'],
  ]],
  ['state', 'stateDiagram-v2\n  [*] --> Still : go\n  state fork <<fork>>\n  Still:::bad --> [*]\n  note left of Still\n    line\n  end note', [
    ['[*]', 'constant'], ['-->', 'operator'], ['Still', 'variable'], [':', 'punctuation.delimiter'], ['go', 'string'],
    ['fork', 'constant'], [':::', 'operator'], ['bad', 'type'], ['left of', 'constant'], ['line', 'string'], ['end note', 'keyword'],
  ]],
  ['entity relationship', 'erDiagram\n  CUSTOMER ||--o{ ORDER : places\n  ORDER {\n    string id PK "key"\n  }', [
    ['CUSTOMER', 'type'], ['||', 'operator'], ['--', 'operator'], ['o{', 'operator'], ['places', 'string'],
    ['string', 'type.builtin'], ['id', 'property'], ['PK', 'attribute'], ['"key"', 'string'],
  ]],
  ['gantt', 'gantt\n  dateFormat YYYY-MM-DD\n  section Build\n  Code :crit, c1, after a1, 3d\n  Ship :2024-01-02, 1d\n  click c1 call show(c1)', [
    ['dateFormat', 'keyword'], ['YYYY-MM-DD', 'string'], ['Build', 'string'], ['Code', 'string'], [':', 'punctuation.delimiter'],
    ['crit', 'attribute'], ['c1', 'variable'], ['after', 'keyword.operator'], ['3d', 'number'], ['2024-01-02', 'number'],
    ['click', 'keyword'], ['show', 'function'], ['(', 'punctuation.bracket'],
  ]],
  ['pie', 'pie showData\n  title Pets\n  accDescr {\n    Adopted pets\n  }\n  "Dogs" : 386', [
    ['showData', 'keyword'], ['title', 'keyword'], ['Pets', 'string'], ['Adopted pets', 'string'], ['"Dogs"', 'string'],
    [':', 'punctuation.delimiter'], ['386', 'number'],
  ]],
  ['mindmap', 'mindmap\n  root((Ideas))\n    Plain topic\n    ::icon(fa fa-book)\n    :::urgent', [
    ['root', 'variable'], ['((', 'punctuation.bracket'], ['Ideas', 'string'], ['Plain topic', 'string'],
    ['::icon(', 'function.macro'], ['fa fa-book', 'string.special'], [':::', 'punctuation.special'], ['urgent', 'type'],
  ]],
];

describe('highlights query', () => {
  it.each(SNIPPETS)('captures %s', (_name, code, expected) => {
    const found = captures(code);
    for (const pair of expected) expect(found).toContainEqual(pair);
  });

  const pointAt = (text: string, index: number) => {
    const lines = text.slice(0, index).split('\n');
    return { row: lines.length - 1, column: lines[lines.length - 1].length };
  };
  const labels = (node: Node): unknown[] => node.namedChildren
    .filter((c) => c?.type === 'mindmap_node')
    .map((c) => [c!.namedChildren[0]!.text, labels(c!)]);

  // [what the edit does, text before, text after, tree of the text after]
  const MINDMAP_EDITS: [string, string, string, unknown[]][] = [
    ['adds a deeper level',
      'mindmap\n  root\n    child\n      grandchild\n    sibling\n',
      'mindmap\n  root\n    child\n      grandchild\n        deeper\n    sibling\n',
      [['root', [['child', [['grandchild', [['deeper', []]]]]], ['sibling', []]]]]],
    ['moves a line out of one more level by its blanks alone',
      'mindmap\n  root\n    child\n      grandchild\n    last\n',
      'mindmap\n  root\n    child\n      grandchild\n  last\n',
      [['root', [['child', [['grandchild', []]]]]], ['last', []]]],
  ];

  it.each(MINDMAP_EDITS)('nests mindmap nodes by indentation when an edit %s', (_name, before, after, expected) => {
    // The edit is what lies between the common start and the common end of the two texts.
    let start = 0;
    while (before[start] === after[start]) start++;
    let tail = 0;
    while (tail < before.length - start && before.at(-1 - tail) === after.at(-1 - tail)) tail++;
    const tree = parser.parse(before)!;
    tree.edit({
      startIndex: start, oldEndIndex: before.length - tail, newEndIndex: after.length - tail,
      startPosition: pointAt(before, start),
      oldEndPosition: pointAt(before, before.length - tail),
      newEndPosition: pointAt(after, after.length - tail),
    });
    const reparsed = parser.parse(after, tree)!;
    const fresh = parser.parse(after)!;
    try {
      expect(reparsed.rootNode.toString()).toBe(fresh.rootNode.toString());
      expect(labels(fresh.rootNode.namedChildren[0]!)).toEqual(expected);
    } finally {
      [tree, reparsed, fresh].forEach((t) => t.delete());
    }
  });

  it('keeps text of an unclosed block or string as such', () => {
    expect(captures('classDiagram\n  accDescr {\n    never closed')).toContainEqual(['never closed', 'string']);
    expect(captures('classDiagram\n  note "open')).toContainEqual(['"open', 'string']);
  });
});
