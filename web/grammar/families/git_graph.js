// GitGraph: `gitGraph` diagrams: commits, branches, checkouts, merges and
// cherry-picks.
import { QUOTED, keyword, statements, structuredTitleRules } from '../rules/common.js';

const REFERENCE = /[\p{L}\p{N}_][\p{L}\p{N}_\-./+]*/;
const CLAUSES = ['id', 'tag', 'msg', 'parent'];

const gitKeyword = ($, word) => keyword($, word, 'git_graph_statement_keyword');
const reference = $ => choice(alias(REFERENCE, $.git_graph_reference), alias(QUOTED, $.langium_string));

export const gitGraphRules = {
  git_graph: $ => seq(
    alias('gitGraph', $.diagram_keyword),
    optional(alias(/LR|TB|BT/, $.git_graph_direction)),
    optional(alias(':', $.git_graph_header_separator)),
    optional(seq($._newline, statements($, $._git_graph_statement))),
  ),

  _git_graph_statement: $ => choice(
    $.git_graph_title_statement,
    $.git_graph_commit_statement,
    $.git_graph_branch_statement,
    $.git_graph_checkout_statement,
    $.git_graph_merge_statement,
    $.git_graph_cherry_pick_statement,
  ),

  git_graph_title_statement: $ => structuredTitleRules($),

  // `commit id: "a1" type: HIGHLIGHT tag: "v1"`
  git_graph_commit_statement: $ => seq(gitKeyword($, 'commit'), repeat($.git_graph_clause)),

  // `branch develop order: 2`
  git_graph_branch_statement: $ => seq(gitKeyword($, 'branch'), reference($), repeat($.git_graph_clause)),

  git_graph_checkout_statement: $ => seq(choice(gitKeyword($, 'checkout'), gitKeyword($, 'switch')), reference($)),

  git_graph_merge_statement: $ => seq(gitKeyword($, 'merge'), reference($), repeat($.git_graph_clause)),

  git_graph_cherry_pick_statement: $ => seq(gitKeyword($, 'cherry-pick'), repeat($.git_graph_clause)),

  git_graph_clause: $ => choice(
    seq(alias(choice(...CLAUSES), $.git_graph_clause_keyword), $._git_graph_separator, alias(QUOTED, $.langium_string)),
    seq(
      alias('type', $.git_graph_clause_keyword),
      $._git_graph_separator,
      alias(/NORMAL|REVERSE|HIGHLIGHT/, $.git_graph_commit_type),
    ),
    seq(alias('order', $.git_graph_clause_keyword), $._git_graph_separator, alias(/\d+/, $.git_graph_integer)),
  ),

  _git_graph_separator: $ => alias(':', $.git_graph_clause_separator),
};
