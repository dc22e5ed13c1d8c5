; Timeline
(timeline_statement_keyword) @keyword
(timeline_direction) @constant
[
  (timeline_line_text)
  (timeline_section_name)
  (timeline_period)
  (timeline_event_text)
  (timeline_accessibility_block_text)
] @string
(timeline_event_delimiter) @punctuation.delimiter
(timeline_hash_comment) @comment

