// The credit quota as the gateway reports it. Credits are counted in hundredths; the gateway
// sends ready-made display texts.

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
