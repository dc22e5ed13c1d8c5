// XY Chart: `xychart` diagrams: axes and bar and line series.
import { NUMBER, accessibility, keyword, listOf, statements } from '../rules/common.js';

const xyKeyword = ($, word) => keyword($, word, 'statement_keyword');
const number = $ => alias(NUMBER, $.xy_chart_number);

export const xyChartRules = {
  xy_chart: $ => seq(
    alias('xychart', $.diagram_keyword),
    optional(alias(token.immediate('-beta'), $.xy_chart_beta_marker)),
    optional(alias(/horizontal|vertical/, $.xy_chart_orientation)),
    optional(seq($._newline, statements($, $._xy_chart_statement, choice($._newline, $._xy_chart_delimiter)))),
  ),

  _xy_chart_delimiter: $ => alias(';', $.xy_chart_statement_delimiter),

  _xy_chart_statement: $ => choice(
    seq(xyKeyword($, 'title'), optional($._xy_chart_text)),
    seq(choice(xyKeyword($, 'x-axis'), xyKeyword($, 'y-axis')), optional($._xy_chart_text), optional($._xy_chart_axis_values)),
    seq(choice(xyKeyword($, 'bar'), xyKeyword($, 'line')), optional($._xy_chart_text), $.xy_chart_data),
    $.xy_chart_accessibility_statement,
  ),

  _xy_chart_text: $ => choice(
    alias(/"[^"\r\n]*"/, $.xy_chart_quoted_text),
    alias(token(prec(1, /"`[^`\r\n]*`"/)), $.xy_chart_markdown_text),
    alias(/[^\s"\[\d\-;]([^\r\n\[;]*[^\s\[;])?/, $.xy_chart_bare_text),
  ),

  // `[jan, "Cold Brew"]` or `0 --> 100` (or `0 -->` still being typed)
  _xy_chart_axis_values: $ => choice(
    $.xy_chart_categories,
    $.xy_chart_axis_range,
    $.xy_chart_incomplete_axis_range,
  ),

  xy_chart_categories: $ => seq(
    alias('[', $.xy_chart_array_open),
    optional(listOf($._xy_chart_category, alias(',', $.xy_chart_array_delimiter))),
    alias(']', $.xy_chart_array_close),
  ),

  _xy_chart_category: $ => choice(
    alias(/"[^"\r\n]*"/, $.xy_chart_quoted_text),
    alias(/[^\s",\]]([^\r\n,\]]*[^\s,\]])?/, $.xy_chart_bare_text),
  ),

  xy_chart_axis_range: $ => seq(number($), alias('-->', $.xy_chart_range_delimiter), number($)),
  xy_chart_incomplete_axis_range: $ => seq(number($), alias('-->', $.xy_chart_range_delimiter)),

  // `[5000, 6000, 7500]`
  xy_chart_data: $ => seq(
    alias('[', $.xy_chart_array_open),
    optional(listOf($.xy_chart_data_point, alias(',', $.xy_chart_array_delimiter))),
    alias(']', $.xy_chart_array_close),
  ),

  xy_chart_data_point: $ => field('value', number($)),

  xy_chart_accessibility_statement: $ => choice(
    seq(xyKeyword($, 'accTitle'), alias(':', $.xy_chart_accessibility_delimiter), optional(alias(/[^\s]([^\r\n]*[^\s])?/, $.xy_chart_accessibility_text))),
    seq(xyKeyword($, 'accDescr'), alias(':', $.xy_chart_accessibility_delimiter), optional(alias(/[^\s]([^\r\n]*[^\s])?/, $.xy_chart_accessibility_text))),
    seq(xyKeyword($, 'accDescr'), '{', optional(alias($._block_text, $.xy_chart_accessibility_block_text)), repeat($._newline), '}'),
    seq(xyKeyword($, 'accDescr'), '{', alias($._unclosed_block_text, $.xy_chart_accessibility_block_text)),
  ),
};
