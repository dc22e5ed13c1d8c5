// Quadrant Chart: `quadrantChart` diagrams: axes, the four quadrants and points.
import { LINE_TEXT, accessibility, keyword, statements } from '../rules/common.js';

const CLASS_NAME = /[\p{L}\p{N}_-]+/;
// A point's label runs up to its colon; keywords at the start of a line win over it.
const POINT_LABEL = token(prec(-1, /[^\s:#%]([^:\r\n]*[^\s:])?/));

const quadrantKeyword = ($, word) => keyword($, word, 'statement_keyword');

export const quadrantChartRules = {
  quadrant_chart: $ => seq(
    alias('quadrantChart', $.diagram_keyword),
    optional(seq($._newline, statements($, $._quadrant_chart_statement))),
  ),

  _quadrant_chart_statement: $ => choice(
    seq(quadrantKeyword($, 'title'), optional(alias(LINE_TEXT, $.quadrant_chart_line_text))),
    $.quadrant_chart_axis_statement,
    $.quadrant_chart_quadrant_statement,
    $.quadrant_chart_point,
    $.quadrant_chart_class_definition,
    $.quadrant_chart_accessibility_statement,
  ),

  // `x-axis Low Reach --> High Reach`
  quadrant_chart_axis_statement: $ => seq(
    alias(/[xy]-axis/, $.quadrant_chart_axis),
    optional(seq(
      $._quadrant_chart_axis_text,
      optional(seq(alias('-->', $.quadrant_chart_axis_delimiter), optional($._quadrant_chart_axis_text))),
    )),
  ),

  // Words up to the `-->`; a hyphen inside a word is part of it.
  _quadrant_chart_axis_text: $ => alias(
    /[^\s\-]+(-+[^\s\->][^\s\-]*)*([ \t]+[^\s\-]+(-+[^\s\->][^\s\-]*)*)*/,
    $.quadrant_chart_axis_text,
  ),

  // `quadrant-1 We should expand`
  quadrant_chart_quadrant_statement: $ => seq(
    alias(/quadrant-[1-4]/, $.quadrant_chart_quadrant),
    optional(alias(LINE_TEXT, $.quadrant_chart_label)),
  ),

  // `Campaign A:::hot: [0.3, 0.6] radius: 9, color: #ff3300`
  quadrant_chart_point: $ => seq(
    alias(POINT_LABEL, $.quadrant_chart_point_label),
    optional(seq(alias(':::', $.quadrant_chart_class_delimiter), alias(CLASS_NAME, $.quadrant_chart_class_name))),
    alias(':', $.quadrant_chart_point_delimiter),
    $.quadrant_chart_coordinates,
    optional($.quadrant_chart_style_list),
  ),

  quadrant_chart_coordinates: $ => seq('[', $._quadrant_chart_coordinate, ',', $._quadrant_chart_coordinate, ']'),

  _quadrant_chart_coordinate: $ => choice(
    alias(/-?(\d+(\.\d*)?|\.\d+)/, $.quadrant_chart_coordinate),
    alias(/[^\s,\[\]\d.\-][^\s,\]]*/, $.quadrant_chart_invalid_coordinate),
  ),

  // `classDef urgent color: #ff3300, radius: 10`
  quadrant_chart_class_definition: $ => seq(
    quadrantKeyword($, 'classDef'),
    alias(CLASS_NAME, $.quadrant_chart_class_name),
    optional($.quadrant_chart_style_list),
  ),

  quadrant_chart_style_list: $ => seq($.quadrant_chart_style, repeat(seq(',', $.quadrant_chart_style))),

  quadrant_chart_style: $ => seq(
    alias(/[A-Za-z][\w-]*/, $.quadrant_chart_style_name),
    ':',
    optional(alias(/[^\s,;:]([^\r\n,;]*[^\s,;])?/, $.quadrant_chart_style_value)),
  ),

  quadrant_chart_accessibility_statement: $ => accessibility($, {
    keyword: 'statement_keyword',
    line: 'quadrant_chart_accessibility_line_text',
    block: 'quadrant_chart_accessibility_description_block',
    unclosed: 'quadrant_chart_unclosed_accessibility_description_block',
  }),
};
