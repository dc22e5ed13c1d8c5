import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { decodeState, encodeState } from './serde';
import type { DiagramState } from './types';

// Validation runs for real unless a test holds it back.
// `slow` stands for parses that take long enough to hold up typing.
const validation = vi.hoisted(() => ({
  hold: undefined as undefined | ((code: string) => Promise<void>),
  slow: false,
  parsed: [] as string[],
}));
vi.mock('./validation', async (importOriginal) => {
  const real = await importOriginal<typeof import('./validation')>();
  return {
    ...real,
    parsesAreSlow: () => validation.slow,
    validateState: async (snapshot: DiagramState) => {
      validation.parsed.push(snapshot.code);
      await validation.hold?.(snapshot.code);
      return real.validateState(snapshot);
    },
  };
});

const fresh = { code: '', grid: true, raviviz: '{}', panZoom: true, rough: false, updateDiagram: true };

/** The module as a newly loaded page sees it, with the given stored record and hash. */
async function loadPage(stored?: string, hash = '') {
  localStorage.clear();
  if (stored !== undefined) localStorage.setItem('codeStore', stored);
  history.replaceState(null, '', `#${hash}`);
  vi.resetModules();
  return import('./state.svelte');
}

type Page = Awaited<ReturnType<typeof loadPage>>;

/** The record as JSON would carry it: fields in order, absent values left out. */
function record(page: Page): Record<string, unknown> {
  return JSON.parse(JSON.stringify(page.diagramState));
}

async function validated(page: Page, renderCount: number | undefined, code?: string) {
  await vi.waitFor(() => {
    expect(page.validatedState.current.renderCount).toBe(renderCount);
    if (code !== undefined) expect(page.validatedState.current.code).toBe(code);
  });
  return page.validatedState.current;
}

describe('diagram state', () => {
  beforeEach(() => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.stubGlobal('confirm', vi.fn(() => true));
  });
  afterEach(() => {
    validation.hold = undefined;
    validation.slow = false;
    validation.parsed = [];
    vi.useRealTimers();
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it('starts fresh with the default record and three merges', async () => {
    const page = await loadPage();
    expect(page.validatedState.current).toMatchObject({ ...fresh, editorMode: 'code', errorMarkers: [] });
    expect(page.validatedState.current.diagramType).toBeUndefined();
    page.initDiagramState();
    expect(Object.keys(record(page))).toEqual([...Object.keys(fresh), 'renderCount']);
    expect(record(page)).toEqual({ ...fresh, renderCount: 3 });
    const result = await validated(page, 3);
    expect(result.editorMode).toBe('code');
    expect(decodeState(result.serialized)).toEqual({ ...fresh, renderCount: 3 });
    expect(localStorage.getItem('codeStore')).toBe(JSON.stringify({ ...fresh, renderCount: 3 }));
    expect(console.error).not.toHaveBeenCalled();
  });

  it('reads the stored record back in its own order and repairs a bad configuration', async () => {
    const page = await loadPage('{"rough":true,"code":"pie","raviviz":"{bad","zoom":2}');
    expect(record(page)).toEqual({ rough: true, code: 'pie', raviviz: '{}', zoom: 2 });
    expect(Object.keys(record(page))).toEqual(['rough', 'code', 'raviviz', 'zoom']);
    expect(record(await loadPage('null'))).toEqual(fresh);
    expect(record(await loadPage('"text"'))).toEqual(fresh);
  });

  it('counts merges but not source edits', async () => {
    const page = await loadPage();
    page.mergeState({ editorMode: 'config' });
    page.setCode('flowchart TD\n  A --> B', { updateDiagram: true });
    expect(record(page)).toMatchObject({ renderCount: 1, updateDiagram: true, editorMode: 'config' });
    page.setCode('flowchart TD\n  A --> C');
    expect(record(page)).toMatchObject({ renderCount: 1, updateDiagram: false });
    page.setConfigText('{"theme":');
    expect(record(page)).toMatchObject({ renderCount: 2, raviviz: '{"theme":' });
    const result = await validated(page, 2);
    expect(result.error).toBeInstanceOf(SyntaxError);
  });

  it('hands pan and zoom over only when asked to reset them', async () => {
    const page = await loadPage();
    page.setCode('graph LR', { resetPanZoom: true, pan: { x: 5, y: -3 }, zoom: 1.5 });
    page.setCode('graph TD');
    expect(record(page)).toMatchObject({ pan: { x: 5, y: -3 }, zoom: 1.5 });
    page.setCode('graph RL', { resetPanZoom: true });
    expect(record(page)).not.toHaveProperty('pan');
    expect(record(page)).not.toHaveProperty('zoom');
  });

  it('flips the theme with the colour mode without counting a merge', async () => {
    const page = await loadPage();
    page.setConfigText('{"theme":"forest"}');
    page.flipConfigTheme(true);
    expect(page.diagramState.raviviz).toBe('{\n  "theme": "dark"\n}');
    page.flipConfigTheme(false);
    expect(page.diagramState.raviviz).toBe('{\n  "theme": "default"\n}');
    expect(page.diagramState.renderCount).toBe(1);
    page.setConfigText('{"theme": "dar');
    expect(() => page.flipConfigTheme(true)).not.toThrow();
    expect(page.diagramState.raviviz).toBe('{"theme": "dar');
  });

  it('publishes only the latest change when validations finish out of order', async () => {
    const page = await loadPage();
    const release = new Map<string, () => void>();
    validation.hold = (code) => new Promise((resolve) => release.set(code, resolve));
    page.setCode('first');
    page.setCode('second');
    await vi.waitFor(() => expect(release.size).toBe(2));
    release.get('second')!();
    await validated(page, undefined, 'second');
    release.get('first')!();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(page.validatedState.current.code).toBe('second');
  });

  it.each([
    // The drawing's parse is taken: the type it noted is the one validated.
    ['drawn', 'flowchart TD\n  A --> B', 'noted by the drawing'],
    ['that cannot be parsed', 'flowchart TD\n  A -->', undefined],
  ])('holds the start until told, then draws the latest source at once and validates it once drawn: a source %s', async (_, code, noted) => {
    const page = await loadPage('{"code":"graph LR\\n  Last --> Session"}');
    const { firstDrawingDone, diagramComing } = await import('./firstDrawing');
    const { noteParsed } = await import('./validation');
    let known = () => {};
    page.holdFirstDiagram(new Promise<void>((resolve) => (known = resolve)));
    expect(page.validatedState.current).toMatchObject({ code: 'graph LR\n  Last --> Session', pending: true });
    page.setCode('   ');
    page.setCode(code);
    // Held: neither parsed nor to be drawn.
    expect(page.validatedState.current).toMatchObject({ code, pending: true });
    expect(validation.parsed).toEqual([]);
    known();
    await vi.waitFor(() => expect(page.validatedState.current).toMatchObject({ code, unchecked: true, errorMarkers: [] }));
    expect(page.validatedState.current.pending).toBeUndefined();
    expect(validation.parsed).toEqual([]);

    if (noted) noteParsed(code, '{}', noted);
    diagramComing();
    firstDrawingDone();
    await vi.waitFor(() => expect(page.validatedState.current.unchecked).toBeUndefined());
    const result = page.validatedState.current;
    expect(result.code).toBe(code);
    if (noted) expect(result).toMatchObject({ diagramType: noted, error: undefined });
    else expect(result.error?.message).toMatch(/^Parse error on line/);

    // Only the first diagram is drawn unchecked.
    page.setCode('graph LR');
    expect(validation.parsed.at(-1)).toBe('graph LR');
    await vi.waitFor(() => expect(page.validatedState.current).toMatchObject({ code: 'graph LR', diagramType: 'flowchart-v2' }));
  });

  it('keeps editing when storage is full', async () => {
    const page = await loadPage();
    vi.stubGlobal('localStorage', {
      getItem: () => null,
      setItem: () => {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      },
    });
    expect(() => page.setCode('sequenceDiagram\n  A->>B: hi')).not.toThrow();
    const result = await validated(page, undefined, 'sequenceDiagram\n  A->>B: hi');
    expect(result.diagramType).toBe('sequence');
  });

  it('parses, stores and links long slow source only once edits pause', async () => {
    vi.useFakeTimers();
    const page = await loadPage();
    const replace = vi.spyOn(history, 'replaceState');
    page.startHashSync();
    validation.slow = true;
    // Longer than a useful link.
    const long = 'flowchart TD\n' + '  A --> B\n'.repeat(7000);
    const stored = () => JSON.parse(localStorage.getItem('codeStore') ?? '{}').code;
    for (const edit of ['1', '2', '3']) {
      page.setCode(long + edit);
      await vi.advanceTimersByTimeAsync(300);
    }
    expect(validation.parsed.filter((code) => code.startsWith(long))).toEqual([]);
    expect(page.validatedState.current).toMatchObject({ code: long + '3', pending: true });
    expect(stored()).not.toBe(long + '3');
    await vi.advanceTimersByTimeAsync(200);
    expect(stored()).toBe(long + '3');
    await vi.advanceTimersByTimeAsync(499);
    expect(validation.parsed.filter((code) => code.startsWith(long))).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(validation.parsed.filter((code) => code.startsWith(long))).toEqual([long + '3']);
    await vi.waitFor(() => expect(page.validatedState.current.pending).toBeUndefined());
    expect(page.validatedState.current.code).toBe(long + '3');
    await vi.advanceTimersByTimeAsync(250);
    // The address holds no link for it.
    expect(replace.mock.calls.at(-1)?.[2]).not.toContain('#');
    // A short source is parsed at once again.
    page.setCode('flowchart TD\n  A --> B');
    expect(validation.parsed.at(-1)).toBe('flowchart TD\n  A --> B');
  });

  it.each([
    ['typed in the editor', true, []],
    ['put in from elsewhere (a file opened, a tab shown)', false, ['1', '2', '3']],
  ])('parses long source %s that parsed quickly before: after the pause or at once', async (_case, typed, parsedAtOnce) => {
    vi.useFakeTimers();
    const page = await loadPage();
    const long = 'flowchart TD\n' + '  A --> B\n'.repeat(7000);
    const parsedLong = () => validation.parsed.filter((code) => code.startsWith(long)).map((code) => code.slice(long.length));
    for (const edit of ['1', '2', '3']) {
      page.setCode(long + edit, { typed });
      await vi.advanceTimersByTimeAsync(150);
    }
    expect(parsedLong()).toEqual(parsedAtOnce);
    await vi.advanceTimersByTimeAsync(1000);
    expect(parsedLong()).toEqual(typed ? ['3'] : parsedAtOnce);
    await vi.waitFor(() => expect(page.validatedState.current.pending).toBeUndefined());
    expect(page.validatedState.current.code).toBe(long + '3');
  });

  it('writes the hash once per burst of changes, with the last state', async () => {
    vi.useFakeTimers();
    const page = await loadPage();
    const replace = vi.spyOn(history, 'replaceState');
    page.startHashSync();
    for (let i = 1; i <= 5; i++) {
      page.setCode(' '.repeat(i));
      await vi.advanceTimersByTimeAsync(40);
    }
    expect(replace).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(250);
    expect(replace).toHaveBeenCalledTimes(1);
    expect(replace.mock.calls[0][2]).toBe(`#${page.validatedState.current.serialized}`);
    expect(decodeState(page.validatedState.current.serialized)).toMatchObject({ code: '     ' });
  });
});

describe('loading a link', () => {
  beforeEach(() => {
    vi.spyOn(console, 'log').mockImplementation(() => {});
    vi.spyOn(console, 'error').mockImplementation(() => {});
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it('merges the carried fields, view included, but never prototype keys', async () => {
    const link = JSON.parse(
      '{"code":"graph LR\\n  A --> B","__proto__":{"grid":false},"constructor":{"x":1},"pan":{"x":10,"y":20},"zoom":3,"extra":"kept","renderCount":99}',
    );
    const page = await loadPage(undefined, encodeState(link));
    page.initDiagramState();
    expect(record(page)).toEqual({
      ...fresh,
      code: 'graph LR\n  A --> B',
      renderCount: 3,
      pan: { x: 10, y: 20 },
      zoom: 3,
      extra: 'kept',
    });
    expect(Object.getPrototypeOf(page.diagramState)).toBe(Object.prototype);
    expect(Object.hasOwn(page.diagramState, 'constructor')).toBe(false);
    expect(page.diagramState.grid).toBe(true);
  });

  it.each([
    ['an unknown type', 'png:x', 'Unknown serde type: png'],
    ['a value that is not a record', encodeState([1, 2]), 'does not hold a record'],
    ['a configuration of JSON null', encodeState({ code: 'pie', raviviz: 'null' }), 'not a JSON object'],
    ['bad compressed data', 'pako:AAAA', 'Invalid compressed data'],
  ])('shows the fallback diagram for %s', async (_case, hash, message) => {
    const page = await loadPage('{"code":"pie","raviviz":"{\\"theme\\":\\"dark\\"}","grid":false}');
    page.loadFromHash(hash);
    expect(record(page)).toEqual({ code: page.fallbackDiagram, raviviz: '{}', grid: false, renderCount: 1 });
    expect(console.error).toHaveBeenCalledWith('[DiagramState] Init error', expect.objectContaining({ message: expect.stringContaining(message) }));
  });

  it('loads a new link in the address even when the mirror write replaced it before the event', async () => {
    const page = await loadPage();
    page.initDiagramState();
    // The handler is called directly: the test's window delivers address events of its own.
    let follow: ((event: HashChangeEvent) => void) | undefined;
    vi.spyOn(window, 'addEventListener').mockImplementation((type: string, listener: unknown) => {
      if (type === 'hashchange') follow = listener as (event: HashChangeEvent) => void;
    });
    page.followAddressLinks();
    page.setCode('pie');
    await validated(page, 3, 'pie');
    // The user went to a link, but the mirror of the last change has written
    // the address again before the event is handled.
    history.replaceState(null, '', `#${page.validatedState.current.serialized}`);
    const link = encodeState({ code: 'graph LR\n  A --> B', raviviz: '{}' });
    follow?.(new HashChangeEvent('hashchange', { newURL: `${location.origin}${location.pathname}#${link}` }));
    expect(page.diagramState.code).toBe('graph LR\n  A --> B');
  });

  it('leaves the state alone for an empty hash', async () => {
    const page = await loadPage('{"code":"pie","raviviz":"{}"}');
    page.loadFromHash('');
    expect(record(page)).toEqual({ code: 'pie', raviviz: '{}', renderCount: 1 });
    expect(console.error).not.toHaveBeenCalled();
  });

  it('asks before taking unsafe configuration from a link', async () => {
    const confirm = vi.fn(() => true);
    vi.stubGlobal('confirm', confirm);
    const page = await loadPage();
    page.loadFromHash(encodeState({ code: 'pie', raviviz: '{"securityLevel":"loose","theme":"neo"}' }, 'base64'));
    expect(confirm).toHaveBeenCalledTimes(1);
    expect(page.diagramState.raviviz).toBe('{\n  "theme": "neo"\n}');
  });
});
