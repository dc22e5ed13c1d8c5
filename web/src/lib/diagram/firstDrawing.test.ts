import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

async function loaded() {
  vi.resetModules();
  return import('./firstDrawing');
}

/** Names pushed as each promise settles, in order. */
function recorder() {
  const settled: string[] = [];
  return { settled, watch: (name: string, promise: Promise<void>) => void promise.then(() => settled.push(name)) };
}

describe('the order of the start', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('lets loaders go on after the grace period when neither a diagram nor the workspace start comes', async () => {
    const first = await loaded();
    const { settled, watch } = recorder();
    watch('drawing', first.afterFirstDrawing());
    await vi.advanceTimersByTimeAsync(first.firstDrawingGraceMs - 1);
    expect(settled).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toEqual(['drawing']);
  });

  it('does not count the blank state drawn before the start files are read, and goes at once when they bring nothing', async () => {
    const first = await loaded();
    const { settled, watch } = recorder();
    watch('drawing', first.afterFirstDrawing());
    first.firstDrawingDone();
    await vi.advanceTimersByTimeAsync(first.firstDrawingGraceMs - 100);
    expect(settled).toEqual([]);
    first.startFilesOpened();
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toEqual(['drawing']);
  });

  it('holds loaders for a diagram that has come until it is drawn, within a limit', async () => {
    const first = await loaded();
    const { settled, watch } = recorder();
    first.diagramComing();
    first.startFilesOpened();
    watch('limit', first.afterFirstDrawing());
    await vi.advanceTimersByTimeAsync(first.firstDrawingLimitMs - 1);
    expect(settled).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(settled).toEqual(['limit']);

    watch('drawn', first.afterFirstDrawing());
    await vi.advanceTimersByTimeAsync(first.firstDrawingGraceMs + 100);
    expect(settled).toEqual(['limit']);
    first.firstDrawingDone();
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toEqual(['limit', 'drawn']);
  });

  it('holds what loads after the editor until the editor is on screen, within the limit', async () => {
    const first = await loaded();
    const { settled, watch } = recorder();
    watch('shown', first.afterEditorShown());
    first.diagramComing();
    first.firstDrawingDone();
    await vi.advanceTimersByTimeAsync(100);
    expect(settled).toEqual([]);
    first.editorShown();
    await vi.advanceTimersByTimeAsync(0);
    expect(settled).toEqual(['shown']);

    const again = await loaded();
    watch('limit', again.afterEditorShown());
    await vi.advanceTimersByTimeAsync(again.firstDrawingLimitMs);
    expect(settled).toEqual(['shown', 'limit']);
  });
});
