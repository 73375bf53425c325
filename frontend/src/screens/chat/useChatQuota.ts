// The credit quota shown by the chat page: read one at a time, re-read 3 s after a request (one
// pending at a time), merged with the snapshot a finished turn brings, and read again when the
// gateway says the quota changed. The billing screens' loader takes this hook's place later.
import { useCallback, useEffect, useRef, useState } from 'react';
import { quotaApi, useDataChanged } from '../../gateway';
import type { QuotaSnapshot } from '../../chat';
import { createLogger } from '../../logging';
import type { QuotaInfo } from './models';

const log = createLogger('ChatQuota');

export const QUOTA_REFRESH_DELAY_MS = 3000;

/** A finite number as credits (hundredths) with two decimals; "0.00" for anything else. */
export function formatCredits(value: unknown): string {
  return typeof value === 'number' && Number.isFinite(value) ? (value / 100).toFixed(2) : '0.00';
}

/** The quota after a turn's snapshot; null stays null (no shown quota, nothing to merge). */
export function mergeQuotaSnapshot(
  quota: QuotaInfo | null,
  snapshot: (QuotaSnapshot & { periodMonth?: string }) | null,
): QuotaInfo | null {
  if (!quota || !snapshot) return quota;
  const free = snapshot.freeTierRemainingCredits ?? 0;
  const paid = snapshot.paidTierRemainingCredits ?? 0;
  return {
    ...quota,
    totalRemainingCredits: snapshot.totalRemainingCredits,
    totalRemainingCreditsDisplay:
      snapshot.totalRemainingCreditsDisplay || formatCredits(snapshot.totalRemainingCredits),
    freeTier: {
      ...quota.freeTier,
      remainingCredits: free,
      remainingCreditsDisplay: formatCredits(free),
    },
    paidTier: quota.paidTier
      ? { ...quota.paidTier, remainingCredits: paid, remainingCreditsDisplay: formatCredits(paid) }
      : quota.paidTier,
    periodMonth: snapshot.periodMonth || quota.periodMonth,
  };
}

export interface ChatQuota {
  quota: QuotaInfo | null;
  load: () => void;
  /** A read 3 s from now, unless one is already pending. */
  scheduleRefresh: () => void;
  mergeSnapshot: (snapshot: QuotaSnapshot | null) => void;
}

export function useChatQuota(): ChatQuota {
  const [quota, setQuota] = useState<QuotaInfo | null>(null);
  const loading = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const mounted = useRef(true);

  const load = useCallback(() => {
    if (loading.current) return;
    loading.current = true;
    quotaApi
      .getQuota()
      .then((answer) => {
        const data = answer?.data as QuotaInfo | undefined;
        if (mounted.current && data && typeof data.totalRemainingCreditsDisplay === 'string')
          setQuota(data);
      })
      .catch((error) => log.error('加载配额失败:', error))
      .finally(() => {
        loading.current = false;
      });
  }, []);

  const scheduleRefresh = useCallback(() => {
    if (timer.current) return;
    timer.current = setTimeout(() => {
      timer.current = null;
      load();
    }, QUOTA_REFRESH_DELAY_MS);
  }, [load]);

  const mergeSnapshot = useCallback((snapshot: QuotaSnapshot | null) => {
    setQuota((old) => mergeQuotaSnapshot(old, snapshot));
  }, []);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (timer.current) clearTimeout(timer.current);
      timer.current = null;
    };
  }, []);

  useDataChanged('quota', load);

  return { quota, load, scheduleRefresh, mergeSnapshot };
}
