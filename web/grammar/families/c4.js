// C4: `C4Context`, `C4Container`, `C4Component`, `C4Dynamic` and
// `C4Deployment` diagrams: elements, boundaries with bodies, relationships and
// style updates, each written as a call with arguments.
import { LINE_TEXT, keyword, statements } from '../rules/common.js';

const HEADERS = ['C4Context', 'C4Container', 'C4Component', 'C4Dynamic', 'C4Deployment'];
const ELEMENTS = [
  'Person', 'System', 'SystemDb', 'SystemQueue', 'Container', 'ContainerDb', 'ContainerQueue',
  'Component', 'ComponentDb', 'ComponentQueue',
].flatMap((kind) => [kind, `${kind}_Ext`]);
const BOUNDARIES = [
  'Boundary', 'Enterprise_Boundary', 'System_Boundary', 'Container_Boundary',
  'Deployment_Node', 'Node', 'Node_L', 'Node_R',
];
const RELATIONSHIPS = [
  'Rel', 'BiRel', 'Rel_U', 'Rel_Up', 'Rel_D', 'Rel_Down', 'Rel_L', 'Rel_Left', 'Rel_R', 'Rel_Right',
  'Rel_Back', 'Rel_Neighbor', 'RelIndex',
];
const UPDATES = ['UpdateElementStyle', 'UpdateRelStyle', 'UpdateLayoutConfig', 'UpdateBoundaryStyle', 'AddElementTag', 'AddRelTag'];

const c4Keyword = ($, word) => keyword($, word, 'c4_statement_keyword');

export const c4Rules = {
  c4: $ => seq(
    alias(choice(...HEADERS), $.diagram_keyword),
    optional(seq($._newline, statements($, $._c4_statement))),
  ),

  _c4_statement: $ => choice(
    $.c4_entity_declaration,
    $.c4_boundary_statement,
    $.c4_relationship_statement,
    $.c4_style_update_statement,
    $.c4_direction_statement,
    seq(c4Keyword($, 'title'), optional(alias(LINE_TEXT, $.c4_line_text))),
    seq(c4Keyword($, 'accTitle'), ':', optional(alias(LINE_TEXT, $.c4_line_text))),
    seq(c4Keyword($, 'accDescr'), ':', optional(alias(LINE_TEXT, $.c4_line_text))),
    seq(c4Keyword($, 'accDescr'), '{', optional(alias($._block_text, $.c4_accessibility_description_block)), repeat($._newline), '}'),
    seq(c4Keyword($, 'accDescr'), '{', alias($._unclosed_block_text, $.c4_unclosed_accessibility_description_block)),
  ),

  // `Person(customer, "Customer", "A customer", $tags="v1")`
  c4_entity_declaration: $ => seq(alias(choice(...ELEMENTS), $.c4_entity_kind), $._c4_arguments),

  // `System_Boundary(b1, "Bank") {` statements `}`
  c4_boundary_statement: $ => seq(
    alias(choice(...BOUNDARIES), $.c4_boundary_kind),
    $._c4_arguments,
    optional(seq(field('open', '{'), statements($, $._c4_statement), field('close', '}'))),
  ),

  // `Rel(customer, web_app, "Uses", "HTTPS")`
  c4_relationship_statement: $ => seq(alias(choice(...RELATIONSHIPS), $.c4_relationship_kind), $._c4_arguments),

  // `UpdateElementStyle(customer, $fontColor="red")`
  c4_style_update_statement: $ => seq(alias(choice(...UPDATES), $.c4_update_kind), $._c4_arguments),

  c4_direction_statement: $ => seq(c4Keyword($, 'direction'), alias(/TB|BT|LR|RL/, $.c4_direction)),

  _c4_arguments: $ => seq(
    field('open', '('),
    optional(seq($._c4_argument, repeat(seq(field('delimiter', ','), optional($._c4_argument))))),
    field('close', ')'),
  ),

  _c4_argument: $ => choice(
    alias(/[\p{L}_][\p{L}\p{N}_.-]*/, $.c4_identifier),
    $._c4_string,
    alias(/[^\s,()"$\p{L}_]([^\r\n,()"]*[^\s,()"])?/, $.c4_unquoted_argument),
    $.c4_named_argument,
  ),

  _c4_string: $ => choice(alias(/"[^"\r\n]*"/, $.c4_string), alias(/"[^"\r\n)]*/, $.c4_unclosed_string)),

  // `$bgColor="grey"`
  c4_named_argument: $ => seq(
    field('sigil', '$'),
    alias(token.immediate(/[\p{L}_][\p{L}\p{N}_]*/), $.c4_property_name),
    field('operator', '='),
    optional(choice($._c4_string, alias(/[^\s,()"]+/, $.c4_unquoted_argument))),
  ),
};
