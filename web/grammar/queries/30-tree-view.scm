; Tree View
[
  (tree_view_bare_name)
  (tree_view_quoted_name)
  (tree_view_unclosed_name)
] @string
[
  (tree_view_class_marker)
  (tree_view_description_marker)
  (tree_view_box_prefix)
  (tree_view_box_decoration)
] @punctuation.special
(tree_view_class_name) @type
(tree_view_icon_open) @function.macro
(tree_view_icon_name) @string.special
(tree_view_description_text) @comment.documentation

