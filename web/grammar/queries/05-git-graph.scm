; GitGraph
(git_graph_statement_keyword) @keyword
(git_graph_clause_keyword) @property
[
  (git_graph_header_separator)
  (git_graph_clause_separator)
] @punctuation.delimiter
[
  (git_graph_direction)
  (git_graph_commit_type)
] @constant
(git_graph_reference) @variable
(git_graph_integer) @number

