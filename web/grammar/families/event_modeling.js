// Event Modeling: `eventmodeling` diagrams: time frames of screens, commands,
// events, read models and processors, their relations, and data blocks.
import { LINE_TEXT, keyword, statements } from '../rules/common.js';

const ENTITY_KINDS = ['ui', 'cmd', 'evt', 'rmo', 'pcr', 'job', 'aut', 'ext', 'exe', 'trg'];
const DATA_TYPES = ['string', 'number', 'boolean', 'integer', 'date', 'datetime', 'uuid', 'object', 'array', 'decimal', 'any'];

const eventKeyword = ($, word) => keyword($, word, 'event_statement_keyword');

export const eventModelingRules = {
  event_modeling: $ => seq(
    alias('eventmodeling', $.diagram_keyword),
    optional(seq($._newline, statements($, $._event_statement))),
  ),

  _event_statement: $ => choice(
    $.event_frame_statement,
    $.event_data_statement,
    seq(eventKeyword($, 'title'), optional(alias(LINE_TEXT, $.event_line_text))),
  ),

  // `tf 04 rmo CartView ->> 03`, `tf 02 cmd AddItem [[AddItem01]]`, `rf 04 evt Shop.StockChanged`
  event_frame_statement: $ => seq(
    choice(eventKeyword($, 'tf'), eventKeyword($, 'rf')),
    alias(/\d+/, $.event_frame_id),
    alias(choice(...ENTITY_KINDS), $.event_entity_kind),
    $.event_name,
    repeat(choice(
      seq(alias(choice('->>', '->', '<<-'), $.event_relation_operator), alias(/\d+/, $.event_frame_id), repeat(seq(',', alias(/\d+/, $.event_frame_id)))),
      seq('[[', alias(/[\p{L}\p{N}_.-]+/, $.event_data_name), ']]'),
      alias(/\{[^}\r\n]*\}/, $.event_inline_object),
      alias(/`[^`\r\n]*`/, $.event_inline_string),
    )),
  ),

  // `Warehouse.StockChanged`
  event_name: $ => seq(
    alias(/[\p{L}\p{N}_-]+/, $.event_name_part),
    repeat(seq('.', alias(token.immediate(/[\p{L}\p{N}_-]+/), $.event_name_part))),
  ),

  // `data ItemAdded {` fields `}`
  event_data_statement: $ => seq(
    eventKeyword($, 'data'),
    alias(/[\p{L}\p{N}_.-]+/, $.event_data_name),
    '{',
    statements($, $.event_data_field),
    '}',
  ),

  // `sku: string`, `sku: 'SHIRT-M'`, `quantity: 2`
  event_data_field: $ => seq(
    alias(/[\p{L}\p{N}_-]+/, $.event_data_name),
    ':',
    optional(choice(
      alias(choice(...DATA_TYPES), $.event_data_type_name),
      alias(/'[^'\r\n]*'|"[^"\r\n]*"|[^\s'"{}][^\r\n}]*/, $.event_inline_string),
      alias(/\{[^}\r\n]*\}/, $.event_inline_object),
    )),
  ),
};
