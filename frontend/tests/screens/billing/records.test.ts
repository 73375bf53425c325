// The records screen's helpers.
import { describe, expect, it } from 'vitest';
import { formatRecordTime, readPage, tokenCount } from '../../../src/screens/billing/records';

describe('records', () => {
  it('formats dates in the interface language and keeps what is no date', () => {
    const at = '2025-03-04T05:06:00';
    expect(formatRecordTime(at, 'en-US')).toBe('03/04/2025, 05:06 AM');
    expect(formatRecordTime(at, 'zh-CN')).toBe('2025/03/04 05:06');
    expect(formatRecordTime('soon', 'zh-CN')).toBe('soon');
  });

  it('reads pages and counts tokens', () => {
    expect(readPage({ list: [], total: 0 })).toBeNull();
    expect(readPage({ items: [1], page: 2, totalPages: 3 })).toEqual({
      items: [1],
      page: 2,
      totalPages: 3,
    });
    expect(tokenCount({ input: 1, output: 2, cacheRead: 3, cacheWrite: 4 })).toBe(10);
    expect(tokenCount(undefined)).toBe(0);
  });
});
