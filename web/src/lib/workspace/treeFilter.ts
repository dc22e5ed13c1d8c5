// Which tree nodes a search shows: files whose name contains the query,
// folders whose name does or that hold a match in their loaded children.

import type { TreeNode } from './fileState.svelte';

function matches(node: TreeNode, query: string): boolean {
  if (node.name.toLowerCase().includes(query)) return true;
  return node.isDir && node.children.some((child) => matches(child, query));
}

export function filterNodes(nodes: TreeNode[], query: string): TreeNode[] {
  const q = query.toLowerCase();
  return q === '' ? nodes : nodes.filter((node) => matches(node, q));
}
