// Railroad EBNF: `railroad-ebnf-beta` diagrams, rules in Extended BNF.
import { railroadRulesBody } from './railroad.js';

const IDENTIFIER = /[\p{L}_][\p{L}\p{N}_-]*/;

export const railroadEbnfRules = {
  railroad_ebnf: $ => seq(
    alias('railroad-ebnf-beta', $.diagram_keyword),
    optional(seq($._newline, railroadRulesBody($, $.railroad_ebnf_rule, $.railroad_ebnf_iso_comment, $.railroad_ebnf_block_comment))),
  ),

  railroad_ebnf_iso_comment: _ => token(seq('(*', /[^*]*\*+([^)*][^*]*\*+)*/, ')')),
  railroad_ebnf_block_comment: _ => token(seq('/*', /[^*]*\*+([^/*][^*]*\*+)*/, '/')),

  // `expression = term ( "+" term | "-" term )* ;`
  railroad_ebnf_rule: $ => seq(
    field('name', alias(IDENTIFIER, $.railroad_ebnf_identifier)),
    alias(choice('=', '::=', ':='), $.railroad_ebnf_assignment_operator),
    repeat1($._railroad_ebnf_element),
    optional(seq(choice(';', '.'), optional(choice($.railroad_ebnf_iso_comment, $.railroad_ebnf_block_comment)))),
  ),

  _railroad_ebnf_element: $ => choice(
    $.railroad_ebnf_reference,
    alias('|', $.railroad_ebnf_choice_operator),
    alias(choice('*', '+', '?'), $.railroad_ebnf_quantifier),
    alias('-', $.railroad_ebnf_exception_operator),
    alias(/"[^"\r\n]*"|'[^'\r\n]*'/, $.railroad_ebnf_string),
    alias(/\?[^?()\[\]{}|"';,\r\n]+\?/, $.railroad_ebnf_special_text),
    ',',
    $.railroad_ebnf_group,
    $.railroad_ebnf_iso_comment,
    $.railroad_ebnf_block_comment,
  ),

  railroad_ebnf_reference: $ => field('name', alias(IDENTIFIER, $.railroad_ebnf_identifier)),

  railroad_ebnf_group: $ => choice(
    seq('(', repeat(choice($._railroad_ebnf_element, $._newline)), ')'),
    seq('[', repeat(choice($._railroad_ebnf_element, $._newline)), ']'),
    seq('{', repeat(choice($._railroad_ebnf_element, $._newline)), '}'),
  ),
};
