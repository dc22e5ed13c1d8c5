// Radar: `radar-beta` charts: axes, curves and chart options.
import { LINE_TEXT, NUMBER, QUOTED, accessibility, keyword, listOf, statements } from '../rules/common.js';

const IDENTIFIER = /[\p{L}_][\p{L}\p{N}_-]*/;
const OPTIONS = ['max', 'min', 'ticks', 'showLegend'];

const radarKeyword = ($, word) => keyword($, word, 'statement_keyword');
const identifier = $ => alias(IDENTIFIER, $.radar_identifier);
const number = $ => alias(NUMBER, $.radar_number);

export const radarRules = {
  radar: $ => seq(
    alias(choice('radar-beta', 'radar'), $.diagram_keyword),
    optional(seq($._newline, statements($, $._radar_statement))),
  ),

  _radar_statement: $ => choice(
    seq(radarKeyword($, 'title'), optional(alias(LINE_TEXT, $.radar_title_text))),
    $.radar_accessibility_statement,
    seq(radarKeyword($, 'axis'), listOf($.radar_axis)),
    seq(radarKeyword($, 'curve'), listOf($.radar_curve)),
    $.radar_option,
  ),

  radar_accessibility_statement: $ => accessibility($, {
    keyword: 'statement_keyword',
    line: 'radar_accessibility_text',
    block: 'radar_accessibility_block',
    unclosed: 'radar_accessibility_block',
  }),

  _radar_label: $ => seq('[', alias(QUOTED, $.langium_string), ']'),

  // `m["Math"]`
  radar_axis: $ => seq(field('name', identifier($)), optional($._radar_label)),

  // `a["Alice"]{85, 90, 80}`, `b{ m: 3, s: 4 }`
  radar_curve: $ => seq(
    field('name', identifier($)),
    optional($._radar_label),
    '{',
    optional(choice(listOf(number($)), listOf($.radar_detailed_entry))),
    '}',
  ),

  radar_detailed_entry: $ => seq(field('axis', identifier($)), ':', number($)),

  // `max 100`, `showLegend true`, `graticule polygon`
  radar_option: $ => choice(
    seq(field('name', alias(choice(...OPTIONS), $.radar_option_name)), choice(number($), alias(/true|false/, $.radar_boolean))),
    seq(field('name', alias('graticule', $.radar_option_name)), alias(/circle|polygon/, $.radar_graticule)),
  ),
};
