// The quota as the chat shows it after a finished turn, and the records screen's helpers.
import { describe, expect, it } from 'vitest';
import {
  asQuotaInfo,
  mergeQuotaSnapshot,
  type QuotaInfo,
} from '../../../src/screens/billing/quota';
import { formatRecordTime, readPage, tokenCount } from '../../../src/screens/billing/records';

const shown = (extra: Partial<QuotaInfo> = {}): QuotaInfo => ({
  scope: 'user',
  periodMonth: '2025-01',
  totalRemainingCredits: 100,
  totalRemainingCreditsDisplay: '1.00',
  freeTier: { remainingCredits: 60, remainingCreditsDisplay: '0.60' },
  paidTier: { remainingCredits: 40, remainingCreditsDisplay: '0.40' },
  ...extra,
});

describe('merging a turn snapshot', () => {
  it.each([
    [
      '12345 with an empty display',
      shown(),
      {
        totalRemainingCredits: 12345,
        totalRemainingCreditsDisplay: '',
        freeTierRemainingCredits: 100,
        paidTierRemainingCredits: 5,
      },
      {
        totalRemainingCreditsDisplay: '123.45',
        freeTier: { remainingCreditsDisplay: '1.00' },
        paidTier: { remainingCreditsDisplay: '0.05' },
      },
    ],
    [
      'free missing',
      shown(),
      {
        totalRemainingCredits: 5,
        totalRemainingCreditsDisplay: '0.05',
        paidTierRemainingCredits: 5,
      },
      { freeTier: { remainingCredits: 0, remainingCreditsDisplay: '0.00' } },
    ],
    [
      'no paid tier shown: none added',
      shown({ paidTier: undefined }),
      {
        totalRemainingCredits: 5,
        totalRemainingCreditsDisplay: 'x',
        freeTierRemainingCredits: 5,
        paidTierRemainingCredits: 9,
      },
      { paidTier: undefined },
    ],
  ])('%s', (_name, quota, snapshot, expected) => {
    expect(mergeQuotaSnapshot(quota, snapshot)).toMatchObject(expected);
  });

  it.each([
    ['no quota shown', null, { totalRemainingCredits: 1, totalRemainingCreditsDisplay: '0.01' }],
    [
      'a display that is no text',
      shown(),
      { totalRemainingCredits: 1, totalRemainingCreditsDisplay: 1 },
    ],
    ['no total', shown(), { totalRemainingCreditsDisplay: '1.00' }],
  ])('%s changes nothing', (_name, quota, snapshot) => {
    expect(mergeQuotaSnapshot(quota, snapshot as never)).toBe(quota);
  });

  it('a quota without a display text is no quota', () => {
    expect(asQuotaInfo({ totalRemainingCreditsDisplay: 12 })).toBeNull();
    expect(asQuotaInfo({ totalRemainingCreditsDisplay: '0.00' })).not.toBeNull();
  });
});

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
