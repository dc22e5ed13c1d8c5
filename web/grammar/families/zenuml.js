// ZenUML: `zenuml` sequence diagrams written as code: participants, method
// calls with nested blocks, asynchronous messages, control structures,
// assignments and dividers.
import { LINE_TEXT, keyword, statements } from '../rules/common.js';

const NAME = /[\p{L}_][\p{L}\p{N}_$]*/;
const CONTROLS = ['if', 'else', 'while', 'for', 'forEach', 'foreach', 'loop', 'par', 'opt', 'critical', 'section', 'frame', 'try', 'catch', 'finally'];

const zenKeyword = ($, word) => keyword($, word, 'zenuml_statement_keyword');
const name = $ => alias(NAME, $.zenuml_name);

export const zenumlRules = {
  zenuml: $ => seq(
    alias('zenuml', $.diagram_keyword),
    optional(seq($._newline, statements($, $._zenuml_statement))),
  ),

  _zenuml_statement: $ => choice(
    seq(zenKeyword($, 'title'), optional(alias(LINE_TEXT, $.zenuml_title_text))),
    $.zenuml_participant_declaration,
    $.zenuml_group,
    $.zenuml_starter_declaration,
    $.zenuml_message,
    $.zenuml_async_message,
    $.zenuml_assignment,
    $.zenuml_construct,
    $.zenuml_control,
    $.zenuml_return,
    $.zenuml_reference_list,
    $.zenuml_divider,
    $.zenuml_comment,
    // `@return` on a line of its own, before the message it marks
    alias(choice('@return', '@reply'), $.zenuml_reply_annotation),
  ),

  zenuml_comment: _ => token(/\/\/[^\r\n]*/),

  // `@Actor <<BFF>> Client as "The client" #FFEBE6`
  zenuml_participant_declaration: $ => seq(
    optional(alias(/@[\p{L}_][\p{L}\p{N}_]*/, $.zenuml_participant_annotation)),
    optional(alias(/<<[^>\r\n]*>>/, $.zenuml_stereotype)),
    field('name', name($)),
    optional(alias(/:[\p{L}\p{N}_+-]+:/, $.zenuml_emoji)),
    optional(seq(zenKeyword($, 'as'), choice($._zenuml_string, alias(NAME, $.zenuml_identifier)))),
    optional(alias(/#[0-9A-Fa-f]{3,8}|#[\p{L}]+/, $.zenuml_color)),
  ),

  // `group BusinessService {` participants `}`
  zenuml_group: $ => seq(zenKeyword($, 'group'), optional(choice(name($), $._zenuml_string)), $.zenuml_block),

  // `@Starter(Client)`
  zenuml_starter_declaration: $ => seq(
    alias('@Starter', $.zenuml_starter_annotation),
    '(',
    field('participant', name($)),
    ')',
  ),

  zenuml_block: $ => seq('{', statements($, $._zenuml_statement), '}'),

  zenuml_endpoint: $ => prec(1, field('name', name($))),

  // `A->B.method(args) {` ... `}`, `B.method()`, `method()`
  zenuml_message: $ => seq(
    optional(alias(choice('await', 'async'), $.zenuml_modifier)),
    optional(seq($.zenuml_endpoint, alias('->', $.zenuml_arrow))),
    choice(
      seq(optional(seq($.zenuml_endpoint, '.')), $.zenuml_signature),
      seq($.zenuml_endpoint, '.', alias($._zenuml_bare_signature, $.zenuml_signature)),
    ),
    optional($.zenuml_block),
  ),

  zenuml_signature: $ => prec(1, seq(field('name', name($)), '(', optional($._zenuml_arguments), ')')),

  // `A.method` without arguments
  _zenuml_bare_signature: $ => field('name', name($)),

  _zenuml_arguments: $ => seq($._zenuml_argument, repeat(seq(',', $._zenuml_argument))),

  _zenuml_argument: $ => choice($.zenuml_expression, $.zenuml_named_argument),

  // `timeout = 30`
  zenuml_named_argument: $ => seq(
    field('name', alias(NAME, $.zenuml_identifier)),
    alias('=', $.zenuml_assignment_operator),
    $.zenuml_expression,
  ),

  // `Alice->Bob: How are you?`, `Bob-->Alice: fine`
  zenuml_async_message: $ => seq(
    optional(alias(choice('@return', '@reply'), $.zenuml_reply_annotation)),
    optional(seq($.zenuml_endpoint, choice(alias('->', $.zenuml_arrow), alias('-->', $.zenuml_return_arrow)))),
    $.zenuml_endpoint,
    ':',
    optional(alias(LINE_TEXT, $.zenuml_event_payload)),
  ),

  // `Order order = new Order(payload)`, `result = A.method()`
  zenuml_assignment: $ => seq(
    $.zenuml_assignee,
    alias('=', $.zenuml_assignment_operator),
    choice($.zenuml_message, $.zenuml_construct, $.zenuml_expression),
  ),

  zenuml_assignee: $ => seq(
    optional(alias(choice('const', 'let', 'var'), $.zenuml_modifier)),
    optional(field('item', alias(NAME, $.zenuml_identifier))),
    field('item', alias(NAME, $.zenuml_identifier)),
  ),

  // `new Order(payload)`
  zenuml_construct: $ => seq(
    zenKeyword($, 'new'),
    field('name', name($)),
    optional(seq('(', optional($._zenuml_arguments), ')')),
  ),

  // `if(order != null) {` ... `} else {` ... `}`, `try {` ... `} catch(e) {` ... `}`
  zenuml_control: $ => seq(
    $._zenuml_control_clause,
    repeat($._zenuml_control_clause),
  ),

  _zenuml_control_clause: $ => seq(
    repeat1(alias(choice(...CONTROLS), $.zenuml_control_keyword)),
    optional(seq('(', optional($._zenuml_arguments), ')')),
    $.zenuml_block,
  ),

  // `return result`, `@return A->B: done`
  zenuml_return: $ => seq(zenKeyword($, 'return'), optional($.zenuml_expression)),

  // `ref(A, B)`
  zenuml_reference_list: $ => seq(
    alias('ref', $.zenuml_control_keyword),
    '(',
    optional(seq(field('participant', name($)), repeat(seq(',', field('participant', name($)))))),
    ')',
  ),

  // `== Payment ==`
  zenuml_divider: $ => seq('==', optional(alias(/[^\s=]([^=\r\n]*[^\s=])?/, $.zenuml_divider_text)), '=='),

  zenuml_expression: $ => prec.right(repeat1(choice(
    alias(NAME, $.zenuml_identifier),
    alias(/\d+(\.\d+)?(ms|s|min|h|d|px|%|kb|mb|gb|KB|MB|GB)/, $.zenuml_number_unit),
    alias(/-?\d+(\.\d+)?/, $.zenuml_number),
    alias(/\$\d+(\.\d+)?/, $.zenuml_money),
    alias(choice('true', 'false'), $.zenuml_boolean),
    alias(choice('null', 'nil', 'undefined'), $.zenuml_nil),
    $._zenuml_string,
    alias(choice('==', '!=', '<=', '>=', '&&', '||', '<', '>', '+', '-', '*', '/', '%', '!', '.', '?', ':'), $.zenuml_operator),
    seq('(', optional($._zenuml_arguments), ')'),
    seq('[', optional($._zenuml_arguments), ']'),
  ))),

  _zenuml_string: $ => choice(alias(/"[^"\r\n]*"/, $.zenuml_string), alias(/"[^"\r\n]*/, $.zenuml_unclosed_string)),
};
