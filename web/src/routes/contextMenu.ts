// The web view's own context menu shows only over elements that draw a
// menu of their own (marked `data-context-menu-trigger`).

export function suppressDefaultContextMenu(event: MouseEvent): void {
  const target = event.target;
  if (target instanceof Element && target.closest('[data-context-menu-trigger]')) return;
  event.preventDefault();
}
