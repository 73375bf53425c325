import { describe, expect, it } from 'vitest';
import {
  classifyUnifiedLine,
  compactNumber,
  diffData,
  diffNeedsLimit,
  executionDuration,
  formatCredits,
  formatInput,
  formatOutput,
  formatSize,
  inputSummary,
  lineNumberWidth,
  speechText,
  timeSince,
  toolLabel,
  usageDuration,
  type DiffLine,
} from '../../src/chat/messages/format';

describe('numbers and durations', () => {
  it.each([
    [0, '0', '0'],
    [-5, '0', '0'],
    [NaN, '0', '0'],
    [999, '999', '999'],
    [12_345, '1.2万', '12.3K'],
    [9_999_999, '1千万', '10M'],
    [999_950, '1百万', '1M'],
    [1_500_000_000, '15亿', '1.5B'],
  ])('compact %s → %s / %s', (value, zh, en) => {
    expect(compactNumber(value, 'zh-CN')).toBe(zh);
    expect(compactNumber(value, 'en-US')).toBe(en);
  });

  it.each([
    [400, '0.4s'],
    [25_300, '25s'],
    [75_000, '1m15s'],
  ])('usage %i ms → %s', (ms, text) => expect(usageDuration(ms)).toBe(text));

  it.each([
    [1000, 16_000, ''],
    [1000, 26_300, '25.3s'],
    [1000, 76_000, '1m15s'],
    [0, 76_000, ''],
  ])('execution from %i to %i → "%s"', (start, end, text) =>
    expect(executionDuration(start, end)).toBe(text),
  );

  it('credits, sizes and time since', () => {
    expect([150, 1234, 100, 1].map(formatCredits)).toEqual(['1.5', '12.34', '1', '0.01']);
    expect([0, 512, 1536, 5 * 1024 * 1024, 3 * 1024 ** 3].map(formatSize)).toEqual([
      '0 B',
      '512 B',
      '1.5 KB',
      '5 MB',
      '3 GB',
    ]);
    const t = (key: string, o?: Record<string, unknown>) => `${key}:${o?.count ?? ''}`;
    const now = Date.parse('2026-01-02T12:00:00Z');
    expect(timeSince(now - 30_000, t, 'en-US', now)).toBe('time.justNow:');
    expect(timeSince(now - 5 * 60_000, t, 'en-US', now)).toBe('time.minutesAgo:5');
    expect(timeSince('2026-01-02T09:00:00Z', t, 'en-US', now)).toBe('time.hoursAgo:3');
    expect(timeSince(now - 3 * 86_400_000, t, 'en-US', now)).toMatch(/2025|2026|12\/30/);
    expect(timeSince(undefined, t, 'en-US', now)).toBe('');
  });
});

describe('tool input and output', () => {
  it('summarises inputs', () => {
    expect(inputSummary({ a: 1, b: null, c: { x: 1 }, d: 'x', e: true, f: 2 })).toBe(
      'a: 1, d: x, e: true...',
    );
    expect(inputSummary({ path: '/x' })).toBe('path: /x');
    expect(inputSummary('y'.repeat(100))).toBe('y'.repeat(80) + '...');
    expect(inputSummary('[1,2]')).toBe('[1,2]');
  });

  it('formats inputs and outputs, unwrapping JSON in JSON and dropping diffs', () => {
    const inner = JSON.stringify({ ok: true, diff: '--- a\n+++ b' });
    expect(formatOutput(JSON.stringify(inner))).toBe('{\n  "ok": true\n}');
    expect(formatOutput({ output: { n: 1, diff: 'x' } })).toBe('{\n  "n": 1\n}');
    expect(formatOutput({ output: 'done' })).toBe('done');
    expect(formatOutput({ output: '', errorMessage: 'boom' })).toBe('boom');
    expect(formatOutput([1])).toBe('[\n  1\n]');
    expect(formatInput('')).toBe('{}');
    expect(formatInput('{"a":1}')).toBe('{\n  "a": 1\n}');
    expect(formatInput('ls -l')).toBe('ls -l');
  });

  it('finds diff data in the output, its inner output or the execution', () => {
    const lines = [{ kind: '+', text: 'x', newLine: 1 }];
    expect(diffData({ output: { diff: 'd', path: 'a.ts' } })).toEqual({ diff: 'd', path: 'a.ts' });
    expect(diffData({ output: JSON.stringify({ output: { diffLines: lines } }) })).toEqual({
      diffLines: lines,
    });
    expect(diffData({ diffFiles: [{ path: 'p', diffLines: lines }] })?.diffFiles).toHaveLength(1);
    expect(diffData({ output: { diff: '', diffLines: [] } })).toBeNull();
  });

  it('classifies unified diffs and sizes the diff box', () => {
    expect(
      ['--- a', '+++ b', '@@ -1 +1 @@', '\\ No newline', '-old', '+new', ' same'].map(
        classifyUnifiedLine,
      ),
    ).toEqual(['header', 'header', 'meta', 'meta', 'removed', 'added', 'context']);
    expect(diffNeedsLimit(12)).toBe(true);
    expect(diffNeedsLimit(11)).toBe(false);
    const rows: DiffLine[] = [
      { kind: '-', text: 'a', oldLine: 1234 },
      { kind: '+', text: 'b', newLine: 7 },
    ];
    expect(lineNumberWidth(rows)).toBe(4);
    expect(lineNumberWidth([{ kind: ' ', text: '', newLine: 3 }])).toBe(2);
  });

  it('labels tools from the tables or their names', () => {
    const known = new Set(['chat.tool.exec.default', 'chat.tool.file.read']);
    const label = (tool?: string, action?: string) =>
      toolLabel(
        tool,
        action,
        (k) => `T(${k})`,
        (k) => known.has(k),
      );
    expect(label('exec')).toBe('T(chat.tool.exec.default)');
    expect(label('file', 'read')).toBe('T(chat.tool.file.read)');
    expect(label('mystery', 'go')).toBe('mystery go');
    expect(label('mystery')).toBe('mystery');
  });
});

it('reads aloud the text without Markdown marks or code', () => {
  const md =
    '# Title\n\nSome **bold** and *it* with `code` and [a link](http://x).\n\n\n\n' +
    '```js\nlet x = 1;\n```\n> quoted\n- item\n1. first\n<b>tag</b> ![img](a.png)';
  expect(speechText(md)).toBe(
    'Title\n\nSome bold and it with code and a link.\n\nquoted\nitem\nfirst\ntag',
  );
});
