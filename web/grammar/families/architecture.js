// Architecture: `architecture-beta` diagrams: groups, services and junctions,
// and the edges between their sides.
import { LINE_TEXT, accessibility, keyword, listOf, statements } from '../rules/common.js';

// Ids: words joined by single hyphens, so that `a--b` still reads as an edge.
const IDENTIFIER = /[\p{L}\p{N}_]+(-[\p{L}\p{N}_]+)*/;
const PORT = choice('L', 'R', 'T', 'B');
const ALIGNMENTS = ['row', 'column', 'top', 'bottom', 'left', 'right', 'center', 'middle'];

const archKeyword = ($, word) => keyword($, word, 'statement_keyword');
const identifier = $ => alias(IDENTIFIER, $.architecture_identifier);

export const architectureRules = {
  architecture: $ => seq(
    alias(choice('architecture', 'architecture-beta'), $.diagram_keyword),
    optional(seq($._newline, statements($, $._architecture_statement))),
  ),

  _architecture_statement: $ => choice(
    seq(archKeyword($, 'title'), optional(alias(LINE_TEXT, $.architecture_line_text))),
    accessibility($, {
      keyword: 'statement_keyword',
      line: 'architecture_accessibility_text',
      block: 'architecture_accessibility_text',
      unclosed: 'architecture_accessibility_text',
    }),
    $.architecture_group_statement,
    $.architecture_service_statement,
    $.architecture_junction_statement,
    $.architecture_alignment_statement,
    $.architecture_edge_statement,
  ),

  // `group api(cloud)[API] in parent`
  architecture_group_statement: $ => seq(
    archKeyword($, 'group'),
    field('id', identifier($)),
    optional($.architecture_icon),
    optional($.architecture_title),
    optional($.architecture_parent_clause),
  ),

  // `service db(database)[Database] in api`
  architecture_service_statement: $ => seq(
    archKeyword($, 'service'),
    field('id', identifier($)),
    optional($.architecture_icon),
    optional($.architecture_title),
    optional($.architecture_parent_clause),
  ),

  // `junction fanout in api`
  architecture_junction_statement: $ => seq(
    archKeyword($, 'junction'),
    field('id', identifier($)),
    optional($.architecture_parent_clause),
  ),

  architecture_parent_clause: $ => seq(archKeyword($, 'in'), field('parent', identifier($))),

  architecture_icon: $ => seq('(', optional(alias(/[^\s()]+/, $.architecture_icon_name)), ')'),

  architecture_title: $ => seq(
    '[',
    optional(choice(
      alias(/"[^"\r\n]*"/, $.architecture_quoted_string),
      alias(/"[^"\r\n\]]*/, $.architecture_unclosed_quoted_string),
      alias(/[^\s"\]]([^\r\n\]]*[^\s\]])?/, $.architecture_bare_title),
    )),
    ']',
  ),

  // `align row api, db`
  architecture_alignment_statement: $ => seq(
    archKeyword($, 'align'),
    alias(choice(...ALIGNMENTS), $.architecture_alignment_direction),
    listOf(field('member', identifier($))),
  ),

  // `db:L -- R:server`, `web{group}:R --> L:api`, `a:B -[uses]-> T:b`
  architecture_edge_statement: $ => seq(
    $.architecture_edge_endpoint,
    $.architecture_left_port,
    optional(alias('<', $.architecture_arrowhead)),
    choice(alias('--', $.architecture_plain_connector), $.architecture_titled_connector),
    optional(alias('>', $.architecture_arrowhead)),
    $.architecture_right_port,
    $.architecture_edge_endpoint,
  ),

  architecture_edge_endpoint: $ => seq(
    field('id', identifier($)),
    optional(alias('{group}', $.architecture_group_modifier)),
  ),

  architecture_left_port: $ => seq(':', alias(PORT, $.architecture_port_direction)),
  architecture_right_port: $ => seq(alias(PORT, $.architecture_port_direction), ':'),

  architecture_titled_connector: $ => seq('-', $.architecture_title, '-'),
};
