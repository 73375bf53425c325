// The chat screen's quota reads: one at a time, and a read asked for while one runs is not lost.
import { act, cleanup, renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

const api = vi.hoisted(() => ({ getQuota: vi.fn() }));
vi.mock('../../../../src/gateway', async (original) => ({
  ...(await original<typeof import('../../../../src/gateway')>()),
  quotaApi: api,
  useDataChanged: () => {},
}));

import { useChatQuota } from '../../../../src/screens/chat/billing/useQuota';

const answer = (total: number) => ({
  data: {
    scope: 'user',
    periodMonth: '2025-01',
    totalRemainingCredits: total,
    totalRemainingCreditsDisplay: (total / 100).toFixed(2),
    freeTier: { remainingCredits: total, remainingCreditsDisplay: (total / 100).toFixed(2) },
    paidTier: { remainingCredits: 0, remainingCreditsDisplay: '0.00' },
  },
});

/** A getQuota whose answers the test releases one by one. */
function heldReads() {
  const pending: Array<(value: unknown) => void> = [];
  api.getQuota.mockReset();
  api.getQuota.mockImplementation(() => new Promise((resolve) => pending.push(resolve)));
  return {
    count: () => api.getQuota.mock.calls.length,
    answer: async (total: number) => {
      await act(async () => pending.shift()?.(answer(total)));
    },
  };
}

afterEach(cleanup);

describe('quota reads', () => {
  it('runs one read at a time and follows a running read once with the reads asked meanwhile', async () => {
    const reads = heldReads();
    const { result } = renderHook(() => useChatQuota());
    act(() => result.current.load());
    act(() => result.current.load());
    act(() => result.current.load());
    expect(reads.count()).toBe(1);

    // The first read was answered before the payment: the later asks must see the new figure.
    await reads.answer(100);
    expect(result.current.quota?.totalRemainingCredits).toBe(100);
    expect(reads.count()).toBe(2);
    await reads.answer(5100);
    expect(result.current.quota?.totalRemainingCredits).toBe(5100);
    expect(reads.count()).toBe(2);
  });

  it('starts no follow-up read after the screen has gone', async () => {
    const reads = heldReads();
    const { result, unmount } = renderHook(() => useChatQuota());
    act(() => result.current.load());
    act(() => result.current.load());
    unmount();
    await reads.answer(100);
    expect(reads.count()).toBe(1);
  });
});
