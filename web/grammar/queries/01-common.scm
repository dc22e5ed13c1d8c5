; Common nodes
(diagram_keyword) @keyword
(comment) @comment
(directive) @attribute
(frontmatter_content) @attribute
(frontmatter_delimiter) @punctuation.special
(quoted_string) @string

