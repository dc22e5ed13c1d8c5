; Journey
(journey_section_name) @namespace
[
  (journey_task_name)
  (journey_title_text)
  (journey_accessibility_line_text)
  (journey_accessibility_description_block)
  (journey_unclosed_accessibility_description_block)
] @string
(journey_score) @number
(journey_actor) @variable
[
  (journey_task_delimiter)
  (journey_actor_delimiter)
] @punctuation.delimiter
(journey_hash_comment) @comment

