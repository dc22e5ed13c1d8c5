// Grammar of Raviviz diagram source. Shared rules live in rules/, each diagram
// family in its own file under families/; the external scanner is src/scanner.c.
import { commonRules } from './rules/common.js';
import { architectureRules } from './families/architecture.js';
import { cynefinRules } from './families/cynefin.js';
import { gitGraphRules } from './families/git_graph.js';
import { packetRules } from './families/packet.js';
import { pieRules } from './families/pie.js';
import { radarRules } from './families/radar.js';
import { wardleyRules } from './families/wardley.js';
import { ganttRules } from './families/gantt.js';
import { ishikawaRules } from './families/ishikawa.js';
import { journeyRules } from './families/journey.js';
import { quadrantChartRules } from './families/quadrant_chart.js';
import { requirementRules } from './families/requirement.js';
import { timelineRules } from './families/timeline.js';
import { xyChartRules } from './families/xy_chart.js';
import { blockRules } from './families/block.js';
import { c4Rules } from './families/c4.js';
import { classRules } from './families/class.js';
import { entityRelationshipRules } from './families/entity_relationship.js';
import { flowchartRules, swimlaneRules } from './families/flowchart.js';
import { stateRules } from './families/state.js';
import { eventModelingRules } from './families/event_modeling.js';
import { sequenceRules } from './families/sequence.js';
import { kanbanRules } from './families/kanban.js';
import { mindmapRules } from './families/mindmap.js';
import { sankeyRules } from './families/sankey.js';
import { vennRules } from './families/venn.js';
import { treeViewRules } from './families/tree_view.js';
import { treemapRules } from './families/treemap.js';
import { railroadRules } from './families/railroad.js';
import { railroadAbnfRules } from './families/railroad_abnf.js';
import { railroadEbnfRules } from './families/railroad_ebnf.js';
import { railroadPegRules } from './families/railroad_peg.js';
import { zenumlRules } from './families/zenuml.js';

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
    $.comment,
    $.directive,
    $._flow_line_continuation,
    $._error_sentinel,
  ],

  extras: $ => [/[ \t\f\r\uFEFF]/, $.comment, $.directive],

  rules: {
    ...commonRules,

    // The header keyword picks the family.
    _diagram: $ => choice(
      $.architecture,
      $.cynefin,
      $.git_graph,
      $.packet,
      $.pie,
      $.radar,
      $.wardley,
      $.gantt,
      $.ishikawa,
      $.journey,
      $.quadrant_chart,
      $.requirement_diagram,
      $.timeline,
      $.xy_chart,
      $.block,
      $.c4,
      $.class_diagram,
      $.er_diagram,
      $.flowchart,
      $.state_diagram,
      $.swimlane,
      $.event_modeling,
      $.sequence,
      $.kanban,
      $.mindmap,
      $.sankey,
      $.venn,
      $.tree_view,
      $.treemap,
      $.railroad,
      $.railroad_abnf,
      $.railroad_ebnf,
      $.railroad_peg,
      $.zenuml,
    ),

    ...architectureRules,
    ...cynefinRules,
    ...gitGraphRules,
    ...packetRules,
    ...pieRules,
    ...radarRules,
    ...wardleyRules,
    ...ganttRules,
    ...ishikawaRules,
    ...journeyRules,
    ...quadrantChartRules,
    ...requirementRules,
    ...timelineRules,
    ...xyChartRules,
    ...blockRules,
    ...c4Rules,
    ...classRules,
    ...entityRelationshipRules,
    ...flowchartRules,
    ...stateRules,
    ...swimlaneRules,
    ...eventModelingRules,
    ...sequenceRules,
    ...kanbanRules,
    ...mindmapRules,
    ...sankeyRules,
    ...vennRules,
    ...treeViewRules,
    ...treemapRules,
    ...railroadRules,
    ...railroadAbnfRules,
    ...railroadEbnfRules,
    ...railroadPegRules,
    ...zenumlRules,
  },
});
