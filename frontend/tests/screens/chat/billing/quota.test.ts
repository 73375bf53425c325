// The quota as the chat shows it after a finished turn.
import { describe, expect, it } from 'vitest';
import type { QuotaInfo } from '../../../../src/gateway';
import { mergeQuotaSnapshot } from '../../../../src/screens/chat/billing/quota';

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
});
