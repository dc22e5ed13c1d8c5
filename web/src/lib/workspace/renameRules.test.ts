import { describe, expect, it } from 'vitest';
import { initialSelection, planRename } from './renameRules';

describe('rename rules', () => {
  it.each([
    { current: 'a.mmd', text: 'b', isFile: true, plan: { action: 'rename', name: 'b.mmd', confirm: false } },
    { current: 'a.mmd', text: '  b.txt ', isFile: true, plan: { action: 'rename', name: 'b.txt', confirm: true } },
    { current: 'a.mmd', text: 'B.RAVIVIZ', isFile: true, plan: { action: 'rename', name: 'B.RAVIVIZ', confirm: false } },
    { current: 'a.mmd', text: 'a', isFile: true, plan: { action: 'none' } },
    { current: 'a.mmd', text: '   ', isFile: true, plan: { action: 'none' } },
    { current: 'x', text: 'y.z', isFile: false, plan: { action: 'rename', name: 'y.z', confirm: false } },
    { current: 'README', text: 'NOTES', isFile: true, plan: { action: 'rename', name: 'NOTES', confirm: true } },
  ])('$current given "$text"', ({ current, text, isFile, plan }) => {
    expect(planRename(current, text, isFile)).toEqual(plan);
  });

  it.each([
    ['flow.chart.mmd', true, 10],
    ['.hidden', true, 7],
    ['folder.d', false, 8],
  ])('the field for %s selects the first %i characters', (name, isFile, end) => {
    expect(initialSelection(name, isFile as boolean)).toBe(end);
  });
});
