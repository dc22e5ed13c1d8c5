; Shared nodes of the structured families
(statement_keyword) @keyword
[
  (langium_string)
  (langium_line_text)
  (langium_acc_descr_block_text)
] @string

