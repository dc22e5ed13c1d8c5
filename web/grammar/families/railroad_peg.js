// Railroad PEG: `railroad-peg-beta` diagrams, rules of a parsing expression grammar.
import { railroadRulesBody } from './railroad.js';

const IDENTIFIER = /[\p{L}_][\p{L}\p{N}_-]*/;

export const railroadPegRules = {
  railroad_peg: $ => seq(
    alias('railroad-peg-beta', $.diagram_keyword),
    optional(seq($._newline, railroadRulesBody($, $.railroad_peg_rule, $.railroad_peg_comment))),
  ),

  railroad_peg_comment: _ => token(/#[^\r\n]*/),

  // `Expression <- Term (("+" / "-") Term)* ;`
  railroad_peg_rule: $ => seq(
    field('name', alias(IDENTIFIER, $.railroad_peg_identifier)),
    alias(choice('<-', '=', '←'), $.railroad_peg_assignment_operator),
    repeat1($._railroad_peg_element),
    optional(seq(';', optional($.railroad_peg_comment))),
  ),

  _railroad_peg_element: $ => choice(
    $.railroad_peg_reference,
    alias('/', $.railroad_peg_choice_operator),
    alias(choice('&', '!'), $.railroad_peg_prefix_operator),
    alias(choice('*', '+', '?'), $.railroad_peg_suffix_operator),
    alias(/"([^"\\\r\n]|\\.)*"|'([^'\\\r\n]|\\.)*'|\[([^\]\\\r\n]|\\.)*\]/, $.railroad_peg_string),
    alias('.', $.railroad_peg_any),
    $.railroad_peg_group,
    $.railroad_peg_comment,
  ),

  railroad_peg_reference: $ => field('name', alias(IDENTIFIER, $.railroad_peg_identifier)),

  railroad_peg_group: $ => seq('(', repeat(choice($._railroad_peg_element, $._newline)), ')'),
};
