; Class
[
  (class_statement_keyword)
  (class_callback_keyword)
] @keyword
(class_namespace_name) @namespace
[
  (class_direction)
  (class_link_target)
] @constant
[
  (class_name)
  (class_reference)
] @type
[
  (class_style_name)
  (class_annotation_name)
] @attribute
[
  (class_member)
  (class_style_item)
] @property
(class_relationship_operator) @operator
[
  (class_relationship_label)
  (class_string)
  (class_unclosed_string)
  (class_note_text)
  (class_line_text)
  (class_accessibility_description_block)
  (class_unclosed_accessibility_description_block)
  (class_callback_arguments)
] @string
(class_note_relation) @keyword.operator
(class_callback_name) @function

