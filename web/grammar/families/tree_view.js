// Tree View: `treeView` diagrams: file and folder names, nested by indentation
// (or drawn with box characters), with classes, icons and descriptions.
import { statements } from '../rules/common.js';

// One word of a bare name; markers, quotes and box characters cannot start one.
const NAME_WORD = /[^\s"#:│├└─|`]\S*/;

export const treeViewRules = {
  tree_view: $ => seq(
    alias(choice('treeView', 'treeView-beta'), $.diagram_keyword),
    optional(seq($._newline, statements($, $.tree_view_entry))),
  ),

  // `├── App.tsx :::highlight icon(logos:react) ## main component`
  tree_view_entry: $ => choice(
    seq(optional($._tree_view_box), $._tree_view_name, repeat($._tree_view_annotation)),
    seq($._tree_view_box, repeat($._tree_view_annotation)),
  ),

  _tree_view_box: $ => choice(
    seq(repeat($._tree_view_box_decoration), alias(/[├└]─*|[|`]--+/, $.tree_view_box_prefix)),
    repeat1($._tree_view_box_decoration),
  ),

  _tree_view_box_decoration: $ => alias(/[│|]/, $.tree_view_box_decoration),

  _tree_view_name: $ => choice(
    $.tree_view_bare_name,
    alias(/"[^"\r\n]*"/, $.tree_view_quoted_name),
    alias(/"[^"\r\n]*/, $.tree_view_unclosed_name),
  ),

  tree_view_bare_name: _ => repeat1(NAME_WORD),

  _tree_view_annotation: $ => choice(
    seq(alias(':::', $.tree_view_class_marker), alias(/[\p{L}\p{N}_-]+/, $.tree_view_class_name)),
    seq(
      alias(token(prec(1, 'icon(')), $.tree_view_icon_open),
      optional(alias(/[^\s)]+/, $.tree_view_icon_name)),
      ')',
    ),
    seq(alias('##', $.tree_view_description_marker), optional(alias(/[^\s]([^\r\n]*[^\s])?/, $.tree_view_description_text))),
  ),
};
