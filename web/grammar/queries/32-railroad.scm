; Railroad shared
(railroad_statement_keyword) @keyword
(railroad_line_text) @string

