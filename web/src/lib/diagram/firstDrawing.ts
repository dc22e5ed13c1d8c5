// The order of the page's start: the first drawing of a diagram, then the
// code editor, then the agent panel, so that a diagram opened at start-up is
// not held behind the editor's code, nor the editor behind the panel's.
//
// A drawing counts once a diagram has come (source that is not blank): the
// blank state drawn while the start-up files are still being read does not.
// When the workspace's start has opened nothing to draw, loaders go at once.

/** How long loaders wait for a diagram to come when neither one nor the workspace's start has come. */
export const firstDrawingGraceMs = 2000;
/** The longest loaders wait for the drawing of a diagram that has come. */
export const firstDrawingLimitMs = 10000;

let settle: () => void = () => {};
const drawn = new Promise<void>((resolve) => (settle = resolve));
let coming = false;

const delay = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Reports that a diagram is on its way to the preview (source that is not blank). */
export function diagramComing(): void {
  coming = true;
}

/** Reports that a drawing has finished, or has failed; it counts once a diagram has come. */
export function firstDrawingDone(): void {
  if (coming) settle();
}

/** Reports that the workspace's start is over: with no diagram come, there is nothing to wait for. */
export function startFilesOpened(): void {
  if (!coming) settle();
}

/**
 * Settles after the first drawing of a diagram, or once the workspace's
 * start has brought none; when neither has happened within
 * `firstDrawingGraceMs` and no diagram has come, then; when one has, at most
 * `firstDrawingLimitMs` from now.
 */
export function afterFirstDrawing(): Promise<void> {
  const grace = delay(firstDrawingGraceMs).then(() => (coming ? delay(firstDrawingLimitMs - firstDrawingGraceMs) : undefined));
  return Promise.race([drawn, grace]);
}

let shown: () => void = () => {};
const editorOnScreen = new Promise<void>((resolve) => (shown = resolve));

/** Reports that the code editor is on screen, or that it could not load. */
export function editorShown(): void {
  shown();
}

/**
 * Settles once the code editor is on screen, so that what loads after it
 * (the agent panel) does not hold it up; at most `firstDrawingLimitMs` from now.
 */
export function afterEditorShown(): Promise<void> {
  return Promise.race([editorOnScreen, delay(firstDrawingLimitMs)]);
}
