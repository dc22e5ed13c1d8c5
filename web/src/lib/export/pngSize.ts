// The pixel size of an exported PNG from the diagram's natural size and the
// chosen size mode.

export type PngSizeMode = 'auto' | 'width' | 'height';

export interface Size {
  width: number;
  height: number;
}

/** The size field's range. */
export const minPngSide = 3;
export const maxPngSide = 10000;
/** No canvas side goes beyond this, whatever the mode gives. */
export const maxCanvasSide = 16384;

/**
 * Whole-pixel canvas size: "auto" doubles the natural size, "width" and
 * "height" fix that side to `value` and keep the aspect ratio. Throws when
 * the natural size or the value cannot give a picture (zero, negative, not
 * a number), so that no empty file is written; a value above the field's
 * range is brought into it, and a side is never more than `maxCanvasSide`.
 */
export function canvasSize(natural: Size, mode: PngSizeMode, value: number): Size {
  const { width, height } = natural;
  if (!(width > 0 && height > 0 && Number.isFinite(width) && Number.isFinite(height))) {
    throw new Error(`the diagram has no size (${width} × ${height})`);
  }
  let size: Size;
  if (mode === 'auto') {
    size = { width: width * 2, height: height * 2 };
  } else {
    if (!Number.isFinite(value) || value < 1) throw new Error(`not a picture size: ${value}`);
    const side = Math.min(Math.max(value, minPngSide), maxPngSide);
    size = mode === 'width' ? { width: side, height: (side * height) / width } : { width: (side * width) / height, height: side };
  }
  // A very long diagram is scaled down as a whole to keep within the limit.
  const scale = Math.min(1, maxCanvasSide / Math.max(size.width, size.height));
  const result = { width: Math.floor(size.width * scale), height: Math.floor(size.height * scale) };
  if (result.width < 1 || result.height < 1) throw new Error(`the picture would be empty (${result.width} × ${result.height})`);
  return result;
}

/** The natural size: each side of the viewBox where it is positive, else that side of the drawn box. */
export function naturalSize(svg: SVGSVGElement): Size {
  const box = (svg.getAttribute('viewBox') ?? '').trim().split(/[\s,]+/).map(Number);
  const rect = svg.getBoundingClientRect();
  const side = (fromBox: number | undefined, drawn: number) => (fromBox !== undefined && fromBox > 0 ? fromBox : drawn);
  return { width: side(box[2], rect.width), height: side(box[3], rect.height) };
}
