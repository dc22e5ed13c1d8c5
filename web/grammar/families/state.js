// State: `stateDiagram` diagrams.
import {
  DIRECTION, IDENTIFIER, LINE_TEXT, QUOTED, accessibility, classStyleRules, keyword, statements,
} from '../rules/common.js';

const STATE_ID = /[\p{L}\p{N}_.]+/;
const NOTE_POSITION = choice(/right[ \t]+of/, /left[ \t]+of/);

const stateKeyword = ($, word) => keyword($, word, 'state_statement_keyword');
const reference = $ => alias(STATE_ID, $.state_reference);
const descriptionTail = $ => seq(
  field('delimiter', ':'),
  optional(alias(LINE_TEXT, $.state_description_text)),
);

export const stateRules = {
  state_diagram: $ => seq(
    alias(choice('stateDiagram', 'stateDiagram-v2'), $.diagram_keyword),
    optional(seq($._newline, statements($, $._state_statement, choice($._newline, ';')))),
  ),

  _state_statement: $ => choice(
    $.state_transition_statement,
    $.state_description_statement,
    $.state_declaration,
    $.state_alias_declaration,
    $.state_inline_note,
    $.state_note,
    $.state_concurrent_divider,
    $.state_direction_statement,
    $.state_class_definition,
    $.state_class_statement,
    $.state_style_statement,
    $.state_scale_statement,
    $.state_click_statement,
    $.state_endpoint,
    $.state_accessibility_statement,
  ),

  // `[*] --> Still : start`
  state_transition_statement: $ => seq(
    $.state_endpoint,
    alias('-->', $.state_transition_operator),
    $.state_endpoint,
    optional(descriptionTail($)),
  ),

  state_endpoint: $ => choice(
    alias('[*]', $.state_marker),
    seq(reference($), optional($.state_class_annotation)),
  ),

  state_class_annotation: $ => seq(field('operator', ':::'), alias(IDENTIFIER, $.state_class_name)),

  // `Still : The state is still`
  state_description_statement: $ => seq(alias(STATE_ID, $.state_name), descriptionTail($)),

  // `state Moving`, `state fork <<fork>>`, `state Crossing { ... }`
  state_declaration: $ => seq(
    stateKeyword($, 'state'),
    alias(STATE_ID, $.state_name),
    optional(choice(
      seq('<<', alias(/[A-Za-z]+/, $.state_pseudostate_kind), '>>'),
      seq('[[', alias(/[A-Za-z]+/, $.state_pseudostate_kind), ']]'),
    )),
    optional($.state_composite_body),
  ),

  // `state "Long description" as Long`, `state Long : description`
  state_alias_declaration: $ => seq(
    stateKeyword($, 'state'),
    choice(
      seq(
        alias(QUOTED, $.state_quoted_text), stateKeyword($, 'as'), alias(STATE_ID, $.state_name),
        optional($.state_class_annotation), optional(descriptionTail($)),
      ),
      seq(alias(STATE_ID, $.state_name), stateKeyword($, 'as'), alias(QUOTED, $.state_quoted_text)),
      seq(alias(STATE_ID, $.state_name), descriptionTail($)),
    ),
    optional($.state_composite_body),
  ),

  state_composite_body: $ => seq('{', statements($, $._state_statement, choice($._newline, ';')), '}'),

  state_concurrent_divider: _ => '--',

  // `note right of Active : text`
  state_inline_note: $ => seq(
    stateKeyword($, 'note'),
    alias(NOTE_POSITION, $.state_note_position),
    reference($),
    field('delimiter', ':'),
    optional(alias(LINE_TEXT, $.state_note_text)),
  ),

  // `note left of Active` lines `end note`
  state_note: $ => seq(
    stateKeyword($, 'note'),
    alias(NOTE_POSITION, $.state_note_position),
    reference($),
    $._newline,
    repeat(choice($._newline, seq(alias(LINE_TEXT, $.state_note_line), $._newline))),
    $.state_note_end,
  ),

  state_note_end: _ => token(prec(1, /end[ \t]+note/)),

  state_direction_statement: $ => seq(stateKeyword($, 'direction'), alias(DIRECTION, $.state_direction)),

  ...classStyleRules('state', STATE_ID),

  // `scale 350 width`
  state_scale_statement: $ => seq(
    stateKeyword($, 'scale'),
    alias(/\d+/, $.state_scale_width),
    optional(stateKeyword($, 'width')),
  ),

  // `click Active "https://example.com" "tooltip"`, also with `href` before the address
  state_click_statement: $ => seq(
    stateKeyword($, 'click'),
    reference($),
    optional(stateKeyword($, 'href')),
    alias(QUOTED, $.state_quoted_text),
    optional(alias(QUOTED, $.state_quoted_text)),
  ),

  state_accessibility_statement: $ => accessibility($, {
    keyword: 'state_statement_keyword',
    line: 'state_accessibility_text',
    block: 'state_accessibility_block_text',
    unclosed: 'state_accessibility_block_text',
  }),
};
