import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { throttle } from './throttle';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

it('calls at once, then at most once per window, ending with the last call of a burst', () => {
  const calls: number[] = [];
  const report = throttle((n: number) => calls.push(n), 200);
  report(1);
  report(2);
  report(3);
  expect(calls).toEqual([1]);
  vi.advanceTimersByTime(200);
  expect(calls).toEqual([1, 3]);
  report(4);
  expect(calls).toEqual([1, 3]);
  vi.advanceTimersByTime(200);
  expect(calls).toEqual([1, 3, 4]);
  vi.advanceTimersByTime(200);
  report(5);
  expect(calls).toEqual([1, 3, 4, 5]);
});

it('delivers the held call at once on a flush, and nothing twice', () => {
  const calls: number[] = [];
  const report = throttle((n: number) => calls.push(n), 200);
  report(1);
  report(2);
  report.flush();
  expect(calls).toEqual([1, 2]);
  vi.advanceTimersByTime(200);
  report.flush();
  expect(calls).toEqual([1, 2]);
});
