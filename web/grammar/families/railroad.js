// Railroad: `railroad-beta` diagrams, whose rules are written as calls of
// diagram constructors (`sequence(...)`, `terminal("+")`), and the shared
// parts of the notations in railroad_abnf.js, railroad_ebnf.js and
// railroad_peg.js: the title and accessibility statements.
import { LINE_TEXT, accessibility, keyword, statements } from '../rules/common.js';

const CONSTRUCTORS = [
  'sequence', 'choice', 'optional', 'zeroOrMore', 'oneOrMore', 'stack', 'optionalSequence',
  'alternatingSequence', 'multipleChoice', 'horizontalChoice', 'group', 'skip', 'comment',
];
const STRING = /"([^"\\\r\n]|\\.)*"|'([^'\\\r\n]|\\.)*'/;

const railroadKeyword = ($, word) => keyword($, word, 'railroad_statement_keyword');
const constructor = ($, word) => alias(word, $.railroad_constructor_keyword);

/** `title`, `accTitle` and `accDescr` lines of every railroad notation. */
export const railroadHeaderStatement = $ => choice(
  seq(railroadKeyword($, 'title'), optional(alias(LINE_TEXT, $.railroad_line_text))),
  accessibility($, {
    keyword: 'railroad_statement_keyword',
    line: 'railroad_line_text',
    block: 'railroad_line_text',
    unclosed: 'railroad_line_text',
  }),
);

/** A body of rules, and of the notation's comments on lines of their own. */
export const railroadRulesBody = ($, ...items) => statements($, choice(railroadHeaderStatement($), ...items));

export const railroadRules = {
  railroad: $ => seq(
    alias(choice('railroad', 'railroad-beta'), $.diagram_keyword),
    optional(seq($._newline, railroadRulesBody($, $.railroad_rule, $.railroad_block_comment))),
  ),

  railroad_block_comment: _ => token(seq('/*', /[^*]*\*+([^/*][^*]*\*+)*/, '/')),

  // `expression = sequence(nonterminal("term"), zeroOrMore(...)) ;`
  railroad_rule: $ => seq(
    field('name', alias(/[\p{L}_][\p{L}\p{N}_-]*/, $.railroad_identifier)),
    alias(choice('=', '::=', ':'), $.railroad_assignment_operator),
    $._railroad_expression,
    optional(seq(';', optional($.railroad_block_comment))),
  ),

  _railroad_expression: $ => choice(
    $.railroad_call,
    $.railroad_terminal,
    $.railroad_reference,
    $.railroad_special,
    alias(STRING, $.railroad_string),
    alias(/-?\d+/, $.railroad_string),
    $.railroad_block_comment,
  ),

  railroad_terminal: $ => seq(constructor($, 'terminal'), '(', field('value', alias(STRING, $.railroad_string)), optional(seq(',', $._railroad_arguments)), ')'),
  railroad_reference: $ => seq(constructor($, 'nonterminal'), '(', field('name', alias(STRING, $.railroad_string)), optional(seq(',', $._railroad_arguments)), ')'),
  railroad_special: $ => seq(constructor($, 'special'), '(', field('text', alias(STRING, $.railroad_string)), optional(seq(',', $._railroad_arguments)), ')'),

  // `choice(a, b)`, spread over as many lines as it takes
  railroad_call: $ => seq(
    constructor($, choice(...CONSTRUCTORS)),
    '(',
    repeat($._newline),
    optional($._railroad_arguments),
    ')',
  ),

  _railroad_arguments: $ => seq(
    $._railroad_expression,
    repeat($._newline),
    repeat(seq(',', repeat($._newline), $._railroad_expression, repeat($._newline))),
    optional(seq(',', repeat($._newline))),
  ),
};
