// Kanban: `kanban` boards: columns and their items, nested by indentation like
// mindmap nodes, items with metadata.
import { SHAPES, continuedText, labelBreak, labelText } from './mindmap.js';

export const kanbanRules = {
  kanban: $ => seq(
    alias('kanban', $.diagram_keyword),
    $._kanban_line_end,
    repeat($._kanban_entry),
  ),

  // The end of an item's line: a line feed, or an indented block of items.
  _kanban_line_end: $ => choice(
    $._mindmap_newline,
    seq($._mindmap_indent, repeat1($._kanban_entry), $._mindmap_dedent),
  ),

  _kanban_entry: $ => choice($.kanban_item, $.kanban_icon, $.kanban_class, $._mindmap_blank),

  // `docs[Create documentation]@{ priority: 'Low' }`, `[Buy groceries]`, `Todo`
  kanban_item: $ => seq(
    choice(
      seq(field('id', alias($._mindmap_node_id, $.kanban_item_id)), $.kanban_shape),
      $.kanban_shape,
      seq(alias(/[^\s\[\(\{\)":%@]([^\r\n\[\(\{@]*[^\s\[\(\{@])?/, $.kanban_plain_label), optional($.kanban_shape)),
    ),
    optional($.kanban_metadata),
    $._kanban_line_end,
  ),

  kanban_shape: $ => choice(...SHAPES.map(([open, close, excluded]) => seq(
    alias(open, $.kanban_shape_delimiter),
    optional(choice(
      $.kanban_quoted_string,
      $.kanban_markdown_string,
      seq(
        alias(labelText(excluded), $.kanban_label_text),
        repeat(alias(continuedText(excluded), $.kanban_multiline_label_text)),
      ),
      repeat1(alias(continuedText(excluded), $.kanban_multiline_label_text)),
    )),
    optional(labelBreak),
    alias(close, $.kanban_shape_delimiter),
  ))),

  kanban_quoted_string: _ => choice(/"[^"]*"/, /'[^'\r\n]*'/),
  kanban_markdown_string: _ => token(prec(1, /"`[^`]*`"/)),

  // `@{ assigned: 'knsv', priority: 'High', ticket: 2038 }`
  kanban_metadata: $ => seq(
    alias('@{', $.kanban_metadata_delimiter),
    optional(seq($.kanban_metadata_pair, repeat(seq(alias(',', $.kanban_metadata_separator), $.kanban_metadata_pair)))),
    alias('}', $.kanban_metadata_delimiter),
  ),

  kanban_metadata_pair: $ => seq(
    field('key', alias(/[\p{L}_][\p{L}\p{N}_-]*/, $.kanban_metadata_key)),
    alias(':', $.kanban_metadata_separator),
    optional(choice($.kanban_quoted_string, alias(/[^\s,'"}]([^\r\n,}]*[^\s,}])?/, $.kanban_metadata_bare_value))),
  ),

  // `::icon(fa fa-book)`
  kanban_icon: $ => seq(
    alias('::icon(', $.kanban_icon_marker),
    optional(alias(/[^\s)]([^\r\n)]*[^\s)])?/, $.kanban_icon_name)),
    alias(')', $.kanban_icon_marker),
    $._kanban_line_end,
  ),

  // `:::urgent large`
  kanban_class: $ => seq(
    alias(':::', $.kanban_class_marker),
    optional(alias(/[^\s]([^\r\n]*[^\s])?/, $.kanban_class_list)),
    $._kanban_line_end,
  ),
};
