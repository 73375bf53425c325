import { describe, expect, it } from 'vitest';
import {
  badEntryName,
  baseName,
  dirName,
  formatSize,
  isAtOrUnder,
  joinPath,
  pathKey,
  relativePath,
} from '../../src/fileviewer/paths';

describe('path helpers follow Linux rules', () => {
  it.each([
    ['/w/a\\b', 'a\\b', '/w'],
    ['/w/Docs/x.txt', 'x.txt', '/w/Docs'],
    ['/top', 'top', '/'],
    ['name', 'name', 'name'],
    ['/w/dir/', 'dir', '/w'],
  ])('%s: base %s, folder %s', (path, base, dir) => {
    expect(baseName(path)).toBe(base);
    expect(dirName(path.replace(/\/$/, ''))).toBe(dir);
  });

  it.each([
    ['/w', 'a\\b', '/w/a\\b'],
    ['/w/', 'x', '/w/x'],
    ['/', 'etc', '/etc'],
    ['', 'x', 'x'],
  ])('joinPath(%s, %s) = %s', (dir, name, out) => expect(joinPath(dir, name)).toBe(out));

  it.each([
    ['/w/docs/b.txt', '/w/Docs', false],
    ['/w/Docs/b.txt', '/w/Docs', true],
    ['/w/Docs', '/w/Docs/', true],
    ['/w/Docsx/b', '/w/Docs', false],
    ['/w/a\\b/c', '/w/a', false],
    ['/anything', '/', true],
  ])('%s at or under %s: %s', (p, base, out) => expect(isAtOrUnder(p, base)).toBe(out));

  it.each([
    ['/w/src/a\\b.ts', '/w', 'src/a\\b.ts'],
    ['/w/src/a.ts', '/w/', 'src/a.ts'],
    ['/W/src/a.ts', '/w', '/W/src/a.ts'],
    ['/wx/a.ts', '/w', '/wx/a.ts'],
    ['/etc/x', '/', 'etc/x'],
  ])('relativePath(%s, %s) = %s', (p, root, out) => expect(relativePath(p, root)).toBe(out));

  it('keys differ only by trailing slashes, never by case or backslashes', () => {
    expect(pathKey('/w/Docs//')).toBe('/w/Docs');
    expect(pathKey('/')).toBe('/');
    expect(pathKey('/w/Docs')).not.toBe(pathKey('/w/docs'));
    expect(pathKey('/w\\x')).toBe('/w\\x');
  });

  it.each([
    [1023, '1023 B'],
    [1536, '1.5 KB'],
    [20 * 1048576, '20.00 MB'],
  ])('formatSize(%d) = %s', (n, out) => expect(formatSize(n)).toBe(out));

  it.each([
    ['../x', true],
    ['a/b', true],
    ['.', true],
    ['..', true],
    ['a\0b', true],
    ['a\\b', false],
    ['..x', false],
  ])('name %j refused: %s', (name, out) => expect(badEntryName(name)).toBe(out));
});
