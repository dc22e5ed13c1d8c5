// Puts an example into the editor: the preview fits the new diagram, and an
// active tab takes the code (and turns dirty if it differs from the file).
import { setCode } from '$lib/diagram/state.svelte';
import { fileState } from '$lib/workspace/fileState.svelte';

export function loadSample(code: string): void {
  setCode(code, { resetPanZoom: true, updateDiagram: true });
  const tab = fileState.activeTab;
  if (tab) fileState.updateTabCode(tab.id, code);
}
