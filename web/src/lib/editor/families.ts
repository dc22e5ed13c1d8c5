// The vocabulary of each diagram family, shared by the tokenizer and the
// completion. The order of the rows decides which family a document's first
// line selects for completion.

export interface Family {
  /** Words that start a document of the family (its diagram types). */
  typeKeywords: readonly string[];
  /** Words that open or close a block. */
  blockKeywords: readonly string[];
  keywords: readonly string[];
}

const c4Keywords =
  'title.accDescription.direction.TB.BT.RL.LR.Person_Ext.Person.SystemQueue_Ext.SystemDb_Ext.System_Ext.SystemQueue.SystemDb.System.ContainerQueue_Ext.ContainerDb_Ext.Container_Ext.ContainerQueue.ContainerDb.Container.ComponentQueue_Ext.ComponentDb_Ext.Component_Ext.ComponentQueue.ComponentDb.Component.Deployment_Node.Rel.BiRel.Rel_Up.Rel_U.Rel_Down.Rel_D.Rel_Left.Rel_L.Rel_Right.Rel_R.Rel_Back.RelIndex'.split(
    '.',
  );

export const families = {
  c4Diagram: {
    typeKeywords: ['C4Context', 'C4Container', 'C4Component', 'C4Dynamic', 'C4Deployment'],
    blockKeywords: ['Boundary', 'Enterprise_Boundary', 'System_Boundary', 'Container_Boundary', 'Node', 'Node_L', 'Node_R'],
    keywords: c4Keywords,
  },
  classDiagram: {
    typeKeywords: ['classDiagram', 'classDiagram-v2'],
    blockKeywords: ['class'],
    keywords: ['link', 'click', 'callback', 'call', 'href', 'cssClass', 'direction', 'TB', 'BT', 'RL', 'LR', 'title', 'accDescription', 'order'],
  },
  erDiagram: {
    typeKeywords: ['erDiagram'],
    blockKeywords: [],
    keywords: ['title', 'accDescription'],
  },
  flowchart: {
    typeKeywords: ['flowchart', 'flowchart-v2', 'graph'],
    blockKeywords: ['subgraph', 'end'],
    keywords: [
      'TB', 'TD', 'BT', 'RL', 'LR', 'click', 'call', 'href', '_self', '_blank', '_parent', '_top',
      'linkStyle', 'style', 'classDef', 'class', 'direction', 'interpolate',
    ],
  },
  gantt: {
    typeKeywords: ['gantt'],
    blockKeywords: [],
    keywords: ['title', 'dateFormat', 'axisFormat', 'todayMarker', 'section', 'excludes', 'inclusiveEndDates'],
  },
  gitGraph: {
    typeKeywords: ['gitGraph'],
    blockKeywords: [],
    keywords: [
      'accTitle', 'accDescr', 'commit', 'cherry-pick', 'branch', 'merge', 'reset', 'checkout', 'LR', 'BT',
      'id', 'msg', 'type', 'tag', 'NORMAL', 'REVERSE', 'HIGHLIGHT',
    ],
  },
  info: { typeKeywords: ['info'], blockKeywords: [], keywords: ['showInfo'] },
  journey: { typeKeywords: ['journey'], blockKeywords: ['section'], keywords: ['title'] },
  pie: { typeKeywords: ['pie'], blockKeywords: [], keywords: ['showData', 'title', 'accDescr', 'accTitle'] },
  requirementDiagram: {
    typeKeywords: ['requirement', 'requirementDiagram'],
    blockKeywords: [
      'requirement', 'functionalRequirement', 'interfaceRequirement', 'performanceRequirement',
      'physicalRequirement', 'designConstraint', 'element',
    ],
    keywords: [],
  },
  sankey: { typeKeywords: ['sankey-beta'], blockKeywords: [], keywords: [] },
  sequenceDiagram: {
    typeKeywords: ['sequenceDiagram'],
    blockKeywords: ['alt', 'par', 'and', 'loop', 'else', 'end', 'rect', 'opt'],
    keywords: [
      'participant', 'as', 'Note', 'note', 'right of', 'left of', 'over', 'activate', 'deactivate',
      'autonumber', 'title', 'actor', 'accDescription', 'link', 'links',
    ],
  },
  stateDiagram: {
    typeKeywords: ['stateDiagram', 'stateDiagram-v2'],
    blockKeywords: ['state', 'note', 'end'],
    keywords: ['state', 'as', 'hide empty description', 'direction', 'TB', 'BT', 'RL', 'LR'],
  },
} as const satisfies Record<string, Family>;

export type FamilyKey = keyof typeof families;

/** The families in table order. */
export const familyEntries = Object.entries(families) as [FamilyKey, Family][];
