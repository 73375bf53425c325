// The committed fixtures (made by LibreOffice, scripts/make-office-fixtures.sh) against catdoc
// and catppt, which read the same formats independently: the words must agree.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { docText } from '../../../../src/fileviewer/preview/office/docText';
import { pptText } from '../../../../src/fileviewer/preview/office/pptText';
import { buildCompoundFile } from './compoundFile';
import { STRUCTURED } from './pptRecords';

const fixtures = path.join(__dirname, '../../../fixtures/office');
const fixture = (name: string) => new Uint8Array(readFileSync(path.join(fixtures, name)));
const words = (text: string) => text.split(/\s+/).filter(Boolean).sort();
const run = (tool: string, file: string) =>
  execFileSync(tool, ['-s', 'cp1252', '-d', 'utf-8', file], { encoding: 'utf8' });

describe('against catdoc', () => {
  it.each([
    [
      'doc-chinese.doc',
      ['季度报告：销售额同比增长百分之十二。', '第二段：下一步计划在华东地区开设三家门店。'],
      [],
    ],
    [
      'doc-latin.doc',
      [
        'Quarterly report: sales grew by twelve percent.',
        'Café menu – naïve résumé “quoted” price 5 €.',
      ],
      [],
    ],
    // The text after a table joins its last row: the structuring heuristic cannot tell them apart.
    [
      'doc-table.doc',
      ['Before the table'],
      [['Name', 'Score'], ['Alice', '90'], ['After the table']],
    ],
    [
      'doc-two-tables.doc',
      ['First table'],
      [['A1', 'B1'], ['A2', 'B2'], ['Second table'], ['C1', 'D1'], ['C2', 'D2']],
    ],
  ])('%s', (name, paragraphs, rows) => {
    const text = docText(fixture(name));
    expect(text).toEqual({ paragraphs, tables: rows.length ? [rows] : [] });
    const ours = [...text!.paragraphs, ...text!.tables.flat(2)].join(' ');
    expect(words(ours)).toEqual(words(run('catdoc', path.join(fixtures, name))));
  });
});

describe('against catppt', () => {
  it('agrees on a slide list', () => {
    const dir = mkdtempSync(path.join(tmpdir(), 'velmaro-ppt-'));
    try {
      const file = path.join(dir, 'slides.ppt');
      writeFileSync(file, buildCompoundFile([{ name: 'PowerPoint Document', data: STRUCTURED }]));
      const slides = pptText(new Uint8Array(readFileSync(file)))!;
      const ours = slides.flatMap((s) => [s.title, ...s.lines]).join(' ');
      const theirs = run('catppt', file).replace('单击此处编辑母版标题样式', '');
      expect(words(ours)).toEqual(words(theirs));
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  it("reads LibreOffice's slides, whose text lies only in drawing records, by the scan", () => {
    // catppt reads the slide list only and finds nothing in this file.
    const slides = pptText(fixture('slides.ppt'))!;
    expect(slides.map((s) => s.title)).toEqual([
      'Click to edit the title text format',
      '年度回顾',
      'Roadmap 2027',
      '谢谢观看',
    ]);
    expect(slides.slice(1).map((s) => s.lines)).toEqual([
      ['收入增长', 'New markets opened'],
      ['Ship the preview', '发布新版本'],
      ['Questions welcome'],
    ]);
  });
});
