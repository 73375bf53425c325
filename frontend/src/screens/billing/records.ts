// The records screen's data: usage and top-up records, one list per tab, read page by page.

export interface ConsumeLogItem {
  id: string | number;
  modelName?: string;
  createdAt?: string;
  stream?: boolean;
  usageSource?: string;
  tokens?: { input?: number; output?: number; cacheRead?: number; cacheWrite?: number };
  chargedCreditsDisplay?: string;
  balanceAfterCreditsDisplay?: string;
}

export interface RechargeLogItem {
  id: string | number;
  productName?: string;
  createdAt?: string;
  channel?: string;
  status?: string;
  grantedCreditsDisplay?: string;
  amountDisplay?: string;
}

export const PAGE_SIZE = 20;

export interface RecordList<T> {
  items: T[];
  /** 0 before the first load. */
  page: number;
  totalPages: number;
  loading: boolean;
  initError: boolean;
  /** Top-ups only: the gateway refused to list them (a guest). */
  forbidden: boolean;
}

export function emptyList<T>(): RecordList<T> {
  return { items: [], page: 0, totalPages: 1, loading: false, initError: false, forbidden: false };
}

export const hasMore = (list: RecordList<unknown>) => list.page < list.totalPages;

/** A page of records from an answer's `data`; null when it is not one. */
export function readPage<T>(
  data: unknown,
): { items: T[]; page: number; totalPages: number } | null {
  if (!data || typeof data !== 'object') return null;
  const d = data as { items?: unknown; page?: unknown; totalPages?: unknown };
  if (!Array.isArray(d.items)) return null;
  const num = (value: unknown, fallback: number) =>
    typeof value === 'number' && Number.isFinite(value) ? value : fallback;
  return { items: d.items as T[], page: num(d.page, 1), totalPages: num(d.totalPages, 1) };
}

/** An HTTP refusal that means "not for this account" (the status rides on the error). */
export function isRefusal(error: unknown): boolean {
  const status = (error as { status?: unknown } | null)?.status;
  return status === 401 || status === 403;
}

/** The record's time in the interface language; the text as sent when it is not a date. */
export function formatRecordTime(text: string | undefined, language: string): string {
  if (!text) return '';
  const time = new Date(text);
  if (Number.isNaN(time.getTime())) return text;
  return new Intl.DateTimeFormat(language, {
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
  }).format(time);
}

export function tokenCount(tokens: ConsumeLogItem['tokens']): number {
  if (!tokens) return 0;
  const n = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
  return n(tokens.input) + n(tokens.output) + n(tokens.cacheRead) + n(tokens.cacheWrite);
}
