// Cynefin: `cynefin-beta` diagrams: items under the five domains, and transitions
// between domains.
import { QUOTED, statements, structuredTitleRules } from '../rules/common.js';

const DOMAINS = ['complex', 'complicated', 'clear', 'chaotic', 'confusion', 'disorder'];

export const cynefinRules = {
  cynefin: $ => seq(
    alias('cynefin-beta', $.diagram_keyword),
    optional(seq($._newline, statements($, $._cynefin_statement))),
  ),

  _cynefin_statement: $ => choice(
    $.cynefin_title_statement,
    $.cynefin_domain_statement,
    $.cynefin_item,
    $.cynefin_transition,
  ),

  cynefin_title_statement: $ => structuredTitleRules($),

  _cynefin_domain: $ => alias(choice(...DOMAINS), $.cynefin_domain_name),

  // `complex` opens the domain that the following items belong to.
  cynefin_domain_statement: $ => $._cynefin_domain,

  // `"Investigate root cause"`
  cynefin_item: $ => alias(QUOTED, $.langium_string),

  // `complex --> complicated : "Pattern identified"`
  cynefin_transition: $ => seq(
    $._cynefin_domain,
    alias(/-->|->/, $.cynefin_transition_operator),
    $._cynefin_domain,
    optional(seq(':', optional(alias(QUOTED, $.langium_string)))),
  ),
};
