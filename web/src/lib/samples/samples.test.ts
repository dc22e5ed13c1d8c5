import { describe, expect, it } from 'vitest';
import { diagramData } from '@mermaid-js/examples';
import { docsDiagramType, docsLink, docsPages } from './docsLink';
import { groupName, groupOrder, sampleGroups } from './sampleGroups';

describe('sample groups', () => {
  it('lists the catalogue in the pinned order, then in plain string order', () => {
    expect(groupOrder(sampleGroups(diagramData).keys())).toEqual([
      'Flowchart', 'Class', 'Sequence', 'Entity Relationship', 'State', 'Mindmap',
      'Architecture', 'Block', 'C4', 'Cynefin Framework', 'Event Modeling', 'Gantt', 'Git', 'Ishikawa',
      'Kanban', 'Packet', 'Pie', 'Quadrant', 'Radar', 'Railroad (ABNF)', 'Railroad (EBNF)', 'Railroad (IR)',
      'Railroad (PEG)', 'Requirement', 'Sankey', 'Swimlane', 'Timeline', 'TreeView', 'Treemap', 'Use Case',
      'User Journey', 'Venn', 'Wardley Maps', 'XY',
    ]);
  });

  it.each([
    ['Class Diagram', 'Class'],
    ['Git Graph', 'Git'],
    ['Pie Chart', 'Pie'],
    ['Railroad Diagram (EBNF)', 'Railroad (EBNF)'],
    ['Wardley Maps', 'Wardley Maps'],
    ['Chart Diagram Graph', 'Chart Graph'],
  ])('%s is grouped as %s', (name, group) => {
    expect(groupName(name)).toBe(group);
  });

  it('puts default examples first and otherwise keeps the catalogue order', () => {
    const ex = (title: string, isDefault?: boolean) => ({ title, code: title, isDefault });
    const groups = sampleGroups([
      { name: 'State Diagram', examples: [ex('a'), ex('b', true), ex('c'), ex('d', true)] },
      { name: 'Empty Diagram', examples: [] },
      { name: '', examples: [ex('x')] },
      { name: 'Pie Chart', examples: [ex('old')] },
      { name: 'Pie Diagram', examples: [ex('new')] },
    ]);
    expect([...groups.keys()]).toEqual(['State', 'Pie']);
    expect(groups.get('State')!.map((e) => e.title)).toEqual(['b', 'd', 'a', 'c']);
    expect(groups.get('Pie')!.map((e) => e.title)).toEqual(['new']);
  });

  it('gives each group a first example that loads, and a single example to Requirement', () => {
    const groups = sampleGroups(diagramData);
    expect(groups.get('Requirement')).toHaveLength(1);
    for (const [name, examples] of groups) expect(examples[0].code.trim(), name).not.toBe('');
  });
});

describe('documentation links', () => {
  const docs = 'https://docs.example';
  it.each([
    ['sequence', 'config', '/syntax/sequenceDiagram.html#configuration', 'sequence'],
    ['sequence', 'code', '/syntax/sequenceDiagram.html', 'sequence'],
    ['mindmap', 'config', '/syntax/mindmap.html', 'mindmap'],
    ['graph', 'code', '/syntax/flowchart.html', 'flowchart'],
    ['flowchart-v2', 'config', '/syntax/flowchart.html#configuration', 'flowchart'],
    ['flowchart-elk', 'code', '/syntax/flowchart.html', 'flowchart'],
    ['class', 'code', '/syntax/classDiagram.html', 'class'],
    ['classDiagram', 'config', '/syntax/classDiagram.html#configuration', 'class'],
    ['stateDiagram', 'code', '/syntax/stateDiagram.html', 'state'],
    ['packet', 'config', '/config/schema-docs/config-defs-packet-diagram-config.html', 'packet'],
    ['info', 'code', '', 'info'],
    ['radar', 'config', '', 'radar'],
    ['constructor', 'code', '', 'constructor'],
    [undefined, 'code', '', ''],
  ] as const)('%s in the %s tab', (type, mode, page, label) => {
    expect(docsLink(docs, mode, type)).toEqual({ href: docs + page, typeLabel: label });
  });

  it('has the 21 rows, every page under the documentation address', () => {
    expect(Object.keys(docsPages)).toHaveLength(21);
    for (const pages of Object.values(docsPages)) {
      expect(pages.code).toMatch(/^\/syntax\/\w+\.html$/);
      if (pages.config) expect(pages.config.startsWith('/')).toBe(true);
    }
    expect(docsDiagramType('timeline')).toBe('timeline');
  });
});
