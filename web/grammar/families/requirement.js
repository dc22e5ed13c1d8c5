// Requirement: `requirementDiagram` diagrams: requirements, elements, the
// relationships between them, and class styles.
import { DIRECTION, LINE_TEXT, STYLE_CONTINUATION, accessibility, keyword, statements } from '../rules/common.js';

const NAME = /[\p{L}\p{N}_][\p{L}\p{N}_\-.]*/;
const KINDS = [
  'requirement', 'functionalRequirement', 'interfaceRequirement', 'performanceRequirement',
  'physicalRequirement', 'designConstraint',
];
const RELATIONSHIPS = ['contains', 'copies', 'derives', 'satisfies', 'verifies', 'refines', 'traces'];
const CLASS_NAME = /[\p{L}\p{N}_-]+/;

const reqKeyword = ($, word) => keyword($, word, 'requirement_statement_keyword');
const attributeKeyword = ($, words) => alias(words.length === 1 ? words[0] : choice(...words), $.requirement_attribute_keyword);
const string = $ => choice(alias(/"[^"\r\n]*"/, $.requirement_string), alias(/"[^"\r\n]*/, $.requirement_unclosed_string));
const attributeText = $ => choice(string($), alias(/[^\s"]([^\r\n]*[^\s])?/, $.requirement_attribute_text));
const reference = $ => choice(alias(NAME, $.requirement_unquoted_reference), string($));

export const requirementRules = {
  requirement_diagram: $ => seq(
    alias('requirementDiagram', $.diagram_keyword),
    optional(seq($._newline, statements($, $._requirement_statement))),
  ),

  _requirement_statement: $ => choice(
    $.requirement_declaration,
    $.requirement_element_declaration,
    $.requirement_relationship,
    $.requirement_direction_statement,
    $.requirement_class_definition,
    $.requirement_class_statement,
    $.requirement_class_shorthand,
    $.requirement_style_statement,
    seq(reqKeyword($, 'title'), optional(alias(LINE_TEXT, $.requirement_line_text))),
    $.requirement_accessibility_statement,
    alias(/#[^\r\n]*/, $.requirement_hash_comment),
  ),

  _requirement_name: $ => choice(alias(NAME, $.requirement_unquoted_name), string($)),

  // `requirement test_req {` attributes `}`
  requirement_declaration: $ => seq(
    alias(choice(...KINDS), $.requirement_kind),
    $._requirement_name,
    optional($.requirement_class_annotation),
    field('open', '{'),
    statements($, $.requirement_attribute),
    field('close', '}'),
  ),

  requirement_attribute: $ => choice(
    seq(attributeKeyword($, ['id', 'text']), field('delimiter', ':'), optional(attributeText($))),
    seq(attributeKeyword($, ['risk']), field('delimiter', ':'), optional(alias(/[Ll]ow|[Mm]edium|[Hh]igh/, $.requirement_risk))),
    seq(
      attributeKeyword($, ['verifymethod', 'verifyMethod']),
      field('delimiter', ':'),
      optional(alias(/[Aa]nalysis|[Ii]nspection|[Tt]est|[Dd]emonstration/, $.requirement_verify_method)),
    ),
  ),

  // `element test_entity {` attributes `}`
  requirement_element_declaration: $ => seq(
    reqKeyword($, 'element'),
    $._requirement_name,
    optional($.requirement_class_annotation),
    field('open', '{'),
    statements($, $.requirement_element_attribute),
    field('close', '}'),
  ),

  requirement_element_attribute: $ => seq(
    attributeKeyword($, ['type', 'docRef', 'docref']),
    field('delimiter', ':'),
    optional(attributeText($)),
  ),

  // `a - satisfies -> b`, `b <- copies - a`
  requirement_relationship: $ => seq(
    reference($),
    choice(
      seq($._requirement_dash, $._requirement_relationship_kind, alias('->', $.requirement_relationship_operator)),
      seq(alias('<-', $.requirement_relationship_operator), $._requirement_relationship_kind, $._requirement_dash),
    ),
    reference($),
  ),

  _requirement_dash: $ => alias('-', $.requirement_relationship_operator),
  _requirement_relationship_kind: $ => alias(choice(...RELATIONSHIPS), $.requirement_relationship_kind),

  requirement_direction_statement: $ => seq(reqKeyword($, 'direction'), alias(DIRECTION, $.requirement_direction)),

  // `classDef important fill:#f96,stroke:#333`
  requirement_class_definition: $ => seq(
    reqKeyword($, 'classDef'),
    $.requirement_identifier_list,
    optional($._requirement_style_list),
    optional(';'),
  ),

  // `class a,b important`
  requirement_class_statement: $ => seq(
    reqKeyword($, 'class'),
    $.requirement_identifier_list,
    $.requirement_identifier_list,
    optional(';'),
  ),

  // `a:::important,urgent`
  requirement_class_shorthand: $ => seq(alias(NAME, $.requirement_unquoted_reference), $.requirement_class_annotation),

  requirement_class_annotation: $ => seq(
    field('delimiter', ':::'),
    alias(CLASS_NAME, $.requirement_style_identifier),
    repeat(seq(field('delimiter', ','), alias(CLASS_NAME, $.requirement_style_identifier))),
  ),

  requirement_identifier_list: $ => seq(
    alias(NAME, $.requirement_style_identifier),
    repeat(seq(field('delimiter', ','), alias(NAME, $.requirement_style_identifier))),
  ),

  // `style a,b fill:#f9f,stroke:#333`
  requirement_style_statement: $ => seq(
    reqKeyword($, 'style'),
    $.requirement_identifier_list,
    optional($._requirement_style_list),
    optional(';'),
  ),

  _requirement_style_list: $ => seq(
    $.requirement_style_declaration,
    repeat(seq(',', choice($.requirement_style_declaration, alias(STYLE_CONTINUATION, $.requirement_style_value)))),
  ),

  requirement_style_declaration: $ => seq(
    alias(/[A-Za-z-]+/, $.requirement_style_property),
    field('delimiter', ':'),
    optional(alias(/[^\s,;:]([^\r\n,;]*[^\s,;])?/, $.requirement_style_value)),
  ),

  requirement_accessibility_statement: $ => accessibility($, {
    keyword: 'requirement_statement_keyword',
    line: 'requirement_line_text',
    block: 'requirement_accessibility_block_text',
    unclosed: 'requirement_accessibility_block_text',
  }),
};
