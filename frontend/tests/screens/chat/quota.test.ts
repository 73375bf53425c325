// The chat page's quota: a finished turn's snapshot merged into the shown quota, and the model
// lists' rules (normalising the system list, the paid-model lock, the context stages).
import { describe, expect, it } from 'vitest';
import {
  contextStage,
  contextSizeText,
  isModelLocked,
  normaliseSystemModel,
  type MenuModel,
  type QuotaInfo,
} from '../../../src/screens/chat/models';
import { formatCredits, mergeQuotaSnapshot } from '../../../src/screens/chat/billing/quota';

const quota = (extra: Partial<QuotaInfo> = {}): QuotaInfo => ({
  scope: 'user',
  periodMonth: '2025-01',
  totalRemainingCredits: 100,
  totalRemainingCreditsDisplay: '1.00',
  freeTier: { remainingCredits: 60, remainingCreditsDisplay: '0.60' },
  paidTier: { remainingCredits: 40, remainingCreditsDisplay: '0.40' },
  paidModelAvailable: true,
  ...extra,
});

const snapshot = {
  totalRemainingCredits: 1234,
  totalRemainingCreditsDisplay: '',
  freeTierRemainingCredits: 1000,
  paidTierRemainingCredits: 234,
};

describe('quota snapshot merge', () => {
  it('takes the figures, formatting the texts the snapshot leaves empty', () => {
    expect(mergeQuotaSnapshot(quota(), snapshot)).toMatchObject({
      totalRemainingCredits: 1234,
      totalRemainingCreditsDisplay: '12.34',
      freeTier: { remainingCredits: 1000, remainingCreditsDisplay: '10.00' },
      paidTier: { remainingCredits: 234, remainingCreditsDisplay: '2.34' },
      periodMonth: '2025-01',
    });
  });

  it.each([
    ['no shown quota stays none', null, snapshot, null],
    ['no snapshot keeps the quota', quota(), null, quota()],
  ])('%s', (_name, shown, snap, expected) => {
    expect(mergeQuotaSnapshot(shown, snap)).toEqual(expected);
  });

  it('a guest quota without paid tier gets none', () => {
    const merged = mergeQuotaSnapshot(quota({ scope: 'guest', paidTier: null }), {
      ...snapshot,
      totalRemainingCreditsDisplay: '12.34 积分',
      periodMonth: '2025-02',
    } as typeof snapshot & { periodMonth: string });
    expect(merged?.paidTier).toBeNull();
    expect(merged?.totalRemainingCreditsDisplay).toBe('12.34 积分');
    expect(merged?.periodMonth).toBe('2025-02');
  });

  it.each([
    [150, '1.50'],
    [0, '0.00'],
    [Number.NaN, '0.00'],
    ['5', '0.00'],
  ])('credits %s → %s', (value, text) => {
    expect(formatCredits(value)).toBe(text);
  });
});

describe('model rules', () => {
  const paid: MenuModel = { id: 'p', modelName: 'p', provider: '', isForFree: false };
  const free: MenuModel = { ...paid, id: 'f', isForFree: true };
  it.each([
    ['paid, system mode, not available', paid, true, quota({ paidModelAvailable: false }), true],
    ['free model', free, true, quota({ paidModelAvailable: false }), false],
    ['custom mode', paid, false, quota({ paidModelAvailable: false }), false],
    ['quota unknown', paid, true, null, false],
    ['paid available', paid, true, quota(), false],
  ])('lock: %s', (_name, model, system, q, locked) => {
    expect(isModelLocked(model, system, q)).toBe(locked);
  });

  it('normalises system entries', () => {
    expect(normaliseSystemModel({ id: 7, name: 'alt', maxTokens: -1 })).toMatchObject({
      id: '7',
      modelName: 'alt',
      provider: '',
      isForFree: false,
      maxTokens: undefined,
    });
    expect(normaliseSystemModel({ name: 'no id' })).toBeNull();
  });

  it.each([
    [undefined, 33],
    [33, 33],
    [67, 67],
    [100, 100],
    [50, 100],
  ])('stage of %s is %d', (value, stage) => {
    expect(contextStage(value)).toBe(stage);
  });

  it.each([
    [128000, '128K'],
    [8192, '8.2K'],
    [undefined, null],
  ])('size %s → %s', (tokens, text) => {
    expect(contextSizeText(tokens)).toBe(text);
  });
});
