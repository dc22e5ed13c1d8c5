; Ishikawa
(ishikawa_label) @string

