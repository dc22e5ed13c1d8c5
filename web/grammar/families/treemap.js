// Treemap: `treemap` diagrams: quoted names, nested by indentation, leaves with
// a value, and class styles.
import { STYLE_ITEM, keyword, statements, structuredTitleRules } from '../rules/common.js';

const CLASS_NAME = /[\p{L}\p{N}_-]+/;

export const treemapRules = {
  treemap: $ => seq(
    alias(choice('treemap', 'treemap-beta'), $.diagram_keyword),
    optional(seq($._newline, statements($, $._treemap_statement))),
  ),

  _treemap_statement: $ => choice(
    $.treemap_title_statement,
    $.treemap_item,
    $.treemap_class_definition,
  ),

  treemap_title_statement: $ => structuredTitleRules($),

  // `"Rent": 1400`, `"Media":::warning`
  treemap_item: $ => seq(
    choice(alias(/"[^"\r\n]*"/, $.treemap_quoted_name), alias(/"[^"\r\n]*/, $.treemap_unclosed_name)),
    optional(seq(alias(choice(':', ','), $.treemap_value_separator), alias(/-?(\d+(\.\d*)?|\.\d+)/, $.treemap_number))),
    optional(seq(alias(':::', $.treemap_class_marker), alias(CLASS_NAME, $.treemap_class_name))),
  ),

  // `classDef warning fill:#f96,stroke:#333;`
  treemap_class_definition: $ => seq(
    keyword($, 'classDef', 'statement_keyword'),
    alias(CLASS_NAME, $.treemap_class_name),
    optional(seq(
      alias(STYLE_ITEM, $.langium_line_text),
      repeat(seq(',', alias(STYLE_ITEM, $.langium_line_text))),
    )),
    optional(';'),
  ),
};
