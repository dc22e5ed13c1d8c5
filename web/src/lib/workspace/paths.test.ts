import { describe, expect, it } from 'vitest';
import { baseName, dirName, joinPath } from './paths';
import { newFileName, newFolderName } from './newNames';

describe('path text', () => {
  it.each([
    [['/w', 'a.mmd'], '/w/a.mmd'],
    [['C:\\w', '/sub/', 'a.mmd'], 'C:\\w\\sub\\a.mmd'],
    [['/w/', 'd/'], '/w/d'],
    [['/', 'a.mmd'], '/a.mmd'],
  ])('joinPath(%j) is %s', (parts, expected) => {
    expect(joinPath(...parts)).toBe(expected);
  });

  it.each([
    ['/w/d/a.mmd', 'a.mmd', '/w/d'],
    ['C:\\w\\a.mmd', 'a.mmd', 'C:\\w'],
    ['/w/d/', 'd', '/w/d'],
    ['/a.mmd', 'a.mmd', '/'],
    ['a.mmd', 'a.mmd', '/'],
  ])('%s has the base name %s and the folder %s', (path, base, dir) => {
    expect(baseName(path)).toBe(base);
    expect(dirName(path)).toBe(dir);
  });

  it('names new files and folders from the local time, two digits each but the year', () => {
    const at = new Date(2025, 2, 4, 9, 5, 7);
    expect(newFileName(at)).toBe('Diagram 2025-03-04 at 09.05.07.mmd');
    expect(newFileName(at, 3)).toBe('Diagram 2025-03-04 at 09.05.07 (3).mmd');
    expect(newFolderName(at)).toBe('New Folder 2025-03-04 at 09.05.07');
  });
});
