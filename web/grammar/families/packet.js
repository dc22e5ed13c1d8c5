// Packet: `packet` diagrams: bit ranges and their labels.
import { QUOTED, statements, structuredTitleRules } from '../rules/common.js';

const integer = $ => alias(/\d+/, $.packet_integer);

export const packetRules = {
  packet: $ => seq(
    alias(choice('packet', 'packet-beta'), $.diagram_keyword),
    optional(seq($._newline, statements($, $._packet_statement))),
  ),

  _packet_statement: $ => choice($.packet_title_statement, $.packet_block),

  packet_title_statement: $ => structuredTitleRules($),

  // `0-15: "Source Port"`, `106: "URG"`, `+16: "Length"`
  packet_block: $ => seq(
    choice(
      seq(integer($), optional(seq(alias('-', $.packet_range_operator), integer($)))),
      seq(alias('+', $.packet_width_operator), integer($)),
    ),
    alias(':', $.packet_label_delimiter),
    optional(alias(QUOTED, $.langium_string)),
  ),
};
