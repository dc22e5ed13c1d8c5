; Treemap
[
  (treemap_quoted_name)
  (treemap_unclosed_name)
] @string
(treemap_value_separator) @punctuation.delimiter
(treemap_number) @number
(treemap_class_marker) @punctuation.special
(treemap_class_name) @type

