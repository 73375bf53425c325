import { describe, expect, it } from 'vitest';
import { nameList, translate } from '../../src/fileviewer/i18n';

const en = { language: 'en-US' };
const zh = { resolvedLanguage: 'zh-CN', language: 'en-US' };
const dict = { '打开 {{x}}': 'Open {{x}}', '{{count}} 个': '{{count}} item|{{count}} items' };

describe('the page translation', () => {
  it.each([
    ['Chinese keeps the key', '打开 {{x}}', { x: 'a' }, zh, '打开 a'],
    ['English from the dictionary', '打开 {{x}}', { x: 'a' }, en, 'Open a'],
    ['a missing English entry falls back to Chinese', '没有条目', undefined, en, '没有条目'],
    ['an unknown place stays as written', '打开 {{x}}', { y: 1 }, en, 'Open {{x}}'],
    ['count 1 takes the first form', '{{count}} 个', { count: 1 }, en, '1 item'],
    ['other counts take the second', '{{count}} 个', { count: 0 }, en, '0 items'],
    ['no language reads as English', '打开 {{x}}', { x: 'b' }, {}, 'Open b'],
  ])('%s', (_n, key, vars, source, out) => expect(translate(key, vars, source, dict)).toBe(out));

  it('lists names in each language style', () => {
    expect(nameList(['a', 'b'], zh)).toBe('「a」、「b」');
    expect(nameList(['a', 'b'], en)).toBe('“a”, “b”');
  });
});
