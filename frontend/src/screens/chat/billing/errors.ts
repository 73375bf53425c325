// Recognising the gateway's billing refusals and a busy system among the errors of a chat send:
// the billing code a refusal carries, whether the credits are used up, whether the service is
// rate-limited, and which prompt (if any) a session in system mode should get.

/** The billing codes, in the order that decides when a text names several. */
export const BILLING_CODES = [
  'QUOTA_INSUFFICIENT',
  'PAID_ONLY_MODEL',
  'GUEST_PAID_MODEL_FORBIDDEN',
  'MODEL_PRICE_NOT_CONFIGURED',
  'MODEL_FOR_FREE_FLAG_MISSING',
  'MODEL_NOT_FOUND',
] as const;

export type BillingCode = (typeof BILLING_CODES)[number];

const MESSAGE_KEYS: Record<BillingCode, string> = {
  QUOTA_INSUFFICIENT: 'models.billingErrQuotaInsufficient',
  PAID_ONLY_MODEL: 'models.billingErrPaidOnlyModel',
  GUEST_PAID_MODEL_FORBIDDEN: 'models.billingErrGuestForbidden',
  MODEL_PRICE_NOT_CONFIGURED: 'models.billingErrPriceNotConfigured',
  MODEL_FOR_FREE_FLAG_MISSING: 'models.billingErrPriceNotConfigured',
  MODEL_NOT_FOUND: 'models.billingErrModelNotFound',
};

const QUOTA_EXCEEDED_CODES = ['QUOTA_EXCEEDED', 'QUOTA_INSUFFICIENT', 'PAID_ONLY_MODEL'];

/** Error texts that mean the service is rate-limited or out of capacity, tried in order. */
export const RATE_LIMIT_PATTERNS: readonly RegExp[] = [
  /insufficient[_\s-]?quota/i,
  /rate[_\s-]?limit/i,
  /\b429\b/,
  /too\s+many\s+requests/i,
  /(hourly|weekly|monthly|daily)\s+limit/i,
  /limit\s+(reached|exceeded)/i,
  /SetLimitExceeded/i,
  /(小时|每小时|周|每周|月|每月|日|每日)(级)?(调用)?(次数|额度|限额|限制)/,
  /超出.*(限制|限额|额度)/,
  /请求过于频繁/,
  /所有模型均不可用/,
  /达到最大重试次数/,
];

export type SystemBusyReason = 'empty_models' | 'quota_exceeded' | 'rate_limited';

type Fields = Record<string, unknown>;

const isObject = (value: unknown): value is Fields => !!value && typeof value === 'object';

export function isBillingCode(value: unknown): value is BillingCode {
  return typeof value === 'string' && (BILLING_CODES as readonly string[]).includes(value);
}

/** An exception as "<name> <message>"; null for anything else. */
function exceptionText(error: unknown): string | null {
  return error instanceof Error ? `${error.name} ${error.message}` : null;
}

function jsonOr(value: unknown, fallback: string): string {
  try {
    return JSON.stringify(value) ?? fallback;
  } catch {
    return fallback;
  }
}

/** The readable text of any error value (see the rules in the function). */
export function errorText(error: unknown): string {
  if (error === null || error === undefined) return '';
  if (typeof error === 'string') return error;
  const exception = exceptionText(error);
  if (exception !== null) return exception;
  if (isObject(error)) {
    const parts = ['code', 'status', 'message', 'msg', 'error']
      .map((key) => error[key])
      .filter((value) => value !== undefined && value !== null)
      .map((value) => errorText(value))
      .filter((text) => text !== '');
    if (parts.length > 0) return parts.join(' ');
    return jsonOr(error, '');
  }
  return String(error);
}

/** The error as one text for searching: texts as they are, exceptions by name and message. */
function searchText(error: unknown): string {
  if (typeof error === 'string') return error;
  const exception = exceptionText(error);
  if (exception !== null) return exception;
  return jsonOr(error, String(error));
}

const FIELD_PATTERN = /['"]?billingCode['"]?\s*:\s*['"]?([A-Z_]+)['"]?/g;

/** The billing code an error carries: a field first, then a written field, then any mention. */
export function extractBillingCode(error: unknown): BillingCode | null {
  if (isObject(error)) {
    const holders = [error, error.error, error.data].filter(isObject);
    for (const key of ['billingCode', 'code']) {
      const hit = holders.map((holder) => holder[key]).find(isBillingCode);
      if (hit) return hit;
    }
  }
  if (error === null || error === undefined) return null;
  const text = searchText(error);
  for (const match of text.matchAll(FIELD_PATTERN)) if (isBillingCode(match[1])) return match[1];
  return BILLING_CODES.find((code) => text.includes(code)) ?? null;
}

export function billingMessageKey(code: BillingCode): string {
  return MESSAGE_KEYS[code];
}

export function isQuotaExceededError(error: unknown): boolean {
  if (isObject(error)) {
    const codes = [error.code, isObject(error.error) ? error.error.code : undefined];
    codes.push(isObject(error.data) ? error.data.code : undefined);
    if (codes.some((code) => typeof code === 'string' && QUOTA_EXCEEDED_CODES.includes(code)))
      return true;
  }
  const text = errorText(error);
  return (
    text.includes('免费额度已用完') ||
    /QUOTA_EXCEEDED/i.test(text) ||
    text.includes('QUOTA_INSUFFICIENT') ||
    text.includes('PAID_ONLY_MODEL')
  );
}

export function isRateLimitedError(error: unknown): boolean {
  const text = errorText(error);
  return text !== '' && RATE_LIMIT_PATTERNS.some((pattern) => pattern.test(text));
}

/** Why a session in system mode cannot go on, or null. */
export function classifySystemBusy(
  systemMode: boolean,
  { modelCount, error }: { modelCount?: number; error?: unknown },
): SystemBusyReason | null {
  if (!systemMode) return null;
  if (modelCount !== undefined && modelCount <= 0) return 'empty_models';
  if (error !== undefined) {
    if (isQuotaExceededError(error)) return 'quota_exceeded';
    if (isRateLimitedError(error)) return 'rate_limited';
  }
  return null;
}
