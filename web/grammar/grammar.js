// Grammar of Raviviz diagram source. Shared rules live in rules/, each diagram
// family in its own file under families/; the external scanner is src/scanner.c.
import { commonRules } from './rules/common.js';
import { flowchartRules } from './families/flowchart.js';
import { sequenceRules } from './families/sequence.js';
import { classRules } from './families/class.js';
import { stateRules } from './families/state.js';
import { entityRelationshipRules } from './families/entity_relationship.js';
import { ganttRules } from './families/gantt.js';
import { pieRules } from './families/pie.js';
import { mindmapRules } from './families/mindmap.js';

export default grammar({
  name: 'raviviz',

  externals: $ => [
    $.frontmatter_content,
    $._block_text,
    $._unclosed_block_text,
    $._mindmap_newline,
    $._mindmap_indent,
    $._mindmap_dedent,
    $._mindmap_blank,
    $._mindmap_node_id,
    $._error_sentinel,
  ],

  extras: $ => [/[ \t\f\r\uFEFF]/, $.comment, $.directive],

  rules: {
    ...commonRules,

    // The header keyword picks the family.
    _diagram: $ => choice(
      $.flowchart,
      $.sequence,
      $.class_diagram,
      $.state_diagram,
      $.er_diagram,
      $.gantt,
      $.pie,
      $.mindmap,
    ),

    ...flowchartRules,
    ...sequenceRules,
    ...classRules,
    ...stateRules,
    ...entityRelationshipRules,
    ...ganttRules,
    ...pieRules,
    ...mindmapRules,
  },
});
