// Timeline: `timeline` diagrams: periods with their events, grouped in sections.
import { LINE_TEXT, accessibility, keyword, statements } from '../rules/common.js';

// A period runs up to its colon; keywords at the start of a line win over it.
const PERIOD = token(prec(-1, /[^\s:#%]([^:\r\n]*[^\s:])?/));
const EVENT_TEXT = /[^\s:]([^:\r\n]*[^\s:])?/;

const timelineKeyword = ($, word) => keyword($, word, 'timeline_statement_keyword');

export const timelineRules = {
  timeline: $ => seq(
    alias('timeline', $.diagram_keyword),
    optional(alias(/LR|TD/, $.timeline_direction)),
    optional(seq($._newline, statements($, $._timeline_statement))),
  ),

  _timeline_statement: $ => choice(
    seq(timelineKeyword($, 'title'), optional(alias(LINE_TEXT, $.timeline_line_text))),
    seq(timelineKeyword($, 'section'), optional(alias(LINE_TEXT, $.timeline_section_name))),
    $.timeline_period_statement,
    $.timeline_events,
    $.timeline_accessibility_statement,
    alias(/#[^\r\n]*/, $.timeline_hash_comment),
  ),

  // `2004 : Facebook : Google`
  timeline_period_statement: $ => seq(alias(PERIOD, $.timeline_period), optional($.timeline_events)),

  // `: Google` on a line of its own continues the period above.
  timeline_events: $ => repeat1(seq(
    alias(':', $.timeline_event_delimiter),
    optional(alias(EVENT_TEXT, $.timeline_event_text)),
  )),

  timeline_accessibility_statement: $ => accessibility($, {
    keyword: 'timeline_statement_keyword',
    line: 'timeline_line_text',
    block: 'timeline_accessibility_block_text',
    unclosed: 'timeline_accessibility_block_text',
  }),
};
