// Flowchart: `flowchart` / `graph` diagrams. Swimlane diagrams share the
// syntax, so the rules are made for a node-name prefix: `flow` or `swimlane`.
import {
  DIRECTION, IDENTIFIER, accessibility, classStyleRules, keyword, listOf, statements,
} from '../rules/common.js';

// Node ids: words joined by "-" or "." (`default-index.js`); a "-" or "." that
// is not followed by a word character starts an arrow instead.
const NODE_ID = /[\p{L}\p{N}_]+([\-.][\p{L}\p{N}_]+)*/;

// Text inside a shape: no leading blank or quote, no closing character, no trailing blank.
const shapeText = (closers) => new RegExp(
  `[^\\s"${closers}]([^\\r\\n${closers}]*[^\\s${closers}])?`,
);

// [opener, closer, label kind, characters the label cannot contain]
const SHAPES = [
  ['[', ']', 'square_label_text', '\\]'],
  ['(', ')', 'round_label_text', ')'],
  ['((', '))', 'round_label_text', ')'],
  ['(((', ')))', 'round_label_text', ')'],
  ['{', '}', 'curly_label_text', '}'],
  ['{{', '}}', 'curly_label_text', '}'],
  ['([', '])', 'label_text', '\\]'],
  ['[[', ']]', 'label_text', '\\]'],
  ['[(', ')]', 'label_text', ')'],
  ['>', ']', 'label_text', '\\]'],
  ['[/', '/]', 'label_text', '\\]\\/\\\\'],
  ['[\\', '\\]', 'label_text', '\\]\\/\\\\'],
  ['[/', '\\]', 'label_text', '\\]\\/\\\\'],
  ['[\\', '/]', 'label_text', '\\]\\/\\\\'],
];

const ARROW = choice(
  /[<ox]?--+[->ox]/,
  /[<ox]?==+[=>ox]/,
  /[<ox]?-?\.+-[>ox]?/,
  /~~~+/,
);
const ARROW_START = choice(/[<ox]?--/, /[<ox]?==/, /[<ox]?-\./);
const ARROW_END = choice(/\.?-+[->ox]?/, /=+[=>ox]/);
const MIDDLE_TEXT = /[^\s\-=.|"]([^\r\n\-=|]*[^\s\-=.|])?/;
const LINK_TARGET = /_blank|_self|_parent|_top/;

/** The rules of a flowchart-like family: nodes named `${p}_...`, headed by `headers`. */
export function flowchartFamily(p, root, headers) {
  const node = ($, name) => $[`${p}_${name}`];
  const word = ($, w) => keyword($, w, `${p}_statement_keyword`);
  const label = ($) => choice(node($, 'quoted_label'), node($, 'markdown_label'));

  // An edge of a chain, its arrow shown as `arrow` (and `start` before a middle label).
  const edge = ($, arrow, start) => seq(
    optional(node($, 'edge_id')),
    choice(
      alias(ARROW, arrow),
      seq(alias(ARROW_START, start), choice(label($), alias(MIDDLE_TEXT, node($, 'middle_edge_label_text'))), alias(ARROW_END, arrow)),
    ),
    optional(node($, 'edge_label')),
  );

  return {
    [root]: $ => seq(
      alias(choice(...headers), $.diagram_keyword),
      optional($.direction),
      optional(seq(choice($._newline, ';'), statements($, $[`_${p}_statement`], choice($._newline, ';')))),
    ),

    [`_${p}_statement`]: $ => choice(
      node($, 'chain'),
      node($, 'subgraph_statement'),
      node($, 'subgraph_end'),
      node($, 'direction_statement'),
      node($, 'class_definition'),
      node($, 'class_statement'),
      node($, 'style_statement'),
      node($, 'link_style_statement'),
      node($, 'click_statement'),
      node($, 'accessibility_statement'),
    ),

    // `A --> B & C -- text --> D`
    // An edge may also start the next line: `A\n  --> B`.
    [`${p}_chain`]: $ => seq(
      $[`_${p}_nodes`],
      optional(seq(
        optional($._flow_line_continuation),
        alias($[`_${p}_first_edge`], node($, 'edge')),
        $[`_${p}_nodes`],
        repeat(seq(optional($._flow_line_continuation), alias($[`_${p}_continued_edge`], node($, 'edge')), $[`_${p}_nodes`])),
      )),
    ),

    [`_${p}_nodes`]: $ => seq(node($, 'node'), repeat(seq('&', node($, 'node')))),

    [`${p}_node`]: $ => seq(
      field('id', alias(NODE_ID, node($, 'node_id'))),
      optional(choice(node($, 'shape'), node($, 'shape_data'))),
      optional(node($, 'class_annotation')),
    ),

    [`${p}_shape`]: $ => choice(...SHAPES.map(([open, close, kind, excluded]) => seq(
      alias(open, node($, 'shape_delimiter')),
      optional(choice(label($), alias(shapeText(excluded), node($, kind)))),
      alias(close, node($, 'shape_delimiter')),
    ))),

    [`${p}_quoted_label`]: _ => /"[^"]*"/,
    [`${p}_markdown_label`]: _ => token(prec(1, /"`[^`]*`"/)),

    // `A@{ shape: rect, label: "Text" }`
    [`${p}_shape_data`]: $ => seq(
      alias('@{', node($, 'shape_delimiter')),
      optional(alias(/[^\s}]([^}]*[^\s}])?/, node($, 'shape_data_string'))),
      alias('}', node($, 'shape_delimiter')),
    ),

    [`${p}_class_annotation`]: $ => seq(':::', alias(IDENTIFIER, node($, 'class_name'))),

    [`_${p}_first_edge`]: $ => edge($, node($, 'arrow'), node($, 'arrow_start')),
    [`_${p}_continued_edge`]: $ => edge($, node($, 'continued_arrow'), node($, 'continued_arrow_start')),

    // `e1@-->`
    [`${p}_edge_id`]: $ => seq(field('name', alias(IDENTIFIER, node($, 'edge_name'))), field('delimiter', '@')),

    // `-->|text|`
    [`${p}_edge_label`]: $ => seq(
      field('open', '|'),
      optional(field('text', choice(label($), alias(/[^\s|"]([^\r\n|]*[^\s|])?/, node($, 'edge_label_text'))))),
      field('close', '|'),
    ),

    [`${p}_subgraph_statement`]: $ => seq(
      word($, 'subgraph'),
      optional(choice(
        seq(
          alias(NODE_ID, node($, 'node_id')),
          optional(seq(
            alias('[', node($, 'shape_delimiter')),
            optional(choice(label($), alias(shapeText('\\]'), node($, 'square_label_text')))),
            alias(']', node($, 'shape_delimiter')),
          )),
        ),
        label($),
        alias(/[^\s\["]([^\r\n\[;]*[^\s\[;])?/, node($, 'label_text')),
      )),
    ),

    [`${p}_subgraph_end`]: _ => 'end',

    [`${p}_direction_statement`]: $ => seq(word($, 'direction'), alias(DIRECTION, node($, 'direction'))),

    ...classStyleRules(p, NODE_ID),

    // `linkStyle 0,3 stroke:#ff3`, `linkStyle default interpolate basis ...`
    [`${p}_link_style_statement`]: $ => seq(
      word($, 'linkStyle'),
      choice(node($, 'number_list'), word($, 'default')),
      optional(seq(word($, 'interpolate'), alias(IDENTIFIER, node($, 'style_value')))),
      optional(node($, 'style_list')),
    ),

    [`${p}_number_list`]: $ => listOf(alias(/\d+/, node($, 'edge_index'))),

    // `click A callback "Tooltip"`, `click A call fn(args)`, `click A href "url" "Tooltip" _blank`
    [`${p}_click_statement`]: $ => seq(
      word($, 'click'),
      alias(NODE_ID, node($, 'reference')),
      choice(
        seq(
          optional(word($, 'call')),
          alias(IDENTIFIER, node($, 'callback_name')),
          optional(seq('(', optional(alias(/[^)\r\n]+/, node($, 'callback_arguments'))), ')')),
        ),
        seq(optional(word($, 'href')), $.quoted_string),
      ),
      optional($.quoted_string),
      optional(alias(LINK_TARGET, node($, 'link_target'))),
    ),

    [`${p}_accessibility_statement`]: $ => accessibility($, {
      keyword: `${p}_statement_keyword`,
      line: `${p}_accessibility_text`,
      block: `${p}_accessibility_block_text`,
      unclosed: `${p}_accessibility_block_text`,
    }),
  };
}

export const flowchartRules = flowchartFamily('flow', 'flowchart', ['flowchart', 'graph', 'flowchart-elk']);
export const swimlaneRules = flowchartFamily('swimlane', 'swimlane', ['swimlane', 'swimlane-beta']);
