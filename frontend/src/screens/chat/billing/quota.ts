// The quota the chat shows after a finished turn: the figures the turn brings merged into the
// quota the gateway last reported. Credits are counted in hundredths.
import type { QuotaSnapshot } from '../../../chat';
import type { QuotaInfo } from '../../../gateway';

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
