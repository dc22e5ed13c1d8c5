import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { draftFileName } from './draftName';
import { EditSync, type PushTarget } from './editSync';
import { ligatureRun } from './ligatures';
import { clipboardRegister } from './vimRegister';

describe('edit push', () => {
  let pushes: [string, PushTarget][];
  let sync: EditSync;
  const tabA: PushTarget = { mode: 'code', tabId: 'a' };
  const tabB: PushTarget = { mode: 'code', tabId: 'b' };

  beforeEach(() => {
    vi.useFakeTimers();
    pushes = [];
    sync = new EditSync((text, target) => pushes.push([text, target]));
  });
  afterEach(() => vi.useRealTimers());

  it('pushes a burst of keystrokes once, 100 ms after the last, with the whole text', () => {
    for (const text of ['f', 'fl', 'flo', 'flow']) {
      sync.userEdit(text, tabA);
      vi.advanceTimersByTime(60);
    }
    expect(pushes).toEqual([]);
    vi.advanceTimersByTime(40);
    expect(pushes).toEqual([['flow', tabA]]);
  });

  it('holds outside changes back for 300 ms after the last keystroke', () => {
    sync.userEdit('a', tabA);
    vi.advanceTimersByTime(299);
    expect(sync.isTyping).toBe(true);
    vi.advanceTimersByTime(1);
    expect(sync.isTyping).toBe(false);
  });

  it.each([
    ['the text last synced', { text: 'same' }],
    ['a flush of the whole model', { text: 'new', isFlush: true }],
    ['a change written from outside', { text: 'new', isApplying: true }],
  ])('ignores %s', (_, { text, ...flags }) => {
    sync.lastSynced = 'same';
    sync.userEdit(text, tabA, flags);
    vi.advanceTimersByTime(1000);
    expect(pushes).toEqual([]);
    expect(sync.isTyping).toBe(false);
  });

  it('pushes an emptied document as ""', () => {
    sync.lastSynced = 'flowchart TD';
    sync.userEdit('', tabA);
    vi.advanceTimersByTime(100);
    expect(pushes).toEqual([['', tabA]]);
  });

  it('delivers a pending push to the tab it was typed in when another tab is edited', () => {
    sync.userEdit('typed in a', tabA);
    sync.flush(); // the shown model changes
    sync.userEdit('typed in b', tabB);
    vi.advanceTimersByTime(100);
    expect(pushes).toEqual([
      ['typed in a', tabA],
      ['typed in b', tabB],
    ]);
  });

  it('never carries one tab\'s text to another even without a flush', () => {
    sync.userEdit('typed in a', tabA);
    sync.userEdit('typed in b', tabB);
    vi.advanceTimersByTime(100);
    expect(pushes).toEqual([
      ['typed in a', tabA],
      ['typed in b', tabB],
    ]);
  });
});

describe('ligature run at the cursor', () => {
  // The cursor is shown as "|" in the names; columns are 1-based.
  it.each([
    ['beside a lone "-"', 'a - b', 4, undefined],
    ['after "-->"', 'A --> B', 6, [3, 6]],
    ['before "-->"', 'A --> B', 3, [3, 6]],
    ['inside "<|--"', 'A <|-- B', 5, [3, 7]],
    ['beside "<|--"', 'A <|-- B', 7, [3, 7]],
    ['away from any', 'A --> B', 2, undefined],
    ['at the line start', '==>', 1, [1, 4]],
  ])('%s', (_, line, column, expected) => {
    expect(ligatureRun(line as string, column as number)).toEqual(expected);
  });
});

describe('draft file name', () => {
  it('writes local date and time with two-digit fields', () => {
    expect(draftFileName(new Date(2025, 2, 7, 9, 4, 5))).toBe('Diagram 2025-03-07 at 09.04.05.mmd');
  });
});

describe('Vim clipboard register', () => {
  it('keeps what was yanked for putting and writes it to the clipboard', () => {
    const written: string[] = [];
    const register = clipboardRegister(async (text) => void written.push(text));
    register.setText('line\n', true);
    expect([register.toString(), register.linewise, register.blockwise]).toEqual(['line\n', true, false]);
    register.pushText('more');
    expect([register.toString(), register.linewise]).toEqual(['more', false]);
    register.clear();
    expect(register.toString()).toBe('');
    expect(written).toEqual(['line\n', 'more']);
  });

  it('still works when the clipboard refuses the write', () => {
    const register = clipboardRegister(() => Promise.reject(new Error('denied')));
    register.setText('x');
    expect(register.toString()).toBe('x');
  });
});
