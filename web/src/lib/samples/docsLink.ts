// The documentation page for the kind of diagram being edited.
import type { EditorMode } from '$lib/diagram/types';

interface DocsPages {
  code: string;
  config?: string;
}

/** Pages per normalised diagram type, relative to the documentation address. */
export const docsPages: Readonly<Record<string, DocsPages>> = {
  architecture: { code: '/syntax/architecture.html' },
  block: { code: '/syntax/block.html' },
  c4: { code: '/syntax/c4.html' },
  classDiagram: { code: '/syntax/classDiagram.html', config: '/syntax/classDiagram.html#configuration' },
  er: { code: '/syntax/entityRelationshipDiagram.html', config: '/syntax/entityRelationshipDiagram.html#styling' },
  flowchart: { code: '/syntax/flowchart.html', config: '/syntax/flowchart.html#configuration' },
  gantt: { code: '/syntax/gantt.html', config: '/syntax/gantt.html#configuration' },
  gitGraph: { code: '/syntax/gitgraph.html', config: '/syntax/gitgraph.html#gitgraph-specific-configuration-options' },
  journey: { code: '/syntax/userJourney.html' },
  kanban: { code: '/syntax/kanban.html', config: '/syntax/kanban.html#configuration-options' },
  mindmap: { code: '/syntax/mindmap.html' },
  packet: { code: '/syntax/packet.html', config: '/config/schema-docs/config-defs-packet-diagram-config.html' },
  pie: { code: '/syntax/pie.html', config: '/syntax/pie.html#configuration' },
  quadrantChart: { code: '/syntax/quadrantChart.html', config: '/syntax/quadrantChart.html#chart-configurations' },
  requirement: { code: '/syntax/requirementDiagram.html' },
  sankey: { code: '/syntax/sankey.html', config: '/syntax/sankey.html#configuration' },
  sequence: { code: '/syntax/sequenceDiagram.html', config: '/syntax/sequenceDiagram.html#configuration' },
  stateDiagram: { code: '/syntax/stateDiagram.html' },
  timeline: { code: '/syntax/timeline.html', config: '/syntax/timeline.html#themes' },
  treemap: { code: '/syntax/treemap.html', config: '/syntax/treemap.html#configuration-options' },
  xychart: { code: '/syntax/xyChart.html', config: '/syntax/xyChart.html#chart-configurations' },
};

const aliases: Readonly<Record<string, string>> = {
  class: 'classDiagram',
  graph: 'flowchart',
  'flowchart-elk': 'flowchart',
  'flowchart-v2': 'flowchart',
};

/** The table key of a diagram type; types without an alias are their own key. */
export function docsDiagramType(type: string): string {
  return Object.hasOwn(aliases, type) ? aliases[type] : type;
}

export interface DocsLink {
  href: string;
  /** The key with its first "Diagram" removed, for the button's title. */
  typeLabel: string;
}

export function docsLink(docsUrl: string, mode: EditorMode, diagramType: string | undefined): DocsLink {
  const key = diagramType ? docsDiagramType(diagramType) : '';
  const pages = key && Object.hasOwn(docsPages, key) ? docsPages[key] : undefined;
  const page = pages ? (mode === 'config' && pages.config ? pages.config : pages.code) : '';
  return { href: docsUrl + page, typeLabel: key.replace('Diagram', '') };
}
