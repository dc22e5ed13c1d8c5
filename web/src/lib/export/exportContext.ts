// The export handlers wired to the page: the preview, the diagram state,
// the host's files, dialogs and clipboard, and the toast layer.
import { toast } from 'svelte-sonner';
import { fs, invoke, opener, path } from '$lib/host';
import { diagramState, mergeState } from '$lib/diagram/state.svelte';
import { waitForRender } from '$lib/diagram/renderThrottle';
import { fileState } from '$lib/workspace/fileState.svelte';
import { fsService } from '$lib/workspace/fsService';
import type { ExportContext } from './actions';
import { exportFolder } from './exportFolder.svelte';
import { pageBackground, renderedSvg } from './exportSvg';
import { exportFileName } from './fileName';

export const pageExportContext: ExportContext = {
  preview: {
    setPanZoom: (on) => mergeState({ panZoom: on }),
    panZoomIsOn: () => diagramState.panZoom !== false,
    waitForRender,
    findSvg: () => renderedSvg(),
    rough: () => diagramState.rough === true,
    background: pageBackground,
  },
  folders: {
    storedFolder: () => exportFolder.stored,
    systemFolder: () => exportFolder.system,
    downloadDir: path.downloadDir,
    join: (folder, name) => path.join(folder, name),
    exists: fs.exists,
    confirm: fsService.confirmDialog,
    write: fsService.writeBinaryFile,
    reveal: opener.revealItemInDir,
  },
  notices: {
    info: (text, { durationMs, action }) => toast(text, { duration: durationMs, action: { label: action.label, onClick: action.run } }),
    error: (text) => toast.error(text),
  },
  fileName: (extension) => exportFileName(fileState.activeTab?.name, extension),
  copyPng: (pngBase64) => invoke('copy_image_to_clipboard', { pngBase64 }),
};
