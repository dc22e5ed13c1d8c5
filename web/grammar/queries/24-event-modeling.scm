; Event Modeling
(event_statement_keyword) @keyword
(event_frame_id) @number
[
  (event_entity_kind)
  (event_data_type_name)
] @type.builtin
(event_name_part) @type
(event_data_name) @variable
(event_relation_operator) @operator
[
  (event_inline_object)
  (event_inline_string)
  (event_line_text)
] @string

