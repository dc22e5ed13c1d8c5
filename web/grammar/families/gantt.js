// Gantt: `gantt` diagrams.
import { LINE_TEXT, accessibility, keyword, statements } from '../rules/common.js';

// A task name runs up to its colon; keywords at the start of a line win over it.
// A task name is any text up to the colon; it may start with `#` or `;`, but `%` starts a comment.
const TASK_NAME = token(prec(-1, /[^\s:%]([^:\r\n]*[^\s:])?/));
const REFERENCE = /[A-Za-z_][\w.-]*/;
// `2014-01-06`, `17:49`, `2014-01-06 09:00`
const DATE = /\d+([\-\/.:T]\d+)*([ \t]+\d+(:\d+)+)?/;
const DURATION = /\d+(\.\d+)?(ms|[smhdwMy])/;
const WEEKDAYS = ['monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday', 'sunday'];
const SETTINGS = ['dateFormat', 'axisFormat', 'tickInterval', 'excludes', 'includes', 'displayMode'];

const ganttKeyword = ($, word) => keyword($, word, 'statement_keyword');
const action = ($, word) => keyword($, word, 'gantt_action_keyword');

export const ganttRules = {
  gantt: $ => seq(
    alias('gantt', $.diagram_keyword),
    optional(seq($._newline, statements($, $._gantt_statement))),
  ),

  _gantt_statement: $ => choice(
    $.gantt_setting_statement,
    $.gantt_weekday_statement,
    $.gantt_weekend_statement,
    $.gantt_today_marker_statement,
    $.gantt_flag_statement,
    $.gantt_title_statement,
    $.gantt_section_statement,
    $.gantt_task_statement,
    $.gantt_click_statement,
    $.gantt_accessibility_statement,
  ),

  // `dateFormat YYYY-MM-DD`, `excludes weekends`
  gantt_setting_statement: $ => seq(
    choice(...SETTINGS.map(word => ganttKeyword($, word))),
    optional(alias(LINE_TEXT, $.gantt_setting_value)),
  ),

  gantt_weekday_statement: $ => seq(ganttKeyword($, 'weekday'), alias(choice(...WEEKDAYS), $.gantt_weekday)),

  gantt_weekend_statement: $ => seq(ganttKeyword($, 'weekend'), alias(choice('friday', 'saturday'), $.gantt_weekend_day)),

  gantt_today_marker_statement: $ => seq(
    ganttKeyword($, 'todayMarker'),
    optional(alias(LINE_TEXT, $.gantt_today_marker_value)),
  ),

  gantt_flag_statement: $ => choice(ganttKeyword($, 'inclusiveEndDates'), ganttKeyword($, 'topAxis')),

  gantt_title_statement: $ => seq(ganttKeyword($, 'title'), optional(field('text', alias(LINE_TEXT, $.gantt_line_text)))),

  gantt_section_statement: $ => seq(ganttKeyword($, 'section'), optional(field('name', alias(LINE_TEXT, $.gantt_line_text)))),

  // `Active task :active, des2, 2014-01-09, 3d`
  gantt_task_statement: $ => seq(
    alias(TASK_NAME, $.gantt_task_name),
    field('delimiter', ':'),
    optional($.gantt_task_metadata),
  ),

  // An item may be left empty: `vert, 01,`.
  gantt_task_metadata: $ => seq($._gantt_task_item, repeat(seq(',', optional($._gantt_task_item)))),

  _gantt_task_item: $ => choice(
    alias(choice('done', 'active', 'crit', 'milestone', 'vert'), $.gantt_task_status),
    alias(DATE, $.gantt_date),
    alias(DURATION, $.gantt_duration),
    alias(REFERENCE, $.gantt_reference),
    seq(alias('after', $.gantt_constraint_keyword), repeat1(alias(REFERENCE, $.gantt_reference))),
    seq(alias('until', $.gantt_constraint_keyword), repeat1(alias(REFERENCE, $.gantt_reference))),
  ),

  // `click des1 href "https://..."`, `click des2 call callback("arg")`
  gantt_click_statement: $ => seq(
    action($, 'click'),
    alias(REFERENCE, $.gantt_reference),
    repeat1(choice(
      seq(action($, 'href'), choice(alias(/"[^"\r\n]*"/, $.gantt_url), alias(/"[^"\r\n]*/, $.gantt_unclosed_url))),
      seq(action($, 'call'), $.gantt_call_action),
    )),
  ),

  gantt_call_action: $ => seq(
    alias(/[\p{L}\p{N}_.$]+/, $.gantt_callback_name),
    optional(seq('(', optional(alias(/[^)\r\n]+/, $.gantt_callback_arguments)), ')')),
  ),

  gantt_accessibility_statement: $ => accessibility($, {
    keyword: 'statement_keyword',
    line: 'gantt_setting_value',
    block: 'gantt_accessibility_block_text',
    unclosed: 'gantt_unclosed_accessibility_block_text',
  }),
};
