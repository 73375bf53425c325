// The credit quota as the gateway reports it, and the figures a finished chat turn brings.
// Credits are counted in hundredths; the gateway sends ready-made display texts.
import type { QuotaSnapshot } from '../../chat';

export interface QuotaTier {
  remainingCredits?: number;
  remainingCreditsDisplay?: string;
}

export interface QuotaInfo {
  /** "user" or "guest". */
  scope?: string;
  periodMonth?: string;
  totalRemainingCredits?: number;
  totalRemainingCreditsDisplay: string;
  freeTier?: QuotaTier | null;
  paidTier?: QuotaTier | null;
  /** Paid system models may be used now. */
  paidModelAvailable?: boolean;
  [field: string]: unknown;
}

/** The quota in an answer's `data`; anything without a display text counts as no quota. */
export function asQuotaInfo(data: unknown): QuotaInfo | null {
  if (!data || typeof data !== 'object') return null;
  const info = data as QuotaInfo;
  return typeof info.totalRemainingCreditsDisplay === 'string' ? info : null;
}

const isNumber = (value: unknown): value is number => typeof value === 'number';

/** A turn's snapshot is usable only with all three figures and the display text. */
export function isValidSnapshot(snapshot: unknown): snapshot is QuotaSnapshot {
  if (!snapshot || typeof snapshot !== 'object') return false;
  const s = snapshot as Record<string, unknown>;
  return (
    isNumber(s.totalRemainingCredits) &&
    isNumber(s.freeTierRemainingCredits) &&
    isNumber(s.paidTierRemainingCredits) &&
    typeof s.totalRemainingCreditsDisplay === 'string'
  );
}

/** A finite number of hundredths as credits with two decimals; "0.00" for anything else. */
export function formatCredits(value: unknown): string {
  return isNumber(value) && Number.isFinite(value) ? (value / 100).toFixed(2) : '0.00';
}

/**
 * The shown quota after a turn's snapshot. Without a shown quota, or without the snapshot's total
 * and display text, the quota stays as it is; a missing tier figure counts as 0, and the paid
 * tier is only updated when one is shown.
 */
export function mergeQuotaSnapshot(
  quota: QuotaInfo | null,
  snapshot: Partial<QuotaSnapshot> | null | undefined,
): QuotaInfo | null {
  if (!quota || !snapshot) return quota;
  const { totalRemainingCredits, totalRemainingCreditsDisplay, periodMonth } = snapshot;
  if (!isNumber(totalRemainingCredits) || typeof totalRemainingCreditsDisplay !== 'string')
    return quota;
  const free = isNumber(snapshot.freeTierRemainingCredits) ? snapshot.freeTierRemainingCredits : 0;
  const paid = isNumber(snapshot.paidTierRemainingCredits) ? snapshot.paidTierRemainingCredits : 0;
  return {
    ...quota,
    totalRemainingCredits,
    totalRemainingCreditsDisplay:
      totalRemainingCreditsDisplay || formatCredits(totalRemainingCredits),
    freeTier: {
      ...quota.freeTier,
      remainingCredits: free,
      remainingCreditsDisplay: formatCredits(free),
    },
    paidTier: quota.paidTier
      ? { ...quota.paidTier, remainingCredits: paid, remainingCreditsDisplay: formatCredits(paid) }
      : quota.paidTier,
    periodMonth: typeof periodMonth === 'string' && periodMonth ? periodMonth : quota.periodMonth,
  };
}
