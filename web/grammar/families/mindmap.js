// Mindmap: `mindmap` diagrams, whose tree follows the indentation of the lines.

// [opener, closer, characters the label cannot contain]; kanban items share them.
export const SHAPES = [
  ['[', ']', '\\]'],
  ['(', ')', ')'],
  ['((', '))', ')'],
  ['))', '((', '('],
  [')', '(', '('],
  ['{{', '}}', '}'],
];

export const labelText = (excluded) => new RegExp(`[^\\s"${excluded}]([^\\r\\n${excluded}]*[^\\s${excluded}])?`);
/** A line feed inside a shape, before its closer: `root((\n  Ideas\n))`. */
export const labelBreak = token(/\r?\n[ \t]*/);
export const continuedText = (excluded) => token(seq(/\r?\n/, /[ \t]*/, new RegExp(`[^\\s${excluded}]([^\\r\\n${excluded}]*[^\\s${excluded}])?`)));

export const mindmapRules = {
  mindmap: $ => seq(
    alias('mindmap', $.diagram_keyword),
    $._mindmap_line_end,
    repeat($._mindmap_item),
  ),

  // The end of an item's line: a line feed, or an indented block of children.
  _mindmap_line_end: $ => choice(
    $._mindmap_newline,
    seq($._mindmap_indent, repeat1($._mindmap_item), $._mindmap_dedent),
  ),

  _mindmap_item: $ => choice(
    $.mindmap_node,
    $.mindmap_icon,
    $.mindmap_class,
    $._mindmap_blank,
  ),

  // `id((label))`, `[label]`, `plain label`
  mindmap_node: $ => seq(
    choice(
      seq(field('id', alias($._mindmap_node_id, $.mindmap_node_id)), $.mindmap_shape),
      $.mindmap_shape,
      seq(alias(/[^\s\[\(\{\)":%]([^\r\n\[\(\{]*[^\s\[\(\{])?/, $.mindmap_plain_label), optional($.mindmap_shape)),
    ),
    $._mindmap_line_end,
  ),

  mindmap_shape: $ => choice(...SHAPES.map(([open, close, excluded]) => seq(
    alias(open, $.mindmap_shape_delimiter),
    optional(choice(
      $.mindmap_quoted_string,
      $.mindmap_markdown_string,
      seq(
        alias(labelText(excluded), $.mindmap_label_text),
        repeat(alias(continuedText(excluded), $.mindmap_multiline_label_text)),
      ),
      repeat1(alias(continuedText(excluded), $.mindmap_multiline_label_text)),
    )),
    optional(labelBreak),
    alias(close, $.mindmap_shape_delimiter),
  ))),

  mindmap_quoted_string: _ => /"[^"]*"/,
  mindmap_markdown_string: _ => token(prec(1, /"`[^`]*`"/)),

  // `::icon(fa fa-book)`
  mindmap_icon: $ => seq(
    alias('::icon(', $.mindmap_icon_marker),
    optional(alias(/[^\s)]([^\r\n)]*[^\s)])?/, $.mindmap_icon_name)),
    alias(')', $.mindmap_icon_marker),
    $._mindmap_line_end,
  ),

  // `:::urgent large`
  mindmap_class: $ => seq(
    alias(':::', $.mindmap_class_marker),
    optional(alias(/[^\s]([^\r\n]*[^\s])?/, $.mindmap_class_list)),
    $._mindmap_line_end,
  ),
};
