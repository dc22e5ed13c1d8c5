// The page's one diagram state: stored under "codeStore", validated after
// every change, mirrored in the URL hash and loaded from links.
import { untrack } from 'svelte';
import { persistedValue, readStored, writeStored } from '$lib/storage.svelte';
import { stripUnsafeConfig } from './configSafety';
import { flipThemeText } from './configTheme';
import { createHashWriter, type HashWriter } from './hashWriter';
import { decodeState } from './serde';
import type { DiagramState, Pan, ValidatedState } from './types';
import { afterFirstDrawing, diagramComing, firstDrawingLimitMs } from './firstDrawing';
import { holdChange, quietWindowMs } from './renderThrottle';
import { parsesAreSlow, pendingState, uncheckedState, unvalidatedState, validateState } from './validation';

export { encodeState, decodeState } from './serde';
export { stripUnsafeConfig } from './configSafety';

const storeKey = 'codeStore';

export const defaultState: Readonly<DiagramState> = Object.freeze({
  code: '',
  grid: true,
  raviviz: '{}',
  panZoom: true,
  rough: false,
  updateDiagram: true,
});

/** Where a broken diagram link can be reported. */
export const issueTrackerUrl =
  'https://github.com/quillmap/quillmap/issues/new?title=Broken%20diagram%20link&body=Paste%20the%20broken%20link%20here.';

/** Shown when a diagram link cannot be read. */
export const fallbackDiagram = [
  'flowchart TD',
  '    A[Loading URL failed. We can try to figure out why.] -->|Decode JSON| B(Please check the console to see the JSON and error details.)',
  '    B --> C{Is the JSON correct?}',
  '    C -->|Yes| D(Please Click here to Raise an issue in github.<br/>Including the broken link in the issue <br/> will speed up the fix.)',
  '    C -->|No| E{Did someone <br/>send you this link?}',
  '    E -->|Yes| F[Ask them to send <br/>you the complete link]',
  '    E -->|No| G{Did you copy <br/> the complete URL?}',
  '    G --> |Yes| D',
  '    G --> |"No :("| H(Try using the Timeline tab in History <br/>from same browser you used to create the diagram.)',
  `    click D href "${issueTrackerUrl}" "Raise issue"`,
].join('\n');

interface Migration {
  name: string;
  run(): void;
}

/** Changes to stored data, applied once each, in order, at start-up. */
const migrations: Migration[] = [];

const migrationState = persistedValue<{ version: number }>('migrations', { version: -1 });

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function startRecord(): DiagramState {
  const stored = readStored<unknown>(storeKey, null);
  const record = isRecord(stored) ? (stored as DiagramState) : { ...defaultState };
  if (!record.raviviz) {
    record.raviviz = '{}';
  } else {
    try {
      JSON.parse(record.raviviz);
    } catch {
      record.raviviz = '{}';
    }
  }
  return record;
}

const state: DiagramState = $state(startRecord());

/** The live diagram record; change it only through the operations of this module. */
export const diagramState: Readonly<DiagramState> = state;

let validated: ValidatedState = $state.raw(unvalidatedState($state.snapshot(state) as DiagramState));

/** The latest validation result, which every view reads. */
export const validatedState = {
  get current(): ValidatedState {
    return validated;
  },
};

let hashWriter: HashWriter | undefined;
let changeCount = 0;
let publishedChange = 0;
let mergeCount = 0;

/**
 * Records with more source than this are stored once changes pause, and are
 * not mirrored in the address: a link that long is of no use to anyone, and
 * compressing it on every change holds up typing.
 */
export const largeSourceChars = 64 * 1024;
const storeDelayMs = 500;

const sourceLength = (record: DiagramState) => record.code.length + (record.raviviz?.length ?? 0);
const isLarge = (record: DiagramState) => sourceLength(record) > largeSourceChars;

let pendingStore: DiagramState | undefined;
let storeTimer: ReturnType<typeof setTimeout> | undefined;

/** Writes a stored record that still waits for a pause; the page calls it before it goes. */
export function flushStoredState(): void {
  clearTimeout(storeTimer);
  if (pendingStore) writeStored(storeKey, pendingStore);
  pendingStore = undefined;
}

function store(snapshot: DiagramState): void {
  pendingStore = snapshot;
  clearTimeout(storeTimer);
  if (isLarge(snapshot)) storeTimer = setTimeout(flushStoredState, storeDelayMs);
  else flushStoredState();
}

function publish(thisChange: number, result: ValidatedState): void {
  // A validation that finishes after a newer change's result is stale.
  if (thisChange < publishedChange) return;
  publishedChange = thisChange;
  validated = result;
  hashWriter?.write(() => (isLarge(result) ? null : result.serialized));
}

// Long source that takes long to parse is parsed once edits pause, not on
// every change: its edits get results marked `pending` meanwhile. Source
// typed in the editor that is too long for a link is not parsed while the
// user types, however fast the last parses were: one parse of it holds up
// every key typed meanwhile.
const deferredSourceChars = 16 * 1024;
let latestSource = { code: state.code, raviviz: state.raviviz };
let parsedSource: { code: string; raviviz: string } | undefined;
let lastEditAt = -Infinity;
let parseTimer: ReturnType<typeof setTimeout> | undefined;
// A timer may fire a little before its time by the page clock.
const timerSlackMs = 10;

function validate(thisChange: number, snapshot: DiagramState): void {
  clearTimeout(parseTimer);
  parsedSource = { code: snapshot.code, raviviz: snapshot.raviviz };
  void validateState(snapshot).then((result) => publish(thisChange, result));
}

// At the page's start the source to show first may not be known yet (the
// files the program was started with are still being read): until it is,
// changes are neither parsed nor drawn, so that the diagram of the last
// session is not drawn in the way of the file's. The first diagram is then
// drawn before it is validated: the drawing parses the source anyway, and a
// parse of its own first would hold the first picture up by about as long
// again (a tenth of a second for a hundred nodes). Its validation follows
// the first drawing.
let startHeld = false;
let drawFirstUnchecked = false;

/**
 * Holds parsing and drawing until `known` settles (the page knows what it
 * starts on), at most `firstDrawingLimitMs`, then draws the latest source at
 * once and validates it after.
 */
export function holdFirstDiagram(known: Promise<unknown>): void {
  startHeld = true;
  drawFirstUnchecked = true;
  publish(++changeCount, pendingState($state.snapshot(state) as DiagramState, validated));
  const release = () => {
    startHeld = false;
    commit($state.snapshot(state) as DiagramState, false);
  };
  const limit = new Promise((resolve) => setTimeout(resolve, firstDrawingLimitMs));
  Promise.race([known, limit]).then(release, release);
}

function commit(snapshot: DiagramState, typed: boolean): void {
  const thisChange = ++changeCount;
  if (snapshot.code.trim() !== '') diagramComing();
  const now = performance.now();
  const edited = snapshot.code !== latestSource.code || snapshot.raviviz !== latestSource.raviviz;
  latestSource = { code: snapshot.code, raviviz: snapshot.raviviz };
  if (edited) lastEditAt = now;
  const parsed = parsedSource?.code === snapshot.code && parsedSource.raviviz === snapshot.raviviz;
  if (startHeld) {
    publish(thisChange, pendingState(snapshot, validated));
    return;
  }
  const slow = (typed && isLarge(snapshot)) || (sourceLength(snapshot) > deferredSourceChars && parsesAreSlow());
  if (drawFirstUnchecked && snapshot.code.trim() !== '') {
    // Only the page's first diagram: one too long to parse at once is
    // validated as always, and so is every later one.
    drawFirstUnchecked = false;
    if (!parsed && !slow) {
      publish(thisChange, uncheckedState(snapshot));
      void afterFirstDrawing().then(() => validate(++changeCount, $state.snapshot(state) as DiagramState));
      return;
    }
  }
  if (parsed || !slow || (!edited && now - lastEditAt >= quietWindowMs - timerSlackMs)) {
    validate(thisChange, snapshot);
    return;
  }
  publish(thisChange, pendingState(snapshot, validated));
  // While drawings are held, the throttle's retry after the pause validates
  // the latest state; otherwise the pause is waited for here.
  if (edited && !holdChange()) {
    clearTimeout(parseTimer);
    parseTimer = setTimeout(() => validate(++changeCount, $state.snapshot(state) as DiagramState), quietWindowMs);
  }
}

/** Applies a change, stores the record and validates it; the caller's context does not track the state. */
function update(change: (record: DiagramState) => void, typed = false): void {
  untrack(() => {
    change(state);
    const snapshot = $state.snapshot(state) as DiagramState;
    store(snapshot);
    commit(snapshot, typed);
  });
}

// Keys that would reach the record's prototype machinery instead of its fields.
const blockedKeys = new Set(['__proto__', 'constructor']);

function merge(record: DiagramState, fields: Record<string, unknown>): void {
  mergeCount++;
  for (const key of Object.keys(fields)) {
    if (!blockedKeys.has(key)) record[key] = fields[key];
  }
  record.renderCount = mergeCount;
}

/** Merges fields into the diagram state and counts the merge in `renderCount`. */
export function mergeState(fields: Partial<DiagramState>): void {
  update((record) => merge(record, fields));
}

export interface SetCodeOptions {
  updateDiagram?: boolean;
  /** Replace the preview's pan and zoom with `pan` and `zoom` (omitted values clear them). */
  resetPanZoom?: boolean;
  pan?: Pan;
  zoom?: number;
  /** Typed in the editor: long source is parsed once typing pauses. */
  typed?: boolean;
}

/** Puts new source in; `renderCount` stays as it is. */
export function setCode(code: string, options: SetCodeOptions = {}): void {
  update((record) => {
    if (options.resetPanZoom) {
      record.pan = options.pan;
      record.zoom = options.zoom;
    }
    record.code = code;
    record.updateDiagram = options.updateDiagram ?? false;
  }, options.typed);
}

/** Puts new configuration text in, as typed. */
export function setConfigText(text: string): void {
  mergeState({ raviviz: text });
}

/** Switches the configuration's theme to its dark or light twin. */
export function flipConfigTheme(isDark: boolean): void {
  update((record) => {
    record.raviviz = flipThemeText(record.raviviz, isDark);
  });
}

function readLink(text: string): Record<string, unknown> {
  const record = decodeState(text);
  if (!isRecord(record)) throw new Error('The diagram link does not hold a record');
  if ('code' in record && typeof record.code !== 'string') {
    throw new Error('The diagram link holds source that is not text');
  }
  const config = record.raviviz;
  record.raviviz = stripUnsafeConfig(config === undefined || config === '' ? '{}' : (config as string | object));
  return record;
}

/** Replaces the state from a link (the URL hash without its "#"). */
export function loadFromHash(text: string): void {
  console.log('[DiagramState]', `Loading '${text}'`);
  update((record) => {
    let fields: Record<string, unknown>;
    try {
      fields = readLink(text);
    } catch (error) {
      fields = $state.snapshot(record) as Record<string, unknown>;
      if (text !== '') {
        console.error('[DiagramState] Init error', error);
        fields.code = fallbackDiagram;
        fields.raviviz = '{}';
      }
    }
    merge(record, fields);
  });
}

/** Starts mirroring the validated state in the URL hash; a later call replaces the writer. */
export function startHashSync(): void {
  hashWriter?.cancel();
  hashWriter = createHashWriter();
  const current = validated;
  hashWriter.write(() => (isLarge(current) ? null : current.serialized));
}

function runMigrations(): void {
  const last = migrations.length - 1;
  const stored = migrationState.current?.version;
  const version = typeof stored === 'number' && Number.isInteger(stored) ? stored : -1;
  if (version === last) return;
  console.log('[DiagramState]', `Current migration version: v${version}. Migrating to v${last}.`);
  for (let n = version + 1; n <= last; n++) {
    console.log('[DiagramState]', `Applying migration ${n}: ${migrations[n].name}.`);
    migrations[n].run();
    migrationState.current = { version: n };
  }
}

/**
 * Reloads the diagram from each new link in the address, through `open`
 * (`initDiagramState` unless the page routes links elsewhere first). The
 * link is taken from the navigation itself: a mirror write still pending
 * from the last change may replace the address before the event is handled,
 * and would put the old diagram back.
 */
export function followAddressLinks(open: (hash: string) => void = initDiagramState): void {
  window.addEventListener('hashchange', (event) => open(new URL(event.newURL).hash));
}

/** Start-up: migrations, the link in the hash (the address's own by default), then the hash mirror. */
export function initDiagramState(hash: string = window.location.hash): void {
  runMigrations();
  loadFromHash(hash.replace(/^#/, ''));
  mergeState({ updateDiagram: true });
  startHashSync();
  update((record) => merge(record, record.panZoom === true ? {} : { panZoom: true }));
}
