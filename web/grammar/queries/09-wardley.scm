; Wardley
(wardley_component_statement
  name: (wardley_name) @variable)
(wardley_anchor_statement
  name: (wardley_name) @variable)
(wardley_pipeline_component_statement
  name: (wardley_name) @variable)
(wardley_link_statement
  source: (wardley_name) @variable
  target: (wardley_name) @variable)
(wardley_evolve_statement
  component: (wardley_name) @variable)
(wardley_pipeline_statement
  parent: (wardley_name) @variable)
[
  (wardley_arrow)
  (wardley_link_operator)
  (wardley_link_port)
] @operator
(wardley_strategy) @constant
[
  (wardley_title_text)
  (wardley_accessibility_text)
  (wardley_accessibility_block)
  (wardley_link_label_value)
] @string
[
  (wardley_decimal)
  (wardley_integer)
  (wardley_signed_integer)
] @number

