// Draws the preview's diagram onto a canvas for PNG export and copy: pan
// and zoom are switched off so the preview draws the whole diagram afresh,
// the drawing is copied as an SVG picture and painted at the chosen size,
// and pan and zoom come back afterwards (or after 2000 ms at the latest).
// The SVG export takes the whole drawing the same way.
import { buildExportSvg } from './exportSvg';
import { canvasSize, naturalSize, type PngSizeMode } from './pngSize';

export interface PreviewAccess {
  /** Turns the preview's pan and zoom on or off. */
  setPanZoom(on: boolean): void;
  panZoomIsOn(): boolean;
  /** Settles when the pending or running render has finished. */
  waitForRender(): Promise<void>;
  findSvg(): SVGSVGElement | null;
  rough(): boolean;
  background(): string;
}

export interface PngSize {
  mode: PngSizeMode;
  value: number;
}

const settleMs = 1000;
const restoreMs = 2000;
/** A picture that neither loads nor fails within this long counts as failed. */
const loadTimeoutMs = 15000;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function loadImage(source: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    const timer = setTimeout(() => reject(new Error('the diagram picture did not load')), loadTimeoutMs);
    image.onload = () => {
      clearTimeout(timer);
      resolve(image);
    };
    image.onerror = () => {
      clearTimeout(timer);
      reject(new Error('the diagram picture could not be loaded'));
    };
    image.src = source;
  });
}

/**
 * Hands `work` the whole diagram as the preview draws it without pan and
 * zoom (no transform, its own viewBox). Pan and zoom are off meanwhile and
 * come back once `work` has finished or anything failed, unless something
 * brought them back already. Rejects with "svg not found" without a drawing.
 */
export async function withWholeDrawing<T>(preview: PreviewAccess, work: (svg: SVGSVGElement) => T | Promise<T>): Promise<T> {
  // Labels are measured as they are drawn: not while a font is still loading.
  await document.fonts?.ready;
  preview.setPanZoom(false);
  try {
    await sleep(settleMs);
    await preview.waitForRender();
    const svg = preview.findSvg();
    if (!svg) throw new Error('svg not found');
    return await work(svg);
  } finally {
    if (!preview.panZoomIsOn()) preview.setPanZoom(true);
  }
}

/**
 * The diagram drawn on a canvas of the chosen size. Rejects when there is
 * no drawing ("svg not found"), no 2-D context ("context not found"), a
 * size that gives no picture, or a picture that does not load.
 */
export async function rasterizePreview(event: Event | undefined, size: PngSize, preview: PreviewAccess): Promise<HTMLCanvasElement> {
  event?.stopPropagation();
  event?.preventDefault();
  return withWholeDrawing(preview, async (svg) => {
    const { width, height } = canvasSize(naturalSize(svg), size.mode, size.value);
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d');
    if (!context) throw new Error('context not found');
    context.fillStyle = preview.background();
    context.fillRect(0, 0, width, height);
    const picture = buildExportSvg({ source: svg, width, height, forPng: true, rough: preview.rough(), background: preview.background() });
    // A picture slow to load does not keep pan and zoom off.
    const restoreTimer = setTimeout(() => {
      if (!preview.panZoomIsOn()) preview.setPanZoom(true);
    }, restoreMs);
    try {
      const image = await loadImage(`data:image/svg+xml;base64,${picture}`);
      context.drawImage(image, 0, 0, width, height);
      return canvas;
    } finally {
      clearTimeout(restoreTimer);
    }
  });
}

/** The PNG bytes of a canvas as base64, without the "data:" prefix. */
export function canvasPngBase64(canvas: HTMLCanvasElement): string {
  const url = canvas.toDataURL('image/png');
  return url.slice(url.indexOf(',') + 1);
}
