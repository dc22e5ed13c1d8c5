// Colour literals in Raviviz source ("#rgb", "#rrggbbaa", "rgb(...)",
// "rgba(...)") for the editor's colour picker.
import type { editor, languages } from 'monaco-editor';

export const COLOR_REGEX =
  /#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{4}|[0-9a-fA-F]{3})(?![0-9a-fA-F])|rgba?\([^)]*\)/;

/** A colour as the editor's picker holds it: each channel in 0..1. */
export interface Color {
  red: number;
  green: number;
  blue: number;
  alpha: number;
}

/** A literal's text as a colour, or undefined when it is none. */
export function parseColor(text: string): Color | undefined {
  if (text.startsWith('#')) {
    let digits = text.slice(1);
    if (digits.length === 3 || digits.length === 4) digits = [...digits].map((d) => d + d).join('');
    if (!/^[0-9a-fA-F]+$/.test(digits) || ![6, 8].includes(digits.length)) return undefined;
    const pair = (n: number) => parseInt(digits.slice(2 * n, 2 * n + 2), 16) / 255;
    return { red: pair(0), green: pair(1), blue: pair(2), alpha: digits.length === 8 ? pair(3) : 1 };
  }
  const open = text.indexOf('(');
  const close = text.lastIndexOf(')');
  if (open < 0 || close < open) return undefined;
  const parts = text.slice(open + 1, close).split(',').map((part) => part.trim());
  if (parts.length < 3) return undefined;
  // An empty part reads as 0, as Number('') does; "50%" is not a number.
  const [red, green, blue] = parts.slice(0, 3).map((part) => Number(part) / 255);
  const alpha = parts.length > 3 ? Number(parts[3]) : 1;
  if ([red, green, blue, alpha].some((n) => Number.isNaN(n))) return undefined;
  return { red, green, blue, alpha };
}

/** "#rrggbb", with an alpha pair when alpha is below 1; channels outside 0..1 are clamped. */
export function colorToHex(color: Color): string {
  const pair = (channel: number) =>
    Math.round(Math.min(1, Math.max(0, channel)) * 255)
      .toString(16)
      .padStart(2, '0');
  const rgb = `#${pair(color.red)}${pair(color.green)}${pair(color.blue)}`;
  return color.alpha < 1 ? rgb + pair(color.alpha) : rgb;
}

/** Offers every literal of a document to the colour picker; a picked colour is written as hex. */
export const colorProvider: languages.DocumentColorProvider = {
  provideDocumentColors(model: editor.ITextModel) {
    const matches = model.findMatches(COLOR_REGEX.source, false, true, false, null, false);
    const colors: languages.IColorInformation[] = [];
    for (const match of matches) {
      const color = parseColor(model.getValueInRange(match.range));
      if (color) colors.push({ color, range: match.range });
    }
    return colors;
  },
  provideColorPresentations(_model, info) {
    return [{ label: colorToHex(info.color) }];
  },
};
