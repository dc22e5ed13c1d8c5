; Common nodes
(diagram_keyword) @keyword
(comment) @comment
(directive) @attribute
(frontmatter_content) @attribute
(frontmatter_delimiter) @punctuation.special
(quoted_string) @string

; Shared nodes of the structured families
(statement_keyword) @keyword
[
  (langium_string)
  (langium_line_text)
  (langium_acc_descr_block_text)
] @string

; Pie
(pie_show_data_option) @keyword
(pie_section_delimiter) @punctuation.delimiter
(pie_number) @number

; Gantt
(gantt_task_status) @attribute
(gantt_constraint_keyword) @keyword.operator
(gantt_action_keyword) @keyword
[
  (gantt_weekday)
  (gantt_weekend_day)
] @constant
(gantt_title_statement
  text: (gantt_line_text) @string)
(gantt_section_statement
  name: (gantt_line_text) @string)
[
  (gantt_task_name)
  (gantt_setting_value)
  (gantt_today_marker_value)
  (gantt_accessibility_block_text)
  (gantt_unclosed_accessibility_block_text)
  (gantt_callback_arguments)
] @string
[
  (gantt_date)
  (gantt_duration)
] @number
(gantt_reference) @variable
(gantt_callback_name) @function
[
  (gantt_url)
  (gantt_unclosed_url)
] @string.special
(gantt_task_statement
  delimiter: ":" @punctuation.delimiter)
(gantt_task_metadata
  "," @punctuation.delimiter)
(gantt_call_action
  [
    "("
    ")"
  ] @punctuation.bracket)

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

; Entity Relationship
(er_statement_keyword) @keyword
[
  (er_entity_name)
  (er_entity_reference)
] @type
(er_attribute_type) @type.builtin
[
  (er_attribute_name)
  (er_style_item)
] @property
[
  (er_attribute_key)
  (er_style_name)
] @attribute
(er_direction) @constant
[
  (er_cardinality)
  (er_relationship_operator)
] @operator
[
  (er_quoted_text)
  (er_unclosed_quoted_text)
  (er_role_text)
  (er_line_text)
  (er_accessibility_description_block)
  (er_unclosed_accessibility_description_block)
] @string

; Flowchart
[
  (flow_statement_keyword)
  (flow_subgraph_end)
] @keyword
[
  (flow_node_id)
  (flow_reference)
] @variable
(flow_edge_name) @variable.member
(flow_class_name) @type
(flow_callback_name) @function
[
  (flow_quoted_label)
  (flow_markdown_label)
  (flow_label_text)
  (flow_square_label_text)
  (flow_round_label_text)
  (flow_curly_label_text)
  (flow_edge_label_text)
  (flow_middle_edge_label_text)
  (flow_shape_data_string)
  (flow_style_value)
  (flow_accessibility_text)
  (flow_accessibility_block_text)
] @string
[
  (direction)
  (flow_direction)
  (flow_link_target)
] @constant
(flow_style_property) @property
(flow_edge_index) @number
[
  (flow_arrow)
  (flow_arrow_start)
  (flow_continued_arrow)
  (flow_continued_arrow_start)
] @operator
(flow_shape_delimiter) @punctuation.bracket
(flow_edge_id
  delimiter: "@" @punctuation.delimiter)
(flow_edge_label
  open: "|" @punctuation.delimiter)
(flow_edge_label
  close: "|" @punctuation.delimiter)
(flow_identifier_list
  delimiter: "," @punctuation.delimiter)
(flow_number_list
  delimiter: "," @punctuation.delimiter)
(flow_style_list
  delimiter: "," @punctuation.delimiter)
(flow_style_declaration
  delimiter: ":" @punctuation.delimiter)

; State
[
  (state_statement_keyword)
  (state_note_end)
] @keyword
[
  (state_name)
  (state_reference)
] @variable
(state_class_name) @type
[
  (state_quoted_text)
  (state_description_text)
  (state_note_text)
  (state_note_line)
  (state_style_value)
  (state_accessibility_text)
  (state_accessibility_block_text)
] @string
[
  (state_pseudostate_kind)
  (state_marker)
  (state_direction)
  (state_note_position)
] @constant
(state_style_property) @property
(state_scale_width) @number
[
  (state_transition_operator)
  (state_concurrent_divider)
] @operator
(state_class_annotation
  operator: ":::" @operator)
(state_transition_statement
  delimiter: ":" @punctuation.delimiter)
(state_description_statement
  delimiter: ":" @punctuation.delimiter)
(state_inline_note
  delimiter: ":" @punctuation.delimiter)
(state_alias_declaration
  delimiter: ":" @punctuation.delimiter)
(state_style_declaration
  delimiter: ":" @punctuation.delimiter)
(state_identifier_list
  delimiter: "," @punctuation.delimiter)
(state_style_list
  delimiter: "," @punctuation.delimiter)

; Sequence
[
  (sequence_statement_keyword)
  (sequence_block_keyword)
  (sequence_block_end)
] @keyword
(sequence_participant_name) @type
(sequence_actor_reference) @variable
(sequence_participant_config) @attribute
(sequence_number) @number
[
  (sequence_message_operator)
  (sequence_central_connection)
  (sequence_inline_activation)
] @operator
(sequence_note_placement) @keyword.operator
[
  (sequence_line_text)
  (sequence_message_text)
  (sequence_note_text)
  (sequence_block_label)
] @string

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

