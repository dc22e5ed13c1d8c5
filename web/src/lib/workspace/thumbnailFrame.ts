// Draws thumbnails in a hidden same-origin frame of the page, which holds
// its own copy of the diagram library (see thumbnailFrameEntry.ts). The
// frame is made on the first drawing and removed after a quiet minute, so
// its memory is only held while pictures are being made. The first picture
// is drawn in the page, and the frame is started once it is painted
// (loading its library holds the page's thread a while); until the frame is ready, and
// where it cannot start, drawings are made in the page itself.

import { parseRaviviz, renderRaviviz, type RavivizConfig } from '$lib/diagram/raviviz';
import type { ThumbnailRenderer } from './thumbnailFrameEntry';

const idleMs = 60_000;
const startTimeoutMs = 30_000;

let frame: HTMLIFrameElement | undefined;
let renderer: Promise<ThumbnailRenderer | null> | undefined;
/** The frame's renderer once it has started. */
let started: ThumbnailRenderer | null = null;
let idleTimer: ReturnType<typeof setTimeout> | undefined;
/** Drawings under way; the frame is never removed for being idle under one. */
let drawing = 0;

function removeWhenIdle(): void {
  clearTimeout(idleTimer);
  idleTimer = setTimeout(() => drawing === 0 && stopThumbnailFrame(), idleMs);
}

async function startFrame(): Promise<ThumbnailRenderer | null> {
  const { entryUrl, frameMarker, rendererKey } = await import('./thumbnailFrameEntry');
  const made = document.createElement('iframe');
  made.setAttribute(frameMarker, '');
  made.setAttribute('aria-hidden', 'true');
  made.tabIndex = -1;
  // Laid out (the library measures text) but never seen or hit.
  made.style.cssText =
    'position:fixed;left:-20000px;top:0;width:1200px;height:900px;border:0;visibility:hidden;pointer-events:none;contain:strict';
  document.body.append(made);
  frame = made;
  const win = made.contentWindow;
  const doc = made.contentDocument;
  if (!win || !doc) return null;
  const ready = new Promise<ThumbnailRenderer | null>((resolve) => {
    const timer = setTimeout(() => resolve(null), startTimeoutMs);
    win.addEventListener(rendererKey, () => {
      clearTimeout(timer);
      resolve((win as unknown as Record<string, ThumbnailRenderer>)[rendererKey] ?? null);
    });
    const script = doc.createElement('script');
    script.type = 'module';
    script.src = entryUrl;
    script.onerror = () => {
      clearTimeout(timer);
      resolve(null);
    };
    doc.head.append(script);
  });
  return ready;
}

/** Starts the frame once; `started` is set when it is ready. */
function startFrameOnce(): void {
  if (renderer) return;
  const starting = startFrame().catch((error: unknown) => {
    console.warn('[ThumbnailGrid] thumbnail frame failed; drawing in the page', error);
    return null;
  });
  renderer = starting;
  // Removed after a quiet minute, also when no drawing follows its start.
  removeWhenIdle();
  void starting.then((ready) => {
    if (renderer === starting) started = ready;
  });
}

let prepared = false;

/**
 * Loads the flowchart code of the page's library, where the first pictures
 * are drawn, so that it is ready by the time the folder is listed and the
 * first file read. Once per page; a failure is the first drawing's to report.
 */
export function prepareThumbnails(): void {
  if (prepared) return;
  prepared = true;
  parseRaviviz('flowchart LR\n  a --> b').catch(() => undefined);
}

/** Removes the frame and its copy of the library now. */
export function stopThumbnailFrame(): void {
  clearTimeout(idleTimer);
  frame?.remove();
  frame = undefined;
  renderer = undefined;
  started = null;
  drawing = 0;
}

/** Draws `code` for a thumbnail under the element id `id`; resolves with the SVG markup. */
export async function renderThumbnail(config: RavivizConfig, code: string, id: string): Promise<string> {
  clearTimeout(idleTimer);
  drawing++;
  try {
    if (started) return await started.render(JSON.stringify(config), code, id);
    return (await renderRaviviz(config, code, id)).svg;
  } finally {
    // After the picture is painted: the frame's start holds the page's thread.
    drawing = Math.max(0, drawing - 1);
    if (!renderer) requestAnimationFrame(() => setTimeout(startFrameOnce, 0));
    removeWhenIdle();
  }
}
