; Sankey
(sankey_record
  source: (sankey_field) @string)
(sankey_record
  target: (sankey_field) @string)
(sankey_record
  value: (sankey_field) @number)
(sankey_escaped_quote) @string.escape
(sankey_quote) @punctuation.bracket
(sankey_record_delimiter) @punctuation.delimiter

