// Journey: `journey` diagrams: sections of tasks with a score and their actors.
import { LINE_TEXT, accessibility, keyword, statements } from '../rules/common.js';

// A task name runs up to its colon; keywords at the start of a line win over it.
const TASK_NAME = token(prec(-1, /[^\s:#%]([^:\r\n]*[^\s:])?/));

const journeyKeyword = ($, word) => keyword($, word, 'statement_keyword');

export const journeyRules = {
  journey: $ => seq(
    alias('journey', $.diagram_keyword),
    optional(seq($._newline, statements($, $._journey_statement))),
  ),

  _journey_statement: $ => choice(
    seq(journeyKeyword($, 'title'), optional(alias(LINE_TEXT, $.journey_title_text))),
    seq(journeyKeyword($, 'section'), optional(alias(/[^\s:]([^:\r\n]*[^\s:])?/, $.journey_section_name))),
    $.journey_task,
    $.journey_accessibility_statement,
    alias(/#[^\r\n]*/, $.journey_hash_comment),
  ),

  // `Make tea: 5: Me, Cat`
  journey_task: $ => seq(
    alias(TASK_NAME, $.journey_task_name),
    alias(':', $.journey_task_delimiter),
    optional(alias(/-?\d+/, $.journey_score)),
    optional(seq(
      alias(':', $.journey_task_delimiter),
      optional(seq(
        alias(/[^\s,:]([^,\r\n]*[^\s,])?/, $.journey_actor),
        repeat(seq(alias(',', $.journey_actor_delimiter), alias(/[^\s,:]([^,\r\n]*[^\s,])?/, $.journey_actor))),
      )),
    )),
  ),

  journey_accessibility_statement: $ => accessibility($, {
    keyword: 'statement_keyword',
    line: 'journey_accessibility_line_text',
    block: 'journey_accessibility_description_block',
    unclosed: 'journey_unclosed_accessibility_description_block',
  }),
};
