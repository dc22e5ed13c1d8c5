// Records shared by the diagram state, validation and the views that read them.

export type EditorMode = 'code' | 'config';

export interface Pan {
  x: number;
  y: number;
}

/**
 * The page's diagram record. Fields keep the order in which they were first
 * set; fields carried by a loaded link that are not listed here stay in it.
 */
export interface DiagramState {
  code: string;
  /** Raviviz configuration as JSON text. */
  raviviz: string;
  grid: boolean;
  panZoom: boolean;
  rough: boolean;
  updateDiagram: boolean;
  editorMode?: EditorMode;
  pan?: Pan;
  zoom?: number;
  renderCount?: number;
  [field: string]: unknown;
}

/** An editor marker, shaped like the code editor's own marker data. */
export interface ErrorMarker {
  startLineNumber: number;
  startColumn: number;
  endLineNumber: number;
  endColumn: number;
  message: string;
  severity: number;
}

/** The error severity of the code editor's markers. */
export const errorSeverity = 8;

/** A diagram state with what its validation found out. */
export interface ValidatedState extends DiagramState {
  editorMode: EditorMode;
  error?: Error;
  errorMarkers: ErrorMarker[];
  serialized: string;
  diagramType?: string;
  /**
   * The source is not parsed yet (edits of a slow source wait for a pause):
   * `diagramType`, `error` and `errorMarkers` are those of the last parse.
   */
  pending?: boolean;
  /**
   * The source is not parsed yet, but may be drawn: the drawing parses it
   * too, and its validation follows the drawing.
   */
  unchecked?: boolean;
}
