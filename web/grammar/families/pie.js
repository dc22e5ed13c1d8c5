// Pie: `pie` charts.
import { LINE_TEXT, accessibility, keyword, statements } from '../rules/common.js';

export const pieRules = {
  pie: $ => seq(
    alias('pie', $.diagram_keyword),
    optional(alias('showData', $.pie_show_data_option)),
    optional($.pie_title_statement),
    optional(seq($._newline, statements($, $._pie_statement))),
  ),

  _pie_statement: $ => choice(
    $.pie_title_statement,
    $.pie_section,
    alias('showData', $.pie_show_data_option),
    $.pie_accessibility_statement,
  ),

  pie_title_statement: $ => seq(keyword($, 'title', 'statement_keyword'), optional(alias(LINE_TEXT, $.langium_line_text))),

  // `"Dogs" : 386`
  pie_section: $ => seq(
    alias(/"[^"\r\n]*"/, $.langium_string),
    alias(':', $.pie_section_delimiter),
    alias(/-?(\d+(\.\d*)?|\.\d+)/, $.pie_number),
  ),

  pie_accessibility_statement: $ => accessibility($, {
    keyword: 'statement_keyword',
    line: 'langium_line_text',
    block: 'langium_acc_descr_block_text',
    unclosed: 'langium_acc_descr_block_text',
  }),
};
