// Entity Relationship: `erDiagram` diagrams.
import {
  DIRECTION, LINE_TEXT, QUOTED, UNCLOSED_QUOTED, accessibility, keyword, statements, styleItems,
} from '../rules/common.js';

// Names may also be decimal numbers (`2.5`).
const ENTITY = /[\p{L}\p{N}_][\p{L}\p{N}_-]*|\p{N}+\.\p{N}+/;
const CARDINALITY = choice(
  // `u`: the parent end of a relationship.
  /\|o|\|\||\}o|\}\||o\||o\{|\|\{|u/,
  /only[ \t]+one|zero[ \t]+or[ \t]+one|one[ \t]+or[ \t]+zero|one[ \t]+or[ \t]+(more|many)|zero[ \t]+or[ \t]+(more|many)|many\([01]\)|many|one|[01]\+|1/,
);
// `.-` and `-.` draw the two halves of the line differently.
const RELATIONSHIP = choice('--', '..', '.-', '-.', 'to', /optionally[ \t]+to/);
// A trailing `?` marks a nullable type (`string? alias`); `~` encloses a
// generic type (`type~T~`).
const ATTRIBUTE_WORD = /[\p{L}\p{N}_*][\p{L}\p{N}_*~\-\[\]()]*\??/;
// A name in backticks may hold any character but a backtick: `` `check-in date` ``.
const ATTRIBUTE_NAME = choice(ATTRIBUTE_WORD, /`[^`\r\n]*`/);

const erKeyword = ($, word) => keyword($, word, 'er_statement_keyword');

// `name` or `first,second`
const styleNames = ($) => seq(
  alias(/[\p{L}\p{N}_-]+/, $.er_style_name),
  repeat(seq(',', alias(/[\p{L}\p{N}_-]+/, $.er_style_name))),
);

export const entityRelationshipRules = {
  er_diagram: $ => seq(
    alias('erDiagram', $.diagram_keyword),
    optional(seq($._newline, statements($, $._er_statement))),
  ),

  _er_statement: $ => choice(
    $.er_entity_declaration,
    $.er_relationship_statement,
    $.er_direction_statement,
    $.er_class_definition,
    $.er_class_statement,
    $.er_style_statement,
    $.er_title_statement,
    $.er_accessibility_statement,
  ),

  _er_quoted: $ => choice(alias(QUOTED, $.er_quoted_text), alias(UNCLOSED_QUOTED, $.er_unclosed_quoted_text)),

  // `CUSTOMER`, `p[Person]:::style { string name PK "comment" }`
  er_entity_declaration: $ => seq(
    choice(alias(ENTITY, $.er_entity_name), $._er_quoted),
    optional(seq('[', choice($._er_quoted, alias(/[^\s\]"]([^\r\n\]]*[^\s\]])?/, $.er_entity_name)), ']')),
    optional(seq(':::', styleNames($))),
    optional(seq('{', statements($, $.er_attribute), '}')),
  ),

  er_attribute: $ => seq(
    alias(ATTRIBUTE_WORD, $.er_attribute_type),
    alias(ATTRIBUTE_NAME, $.er_attribute_name),
    optional(seq(
      alias(/PK|FK|UK/, $.er_attribute_key),
      repeat(seq(',', alias(/PK|FK|UK/, $.er_attribute_key))),
    )),
    optional($._er_quoted),
  ),

  // `CUSTOMER ||--o{ ORDER : places`
  er_relationship_statement: $ => seq(
    choice(alias(ENTITY, $.er_entity_reference), $._er_quoted),
    optional(seq(':::', styleNames($))),
    alias(CARDINALITY, $.er_cardinality),
    alias(RELATIONSHIP, $.er_relationship_operator),
    alias(CARDINALITY, $.er_cardinality),
    choice(alias(ENTITY, $.er_entity_reference), $._er_quoted),
    optional(seq(':::', styleNames($))),
    optional(seq(':', optional(choice($._er_quoted, alias(LINE_TEXT, $.er_role_text))))),
  ),

  er_direction_statement: $ => seq(erKeyword($, 'direction'), alias(DIRECTION, $.er_direction)),

  // `classDef important fill:#f96`, `classDef first,second font-size:12pt`
  er_class_definition: $ => seq(
    erKeyword($, 'classDef'),
    styleNames($),
    optional($._er_style_items),
    optional(';'),
  ),

  // `class CUSTOMER,ORDER important`, `class CUSTOMER first,second`
  er_class_statement: $ => seq(
    erKeyword($, 'class'),
    alias(ENTITY, $.er_entity_reference),
    repeat(seq(',', alias(ENTITY, $.er_entity_reference))),
    styleNames($),
  ),

  er_style_statement: $ => seq(
    erKeyword($, 'style'),
    alias(ENTITY, $.er_entity_reference),
    repeat(seq(',', alias(ENTITY, $.er_entity_reference))),
    optional($._er_style_items),
    optional(';'),
  ),

  _er_style_items: $ => styleItems($, 'er_style_item'),

  er_title_statement: $ => seq(erKeyword($, 'title'), optional(alias(LINE_TEXT, $.er_line_text))),

  er_accessibility_statement: $ => accessibility($, {
    keyword: 'er_statement_keyword',
    line: 'er_line_text',
    block: 'er_accessibility_description_block',
    unclosed: 'er_unclosed_accessibility_description_block',
  }),
};
