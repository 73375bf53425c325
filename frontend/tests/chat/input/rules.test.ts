import { describe, expect, it } from 'vitest';
import {
  admitFiles,
  attachmentSize,
  MAX_ATTACHMENT_BYTES,
  MAX_TOTAL_BYTES,
  shortName,
} from '../../../src/chat/input/attachments';
import { contextFigures, contextStage, formatTokens } from '../../../src/chat/input/contextUsage';
import { mainButton, type MainButtonInput } from '../../../src/chat/input/mainButton';
import type { ContextRequest } from '../../../src/chat/model/types';

const MiB = 1024 * 1024;
const file = (name: string, size: number) => ({ name, size });
const held = (n: number, size = 1) =>
  Array.from({ length: n }, (_, i) => ({ name: `h${i}`, size }));

describe('attachment caps', () => {
  it.each([
    ['20 files fill the box', held(19), [file('a', 1)], ['a'], []],
    ['a 21st file is refused', held(20), [file('a', 1)], [], [['a', 'limit']]],
    ['a file of exactly 20 MiB is taken', [], [file('big', MAX_ATTACHMENT_BYTES)], ['big'], []],
    [
      'one byte more is too large',
      [],
      [file('big', MAX_ATTACHMENT_BYTES + 1)],
      [],
      [['big', 'tooLarge']],
    ],
    [
      'the total may reach 50 MiB exactly',
      [{ name: 'x', size: 30 * MiB }],
      [file('y', 20 * MiB)],
      ['y'],
      [],
    ],
    [
      'past the total a file is refused, a smaller later one still fits',
      [{ name: 'x', size: 40 * MiB }],
      [file('y', 10 * MiB + 1), file('z', 10 * MiB)],
      ['z'],
      [['y', 'limit']],
    ],
    [
      'files of one drop count against each other',
      held(18),
      [file('a', 1), file('b', 1), file('c', 1)],
      ['a', 'b'],
      [['c', 'limit']],
    ],
  ])('%s', (_, existing, files, admitted, refused) => {
    const out = admitFiles(existing, files);
    expect(out.admitted.map((f) => f.name)).toEqual(admitted);
    expect(out.refused.map((r) => [r.name, r.reason])).toEqual(refused);
  });

  it('counts a queued item by its data URL when its file is gone', () => {
    // "hello" in base64 is 5 bytes.
    expect(attachmentSize({ dataUrl: 'data:text/plain;base64,aGVsbG8=' })).toBe(5);
    const full = admitFiles(
      [{ dataUrl: `data:a/b;base64,${'A'.repeat(Math.ceil(MAX_TOTAL_BYTES / 3) * 4)}` }],
      [file('one', 1)],
    );
    expect(full.refused).toEqual([{ name: 'one', reason: 'limit' }]);
  });

  it.each([
    ['short.txt', 'short.txt'],
    ['exactly12.ab', 'exactly12.ab'],
    ['a-very-long-name.pdf', 'a-very-lon...'],
    ['报告二〇二六年度总结终稿.docx', '报告二〇二六年度总结...'],
  ])('shortens %s', (name, shown) => expect(shortName(name)).toBe(shown));
});

describe('main button', () => {
  const base: MainButtonInput = {
    generating: false,
    stopping: false,
    hasContent: false,
    continueOffered: false,
  };
  it.each<[string, Partial<MainButtonInput>, ReturnType<typeof mainButton>]>([
    ['idle and empty: send, disabled', {}, { kind: 'send', disabled: true }],
    ['idle with text: send', { hasContent: true }, { kind: 'send', disabled: false }],
    ['generating and empty: stop', { generating: true }, { kind: 'stop', disabled: false }],
    [
      'while stopping: stop, disabled',
      { generating: true, stopping: true },
      { kind: 'stop', disabled: true },
    ],
    [
      'generating with text: send (queues)',
      { generating: true, hasContent: true },
      { kind: 'send', disabled: false },
    ],
    [
      'after a failure, empty: continue',
      { continueOffered: true },
      { kind: 'continue', disabled: false },
    ],
    [
      'after a failure, with text: send',
      { continueOffered: true, hasContent: true },
      { kind: 'send', disabled: false },
    ],
    [
      'stop wins over continue',
      { generating: true, continueOffered: true },
      { kind: 'stop', disabled: false },
    ],
  ])('%s', (_, input, expected) => expect(mainButton({ ...base, ...input })).toEqual(expected));
});

describe('context figures', () => {
  const report = (total: number, used: number, percent: number): ContextRequest => ({
    messageCount: 3,
    chars: 10,
    usage: {
      total,
      used,
      percent,
      breakdown: [
        { key: 'systemPrompt', label: 'S', tokens: used / 2, percent: 1 },
        { key: 'messages', label: 'M', tokens: used / 2, percent: 1 },
      ],
    },
  });
  const label = (key: string) => `<${key}>`;

  it.each([
    // [what, model, stage, report total, expected total, percent, part percent]
    ['a small model keeps the report', { id: 'm', maxTokens: 128000 }, 33, 128000, 128000, 10, 1],
    ['no model keeps the report', null, 33, 128000, 128000, 10, 1],
    ['1/3 of a 1M window', { id: 'm', maxTokens: 1000000 }, 33, 1000000, 330000, 3.9, 1.9],
    ['2/3 of a 1M window', { id: 'm', maxTokens: 1000000 }, 67, 1000000, 670000, 1.9, 1],
    [
      '3/3 equal to the report: unchanged',
      { id: 'm', maxTokens: 1000000 },
      100,
      1000000,
      1000000,
      10,
      1,
    ],
    ['just above the tier size', { id: 'm', maxTokens: 300001 }, 33, 128000, 99000, 12.9, 6.5],
  ])('%s', (_, model, stage, reportTotal, total, percent, part) => {
    const used = 12800;
    const f = contextFigures(report(reportTotal, used, 10), model, stage, label);
    expect(f.total).toBe(total);
    expect(f.percent).toBe(percent);
    expect(f.breakdown[0].percent).toBe(part);
  });

  it('without a report shows the empty placeholder parts', () => {
    const f = contextFigures(null, { id: 'm', maxTokens: 1000000 }, 33, label);
    expect(f).toMatchObject({ hasReport: false, total: 0, used: 0, percent: 0 });
    expect(f.breakdown.map((p) => [p.label, p.tokens])).toEqual([
      ['<systemPrompt>', 0],
      ['<tools>', 0],
      ['<messages>', 0],
      ['<mcp>', 0],
      ['<skills>', 0],
    ]);
  });

  it.each([
    [undefined, 33],
    [{ contextPercent: 67 }, 67],
    [{ contextPercent: 100 }, 100],
    [{ contextPercent: 50 }, 100],
  ])('stage of %j is %d', (prefs, stage) => expect(contextStage(prefs)).toBe(stage));

  it.each([
    [0, '0'],
    [999, '999'],
    [1000, '1.0K'],
    [12345, '12.3K'],
  ])('%d tokens read %s', (n, text) => expect(formatTokens(n)).toBe(text));
});
