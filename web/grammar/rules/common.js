// Rules and helpers shared by every diagram family: line structure, comments,
// directives, front matter, quoted strings and the accessibility statements.

/** Text up to the end of the line, without leading or trailing blanks. */
export const LINE_TEXT = /[^\s]([^\r\n]*[^\s])?/;

/** Identifier of a node, entity, state or class. */
export const IDENTIFIER = /[\p{L}\p{N}_]+/;

/** A string in double quotes on one line, and one whose closing quote is missing. */
export const QUOTED = /"[^"\r\n]*"/;
export const UNCLOSED_QUOTED = /"[^"\r\n]*/;

/** Style declarations: `fill:#f9f,stroke-width:2px`. */
export const STYLE_PROPERTY = /[A-Za-z-]+/;
// A value may hold an escaped comma (`9\,5`).
export const STYLE_VALUE = /([^\s,;:\\]|\\.)(([^\r\n,;\\]|\\.)*([^\s,;\\]|\\.))?/;
export const STYLE_ITEM = /[A-Za-z-]+[ \t]*:[ \t]*([^\s,;\\]|\\.)(([^\r\n,;\\]|\\.)*([^\s,;\\]|\\.))?/;

/** Values of a `direction` statement and of a flowchart header. */
export const DIRECTION = /TB|TD|BT|RL|LR/;

/** Body of a diagram or block: statements ended by line feeds (or `terminator`). */
export function statements($, statement, terminator = $._newline) {
  return seq(repeat(choice($._newline, seq(statement, terminator))), optional(statement));
}

/** `word` shown as the keyword node named `node`. */
export function keyword($, word, node) {
  return alias(word, $[node]);
}

/** `items` separated by `separator`, the separators in field `delimiter`. */
export function listOf(item, separator = ',') {
  return seq(item, repeat(seq(field('delimiter', separator), item)));
}

/**
 * `accTitle: text`, `accDescr: text` and `accDescr { block }` of a family.
 * `nodes` names the keyword, line text, block text and unclosed block text nodes.
 */
export function accessibility($, nodes) {
  const text = alias(LINE_TEXT, $[nodes.line]);
  const word = (w) => keyword($, w, nodes.keyword);
  return choice(
    seq(word('accTitle'), ':', optional(text)),
    seq(word('accDescr'), ':', optional(text)),
    seq(word('accDescr'), '{', optional(alias($._block_text, $[nodes.block])), repeat($._newline), '}'),
    seq(word('accDescr'), '{', alias($._unclosed_block_text, $[nodes.unclosed])),
  );
}

/** `item, item, ...` of whole `prop:value` style items, each shown as the node `node`. */
export function styleItems($, node) {
  return seq(alias(STYLE_ITEM, $[node]), repeat(seq(',', alias(choice(STYLE_ITEM, STYLE_CONTINUATION), $[node]))));
}

/** More of the value before it after a plain comma: the `5` of `stroke-dasharray: 9,5`. */
export const STYLE_CONTINUATION = /[\d.]([^\r\n,;:]*[^\s,;:])?/;

/**
 * The class and style statements of a family whose rules are named with
 * `prefix`: `classDef name prop:value,...`, `class a,b name`, `style a,b prop:value,...`.
 * `reference` is the pattern of the family's identifiers.
 */
export function classStyleRules(prefix, reference) {
  const word = ($, w) => keyword($, w, `${prefix}_statement_keyword`);
  const ref = $ => alias(reference, $[`${prefix}_reference`]);
  const className = $ => alias(IDENTIFIER, $[`${prefix}_class_name`]);
  return {
    [`${prefix}_class_definition`]: $ => seq(word($, 'classDef'), className($), optional($[`${prefix}_style_list`])),
    [`${prefix}_class_statement`]: $ => seq(word($, 'class'), $[`${prefix}_identifier_list`], className($)),
    [`${prefix}_identifier_list`]: $ => listOf(ref($)),
    [`${prefix}_style_statement`]: $ => seq(
      word($, 'style'),
      ref($),
      repeat(seq(field('delimiter', ','), ref($))),
      optional($[`${prefix}_style_list`]),
    ),
    // A value may also hold a plain comma: `stroke-dasharray: 9,5` goes on with `5`.
    [`${prefix}_style_list`]: $ => seq(
      $[`${prefix}_style_declaration`],
      repeat(seq(field('delimiter', ','), choice(
        $[`${prefix}_style_declaration`],
        alias(STYLE_CONTINUATION, $[`${prefix}_style_value`]),
      ))),
    ),
    [`${prefix}_style_declaration`]: $ => seq(
      alias(STYLE_PROPERTY, $[`${prefix}_style_property`]),
      field('delimiter', ':'),
      optional(alias(STYLE_VALUE, $[`${prefix}_style_value`])),
    ),
  };
}

export const commonRules = {
  source_file: $ => seq(
    optional($.frontmatter),
    repeat($._newline),
    optional($._diagram),
  ),

  _newline: _ => /\n/,

  frontmatter: $ => seq(
    $.frontmatter_delimiter,
    $._newline,
    optional(seq($.frontmatter_content, $._newline)),
    $.frontmatter_delimiter,
  ),

  frontmatter_delimiter: _ => '---',

  quoted_string: _ => QUOTED,

  direction: _ => choice(DIRECTION, /[<>^v]/),
};

/** Keyword nodes of the structured families: `statement_keyword`. */
export function statementKeyword($, word) {
  return keyword($, word, 'statement_keyword');
}

/** `title text`, `accTitle: text`, `accDescr: text`, `accDescr { block }` with the shared nodes of the structured families. */
export function structuredTitleRules($) {
  return choice(
    seq(statementKeyword($, 'title'), optional(alias(LINE_TEXT, $.langium_line_text))),
    accessibility($, {
      keyword: 'statement_keyword',
      line: 'langium_line_text',
      block: 'langium_acc_descr_block_text',
      unclosed: 'langium_acc_descr_block_text',
    }),
  );
}

/** A number as the structured families write it: `12`, `-3`, `+1.5`, `.5`. */
export const NUMBER = /[+-]?(\d+(\.\d*)?|\.\d+)/;
