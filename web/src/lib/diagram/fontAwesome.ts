// Font Awesome for "fa:" icons in diagrams: the stylesheet ships with the web
// UI and loads as its own module the first time a preview is created.

let stylesheet: Promise<unknown> | undefined;

/** Starts loading the icon stylesheet (once per page). */
export function loadFontAwesome(): Promise<unknown> {
  stylesheet ??= import('@fortawesome/fontawesome-free/css/all.min.css');
  return stylesheet;
}

/** An icon reference such as "fa:fa-car" or "fab:fa-github". */
export const fontAwesomeIcon = /fa[blrs]?:fa-[\w-]+/;

/**
 * Settles once the stylesheet is in and every font of the document has
 * finished loading; fonts that fail are ignored.
 */
export async function waitForFontAwesomeToLoad(): Promise<void> {
  await loadFontAwesome().catch((error: unknown) => console.warn('[DiagramView] icon stylesheet failed', error));
  const fonts = [...document.fonts];
  await Promise.all(fonts.map((font) => font.load().catch(() => undefined)));
  await document.fonts.ready;
}
