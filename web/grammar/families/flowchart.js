// Flowchart: `flowchart` / `graph` diagrams.
import {
  DIRECTION, IDENTIFIER, accessibility, classStyleRules, keyword, listOf, statements,
} from '../rules/common.js';

// Text inside a shape: no leading blank or quote, no closing character, no trailing blank.
const shapeText = (closers) => new RegExp(
  `[^\\s"${closers}]([^\\r\\n${closers}]*[^\\s${closers}])?`,
);

// [opener, closer, label node, characters the label cannot contain]
const SHAPES = [
  ['[', ']', 'flow_square_label_text', '\\]'],
  ['(', ')', 'flow_round_label_text', ')'],
  ['((', '))', 'flow_round_label_text', ')'],
  ['(((', ')))', 'flow_round_label_text', ')'],
  ['{', '}', 'flow_curly_label_text', '}'],
  ['{{', '}}', 'flow_curly_label_text', '}'],
  ['([', '])', 'flow_label_text', '\\]'],
  ['[[', ']]', 'flow_label_text', '\\]'],
  ['[(', ')]', 'flow_label_text', ')'],
  ['>', ']', 'flow_label_text', '\\]'],
  ['[/', '/]', 'flow_label_text', '\\]\\/\\\\'],
  ['[\\', '\\]', 'flow_label_text', '\\]\\/\\\\'],
  ['[/', '\\]', 'flow_label_text', '\\]\\/\\\\'],
  ['[\\', '/]', 'flow_label_text', '\\]\\/\\\\'],
];

const ARROW = choice(
  /[<ox]?--+[->ox]/,
  /[<ox]?==+[=>ox]/,
  /[<ox]?-\.+-[>ox]?/,
  /~~~+/,
);
const ARROW_START = choice(/[<ox]?--/, /[<ox]?==/, /[<ox]?-\./);
const ARROW_END = choice(/\.?-+[->ox]?/, /=+[=>ox]/);
const MIDDLE_TEXT = /[^\s\-=.|]([^\r\n\-=|]*[^\s\-=.|])?/;
const LINK_TARGET = /_blank|_self|_parent|_top/;

// An edge of a chain, its arrow shown as `arrow` (and `start` before a middle label).
const flowEdge = ($, arrow, start) => seq(
  optional($.flow_edge_id),
  choice(
    alias(ARROW, arrow),
    seq(alias(ARROW_START, start), alias(MIDDLE_TEXT, $.flow_middle_edge_label_text), alias(ARROW_END, arrow)),
  ),
  optional($.flow_edge_label),
);

const flowKeyword = ($, word) => keyword($, word, 'flow_statement_keyword');

export const flowchartRules = {
  flowchart: $ => seq(
    alias(choice('flowchart', 'graph', 'flowchart-elk'), $.diagram_keyword),
    optional($.direction),
    optional(seq(choice($._newline, ';'), statements($, $._flow_statement, choice($._newline, ';')))),
  ),

  _flow_statement: $ => choice(
    $.flow_chain,
    $.flow_subgraph_statement,
    $.flow_subgraph_end,
    $.flow_direction_statement,
    $.flow_class_definition,
    $.flow_class_statement,
    $.flow_style_statement,
    $.flow_link_style_statement,
    $.flow_click_statement,
    $.flow_accessibility_statement,
  ),

  // `A --> B & C -- text --> D`
  flow_chain: $ => seq(
    $._flow_nodes,
    optional(seq(
      alias($._flow_first_edge, $.flow_edge),
      $._flow_nodes,
      repeat(seq(alias($._flow_continued_edge, $.flow_edge), $._flow_nodes)),
    )),
  ),

  _flow_nodes: $ => seq($.flow_node, repeat(seq('&', $.flow_node))),

  flow_node: $ => seq(
    field('id', alias(IDENTIFIER, $.flow_node_id)),
    optional(choice($.flow_shape, $.flow_shape_data)),
    optional($.flow_class_annotation),
  ),

  flow_shape: $ => choice(...SHAPES.map(([open, close, node, excluded]) => seq(
    alias(open, $.flow_shape_delimiter),
    optional(choice(
      $.flow_quoted_label,
      $.flow_markdown_label,
      alias(shapeText(excluded), $[node]),
    )),
    alias(close, $.flow_shape_delimiter),
  ))),

  flow_quoted_label: _ => /"[^"]*"/,
  flow_markdown_label: _ => token(prec(1, /"`[^`]*`"/)),

  // `A@{ shape: rect, label: "Text" }`
  flow_shape_data: $ => seq(
    alias('@{', $.flow_shape_delimiter),
    optional(alias(/[^\s}]([^}]*[^\s}])?/, $.flow_shape_data_string)),
    alias('}', $.flow_shape_delimiter),
  ),

  flow_class_annotation: $ => seq(':::', alias(IDENTIFIER, $.flow_class_name)),

  _flow_first_edge: $ => flowEdge($, $.flow_arrow, $.flow_arrow_start),
  _flow_continued_edge: $ => flowEdge($, $.flow_continued_arrow, $.flow_continued_arrow_start),

  // `e1@-->`
  flow_edge_id: $ => seq(field('name', alias(IDENTIFIER, $.flow_edge_name)), field('delimiter', '@')),

  // `-->|text|`
  flow_edge_label: $ => seq(
    field('open', '|'),
    optional(field('text', choice(
      $.flow_quoted_label,
      $.flow_markdown_label,
      alias(/[^\s|"]([^\r\n|]*[^\s|])?/, $.flow_edge_label_text),
    ))),
    field('close', '|'),
  ),

  flow_subgraph_statement: $ => seq(
    flowKeyword($, 'subgraph'),
    optional(choice(
      seq(
        alias(IDENTIFIER, $.flow_node_id),
        optional(seq(
          alias('[', $.flow_shape_delimiter),
          optional(choice($.flow_quoted_label, $.flow_markdown_label, alias(shapeText('\\]'), $.flow_square_label_text))),
          alias(']', $.flow_shape_delimiter),
        )),
      ),
      $.flow_quoted_label,
      $.flow_markdown_label,
      alias(/[^\s\["]([^\r\n\[;]*[^\s\[;])?/, $.flow_label_text),
    )),
  ),

  flow_subgraph_end: _ => 'end',

  flow_direction_statement: $ => seq(flowKeyword($, 'direction'), alias(DIRECTION, $.flow_direction)),

  ...classStyleRules('flow', IDENTIFIER),

  // `linkStyle 0,3 stroke:#ff3` and `linkStyle default ...`
  flow_link_style_statement: $ => seq(
    flowKeyword($, 'linkStyle'),
    choice($.flow_number_list, flowKeyword($, 'default')),
    optional($.flow_style_list),
  ),

  flow_number_list: $ => listOf(alias(/\d+/, $.flow_edge_index)),

  // `click A callback "Tooltip"`, `click A call fn(args)`, `click A href "url" "Tooltip" _blank`
  flow_click_statement: $ => seq(
    flowKeyword($, 'click'),
    alias(IDENTIFIER, $.flow_reference),
    choice(
      seq(
        optional(flowKeyword($, 'call')),
        alias(IDENTIFIER, $.flow_callback_name),
        optional(seq('(', optional(alias(/[^)\r\n]+/, $.flow_callback_arguments)), ')')),
      ),
      seq(optional(flowKeyword($, 'href')), $.quoted_string),
    ),
    optional($.quoted_string),
    optional(alias(LINK_TARGET, $.flow_link_target)),
  ),

  flow_accessibility_statement: $ => accessibility($, {
    keyword: 'flow_statement_keyword',
    line: 'flow_accessibility_text',
    block: 'flow_accessibility_block_text',
    unclosed: 'flow_accessibility_block_text',
  }),
};
