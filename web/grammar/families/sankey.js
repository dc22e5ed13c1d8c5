// Sankey: `sankey` diagrams: comma-separated records of source, target and value.
import { statements } from '../rules/common.js';

export const sankeyRules = {
  sankey: $ => seq(
    alias(choice('sankey', 'sankey-beta'), $.diagram_keyword),
    optional(seq($._newline, statements($, $.sankey_record))),
  ),

  // `Salary,Budget,3000`
  sankey_record: $ => seq(
    field('source', $.sankey_field),
    alias(',', $.sankey_record_delimiter),
    field('target', $.sankey_field),
    alias(',', $.sankey_record_delimiter),
    field('value', $.sankey_field),
  ),

  // A bare field, or one in double quotes where "" stands for a quote.
  sankey_field: $ => choice(
    /[^\s,"]([^,"\r\n]*[^\s,"])?/,
    seq(
      alias('"', $.sankey_quote),
      repeat(choice(/[^"]+/, alias('""', $.sankey_escaped_quote))),
      alias(token.immediate('"'), $.sankey_quote),
    ),
  ),
};
