import { describe, expect, it, vi } from 'vitest';

// A stand-in library whose configuration is global and whose drawing is
// asynchronous, like the real one; it draws the theme it finds at the end.
const library = vi.hoisted(() => {
  let config: { theme?: string } = {};
  return {
    registerLayoutLoaders: vi.fn(),
    mermaidAPI: { defaultConfig: { secure: ['secure', 'securityLevel'] } },
    initialize: vi.fn((next: { theme?: string }) => (config = next)),
    render: vi.fn(async (id: string, code: string) => {
      await new Promise((resolve) => setTimeout(resolve, 5));
      if (code === 'broken') throw new Error('cannot draw');
      return { svg: `<svg id="${id}">${config.theme}</svg>`, diagramType: 'flowchart-v2' };
    }),
  };
});
vi.mock('mermaid', () => ({ default: library }));

const { renderRaviviz, secureConfigKeys } = await import('./raviviz');

describe('renderRaviviz', () => {
  it('registers the tidy-tree layout once when loaded', () => {
    expect(library.registerLayoutLoaders).toHaveBeenCalledTimes(1);
    const [layouts] = library.registerLayoutLoaders.mock.calls[0];
    expect(layouts.map((layout: { name: string }) => layout.name)).toEqual(['tidy-tree']);
    expect(secureConfigKeys).toEqual(['secure', 'securityLevel']);
  });

  it('draws every call with its own configuration, also when calls overlap or fail', async () => {
    const results = await Promise.allSettled([
      renderRaviviz({ theme: 'dark' }, 'flowchart TD\nA-->B', 'graph-1'),
      renderRaviviz({ theme: 'forest' }, 'broken', 'thumb-1'),
      renderRaviviz({ theme: 'neutral' }, 'flowchart TD\nA-->B', 'thumb-2'),
    ]);
    expect(results.map((r) => (r.status === 'fulfilled' ? r.value.svg : String(r.reason)))).toEqual([
      '<svg id="graph-1">dark</svg>',
      'Error: cannot draw',
      '<svg id="thumb-2">neutral</svg>',
    ]);
  });
});
