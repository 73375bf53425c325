import { describe, expect, it } from 'vitest';
import { languageOf } from '../../src/fileviewer/languages';
import { previewKindOf } from '../../src/fileviewer/previewKind';
import { formatXml } from '../../src/fileviewer/xmlFormat';

describe('editor language by file name', () => {
  it.each([
    ['Dockerfile.dev', 'dockerfile'],
    ['.env.local', 'ini'],
    ['tsconfig.json', 'json'],
    ['CMakeLists.txt', 'plaintext'],
    ['a.', 'plaintext'],
    ['Makefile', 'plaintext'],
    ['main.TSX', 'typescript'],
    ['icon.svg', 'xml'],
    ['notes', 'plaintext'],
  ])('%s → %s', (name, lang) => expect(languageOf(name)).toBe(lang));
});

describe('preview kind', () => {
  it.each([
    ['Report.PDF', 'pdf'],
    ['archive.tar.gz', null],
    ['Makefile', null],
    ['a.', null],
    ['x.svg', null],
    ['x.tiff', 'image'],
    ['README.md', 'md'],
    ['book.xls', 'xlsx'],
  ])('%s → %s', (name, kind) => expect(previewKindOf(name)).toBe(kind));
});

describe('XML formatter', () => {
  it.each([
    ['nesting and text', '<a><b>t</b><c/></a>', '<a>\n  <b>\n    t\n  </b>\n  <c/>\n</a>'],
    ['a ">" inside quotes', '<a b=">"><c/></a>', '<a b=">">\n  <c/>\n</a>'],
    ['<br/> is self-closing, </a> closes', '<a><br/></a>', '<a>\n  <br/>\n</a>'],
    ['a slash in a quoted value', '<a href="x/y"><b/></a>', '<a href="x/y">\n  <b/>\n</a>'],
    [
      'a multi-line comment keeps its lines, indented',
      '<a><!--  one\ntwo\n --></a>',
      '<a>\n  <!--  one\n  two\n   -->\n</a>',
    ],
    [
      'DOCTYPE with an internal subset',
      '<!DOCTYPE n [<!ENTITY e "v">]><n/>',
      '<!DOCTYPE n [<!ENTITY e "v">]>\n<n/>',
    ],
    ['an unterminated comment ends the walk', '<a><!-- open', '<a>\n  <!-- open'],
    ['a "<" without any ">" is text', '<a>1 < 2', '<a>\n  1 < 2'],
    ['closing never goes below zero', '</x></y><z/>', '</x>\n</y>\n<z/>'],
  ])('%s', (_n, input, out) => expect(formatXml(input)).toBe(out));
});
