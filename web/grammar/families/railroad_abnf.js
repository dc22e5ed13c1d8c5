// Railroad ABNF: `railroad-abnf-beta` diagrams, rules in Augmented BNF (RFC 5234).
import { railroadRulesBody } from './railroad.js';

const RULE_NAME = /[A-Za-z][A-Za-z0-9-]*/;

export const railroadAbnfRules = {
  railroad_abnf: $ => seq(
    alias('railroad-abnf-beta', $.diagram_keyword),
    optional(seq($._newline, railroadRulesBody($, $.railroad_abnf_rule, $.railroad_abnf_comment))),
  ),

  // `; a comment` (and the `;` some writers end a rule with)
  railroad_abnf_comment: _ => token(/;[^\r\n]*/),

  // `local-part = 1*( ALPHA / DIGIT / "." )`
  railroad_abnf_rule: $ => seq(
    field('name', alias(RULE_NAME, $.railroad_abnf_rule_name)),
    alias(choice('=', '=/'), $.railroad_abnf_assignment_operator),
    repeat1($._railroad_abnf_element),
    optional($.railroad_abnf_comment),
  ),

  _railroad_abnf_element: $ => choice(
    $.railroad_abnf_reference,
    alias('/', $.railroad_abnf_alternation_operator),
    alias(/\d*\*\d*|\d+/, $.railroad_abnf_repeat),
    alias(/%[xX][0-9A-Fa-f]+([.-][0-9A-Fa-f]+)*|%[dD]\d+([.-]\d+)*|%[bB][01]+([.-][01]+)*/, $.railroad_abnf_numeric_value),
    alias(/(%[sSiI])?"[^"\r\n]*"|<[^>\r\n]*>/, $.railroad_abnf_string),
    $.railroad_abnf_group,
    $.railroad_abnf_option,
  ),

  railroad_abnf_reference: $ => field('name', alias(RULE_NAME, $.railroad_abnf_rule_name)),

  railroad_abnf_group: $ => seq('(', repeat(choice($._railroad_abnf_element, $._newline)), ')'),
  railroad_abnf_option: $ => seq('[', repeat(choice($._railroad_abnf_element, $._newline)), ']'),
};
