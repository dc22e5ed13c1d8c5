// Splits the generated lexer function `ts_lex` of a tree-sitter parser.c into
// functions of at most CHUNK states each, driven by a small loop.
//
// The generator writes the lexer as one function with one switch case per
// lexer state. Compiled for WebAssembly, the time and memory clang needs for
// such a function grow with the square of its size: a lexer of 4,000 states
// takes many minutes and gigabytes, while chunks of a few hundred states take
// seconds. The split lexer makes the same transitions and accepts the same
// tokens: each chunk runs its states as the whole function did, and when the
// next state belongs to another chunk, the driver calls that one.
//
// Usage: node split-lexer.mjs parser.c   (rewrites the file in place)
import { readFileSync, writeFileSync } from 'node:fs';

const CHUNK = 256;
const file = process.argv[2];
const source = readFileSync(file, 'utf8');

const head = 'static bool ts_lex(TSLexer *lexer, TSStateId state) {\n';
const start = source.indexOf(head);
if (start < 0) throw new Error('split-lexer: no ts_lex in ' + file);
const end = source.indexOf('\n}\n', start) + 3;
const body = source.slice(start + head.length, end - 2);

const prologue = '  START_LEXER();\n  eof = lexer->eof(lexer);\n  switch (state) {\n';
const epilogue = '    default:\n      return false;\n  }\n';
if (!body.startsWith(prologue) || !body.endsWith(epilogue)) {
  throw new Error('split-lexer: ts_lex does not have the expected shape');
}
const cases = body.slice(prologue.length, body.length - epilogue.length).split(/(?=^    case \d+:\n)/m);
cases.forEach((text, i) => {
  if (!text.startsWith(`    case ${i}:\n`)) throw new Error(`split-lexer: expected case ${i}`);
});

const chunks = [];
for (let i = 0; i < cases.length; i += CHUNK) chunks.push(cases.slice(i, i + CHUNK).join(''));

const out = [
  '// The lexer, split into chunks of states (see scripts/split-lexer.mjs).',
  'typedef struct {',
  '  TSStateId state;',
  '  bool result;',
  '} TSLexChunkState;',
  '',
  '#undef ADVANCE',
  '#undef ADVANCE_MAP',
  '#undef SKIP',
  '#undef ACCEPT_TOKEN',
  '#undef END_STATE',
  '#define ADVANCE(state_value) { ls->state = state_value; lexer->advance(lexer, false); goto next_state; }',
  '#define SKIP(state_value) { ls->state = state_value; lexer->advance(lexer, true); goto next_state; }',
  '#define ADVANCE_MAP(...) { \\',
  '    static const uint16_t map[] = { __VA_ARGS__ }; \\',
  '    for (uint32_t i = 0; i < sizeof(map) / sizeof(map[0]); i += 2) { \\',
  '      if (map[i] == lookahead) ADVANCE(map[i + 1]); \\',
  '    } \\',
  '  }',
  '#define ACCEPT_TOKEN(symbol_value) ls->result = true; lexer->result_symbol = symbol_value; lexer->mark_end(lexer);',
  '#define END_STATE() return false;',
  '',
];
// A chunk runs its states until the lexer stops (false) or moves to a state of
// another chunk (true); the input is already advanced past the last character.
chunks.forEach((text, k) => {
  const first = k * CHUNK;
  out.push(
    `static bool ts_lex_chunk_${k}(TSLexer *lexer, TSLexChunkState *ls) {`,
    '  int32_t lookahead;',
    '  bool eof;',
    'next_state:',
    `  if ((uint32_t)(ls->state - ${first}) >= ${CHUNK}u) return true;`,
    '  lookahead = lexer->lookahead;',
    '  eof = lexer->eof(lexer);',
    '  (void)eof;',
    '  switch (ls->state) {',
    text + '    default:',
    '      ls->result = false;',
    '      return false;',
    '  }',
    '}',
    '',
  );
});
out.push(
  head.trimEnd(),
  '  TSLexChunkState ls = {state, false};',
  '  for (;;) {',
  '    bool more;',
  `    switch (ls.state / ${CHUNK}) {`,
  ...chunks.map((_, k) => `      case ${k}: more = ts_lex_chunk_${k}(lexer, &ls); break;`),
  '      default: return false;',
  '    }',
  '    if (!more) return ls.result;',
  '  }',
  '}',
  '',
);

writeFileSync(file, source.slice(0, start) + out.join('\n') + source.slice(end));
console.log(`split-lexer: ${cases.length} lexer states in ${chunks.length} functions`);
