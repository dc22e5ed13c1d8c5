; Mindmap
(mindmap_node
  id: (mindmap_node_id) @variable)
[
  (mindmap_plain_label)
  (mindmap_label_text)
  (mindmap_quoted_string)
  (mindmap_markdown_string)
  (mindmap_multiline_label_text)
] @string
(mindmap_icon_marker) @function.macro
(mindmap_icon_name) @string.special
(mindmap_class_marker) @punctuation.special
(mindmap_class_list) @type
(mindmap_shape_delimiter) @punctuation.bracket

