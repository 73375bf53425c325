// The user's token pair, this client's id, the login-state event and the token manager that keeps
// the access token fresh. Every window has its own manager but all share one stored pair, so a
// refresh takes a cross-window lock and re-reads the stored pair once it holds it: two windows
// must never spend the same refresh token at once (a rotating gateway would kill the loser's).
import { createLogger } from '../logging';
import { getApiBase } from './connection';
import { readStored, writeStored } from './storage';

const log = createLogger('TokenManager');

export const TOKEN_KEY = 'quorvel:token';
export const CLIENT_ID_KEY = 'quorvel:clientId';
export const AUTH_EVENT = 'quorvel:auth:event';
export const REFRESH_LOCK_NAME = 'quorvel-token-refresh';
/** The lease key of the fallback lock, for pages without `navigator.locks`. */
export const REFRESH_LEASE_KEY = 'quorvel:token-refresh-lease';

export const REFRESH_LEAD_MS = 24 * 60 * 60 * 1000;
export const MIN_REFRESH_DELAY_MS = 5 * 60 * 1000;
/** A hung gateway must not hold every waiting call for ever. */
export const REFRESH_TIMEOUT_MS = 15_000;
/** setTimeout fires at once for delays above 2^31-1 ms, so longer waits are taken in steps. */
export const MAX_TIMER_DELAY_MS = 2 ** 31 - 1;

export interface TokenRecord {
  accessToken: string;
  refreshToken?: string;
  [extra: string]: unknown;
}

export type AuthEventType = 'logout' | 'unauthorized';

// ---- token store ----

export function getToken(): TokenRecord | null {
  const text = readStored(TOKEN_KEY);
  if (!text) return null;
  try {
    const parsed: unknown = JSON.parse(text);
    return parsed && typeof parsed === 'object' ? (parsed as TokenRecord) : null;
  } catch (error) {
    log.error('Failed to parse token:', error);
    return null;
  }
}

export function setToken(record: TokenRecord | null): void {
  writeStored(TOKEN_KEY, record ? JSON.stringify(record) : null);
}

export function clearToken(): void {
  writeStored(TOKEN_KEY, null);
}

/**
 * Whether `accessToken` (none counts too) is the one stored now. Every window shares the store: a
 * refusal of credentials another window has since replaced must not sign anyone out.
 */
export function isStoredToken(accessToken: string | undefined): boolean {
  return (getToken()?.accessToken || undefined) === (accessToken || undefined);
}

// ---- client id ----

let clientId: string | null = null;

function newClientId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') {
    return crypto.randomUUID();
  }
  return `client-${Date.now()}-${Math.random().toString(36).slice(2, 10)}`;
}

export function getClientId(): string {
  if (clientId) return clientId;
  clientId = readStored(CLIENT_ID_KEY) || newClientId();
  writeStored(CLIENT_ID_KEY, clientId);
  return clientId;
}

// ---- login-state event ----

export function emitAuthEvent(type: AuthEventType): void {
  if (typeof window === 'undefined') return;
  window.dispatchEvent(new CustomEvent(AUTH_EVENT, { detail: { type } }));
}

export function onAuthEvent(listener: (type: AuthEventType) => void): () => void {
  const handler = (event: Event) => {
    const detail = (event as CustomEvent<{ type: AuthEventType }>).detail;
    if (detail?.type) listener(detail.type);
  };
  window.addEventListener(AUTH_EVENT, handler);
  return () => window.removeEventListener(AUTH_EVENT, handler);
}

// ---- refresh notice ----

const refreshListeners = new Set<() => void>();

/** Calls `listener` after each successful refresh of the token pair; returns the unsubscribe. */
export function onTokenRefreshed(listener: () => void): () => void {
  refreshListeners.add(listener);
  return () => refreshListeners.delete(listener);
}

// ---- expiry ----

function decodePayload(jwt: string): Record<string, unknown> | null {
  const segment = jwt.split('.')[1];
  if (!segment) return null;
  try {
    const base64 = segment.replace(/-/g, '+').replace(/_/g, '/');
    const padded = base64 + '='.repeat((4 - (base64.length % 4)) % 4);
    const bytes = Uint8Array.from(atob(padded), (c) => c.charCodeAt(0));
    const parsed: unknown = JSON.parse(new TextDecoder().decode(bytes));
    return parsed && typeof parsed === 'object' ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** Expiry of the access token in ms; undefined without `exp`; null when it cannot be decoded. */
function expiryOf(accessToken: string): number | undefined | null {
  const payload = decodePayload(accessToken);
  if (!payload) return null;
  return typeof payload.exp === 'number' ? payload.exp * 1000 : undefined;
}

export function isTokenExpired(record: TokenRecord | null = getToken()): boolean {
  if (!record?.accessToken) return true;
  const expiry = expiryOf(record.accessToken);
  if (expiry === null) return true;
  if (expiry === undefined) return false;
  return Date.now() >= expiry;
}

/** The stored token's expiry in ms, or null when unknown (logged when it cannot be decoded). */
export function getTokenExpiryTime(): number | null {
  const token = getToken()?.accessToken;
  if (!token) return null;
  const expiry = expiryOf(token);
  if (expiry === null) {
    log.warn('解析JWT过期时间失败');
    return null;
  }
  return expiry ?? null;
}

// ---- cross-window lock ----

interface LockManagerLike {
  request<T>(name: string, callback: () => Promise<T>): Promise<T>;
}

function lockManager(): LockManagerLike | null {
  const locks = (globalThis.navigator as { locks?: LockManagerLike } | undefined)?.locks;
  return locks && typeof locks.request === 'function' ? locks : null;
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * The fallback lock: a lease in local storage that expires on its own, so a window that dies
 * while holding it blocks the others for at most the refresh time-out.
 */
async function withLease<T>(work: () => Promise<T>): Promise<T> {
  const owner = newClientId();
  const deadline = Date.now() + REFRESH_TIMEOUT_MS + 5_000;
  for (;;) {
    let holder: { owner?: string; until?: number } | null = null;
    try {
      holder = JSON.parse(readStored(REFRESH_LEASE_KEY) || 'null');
    } catch {
      holder = null;
    }
    const free = !holder || typeof holder.until !== 'number' || holder.until <= Date.now();
    if (free) {
      writeStored(
        REFRESH_LEASE_KEY,
        JSON.stringify({ owner, until: Date.now() + REFRESH_TIMEOUT_MS + 5_000 }),
      );
      await sleep(20);
      try {
        if (JSON.parse(readStored(REFRESH_LEASE_KEY) || 'null')?.owner === owner) break;
      } catch {
        // Someone wrote garbage: try again.
      }
    }
    if (Date.now() >= deadline) break;
    await sleep(50);
  }
  try {
    return await work();
  } finally {
    try {
      if (JSON.parse(readStored(REFRESH_LEASE_KEY) || 'null')?.owner === owner) {
        writeStored(REFRESH_LEASE_KEY, null);
      }
    } catch {
      writeStored(REFRESH_LEASE_KEY, null);
    }
  }
}

function withRefreshLock<T>(work: () => Promise<T>): Promise<T> {
  const locks = lockManager();
  return locks ? locks.request(REFRESH_LOCK_NAME, work) : withLease(work);
}

// ---- the token manager ----

class RefreshFailure extends Error {
  constructor(
    message: string,
    readonly dead: boolean,
  ) {
    super(message);
    this.name = 'RefreshFailure';
  }
}

async function postRefresh(
  refreshToken: string,
): Promise<{ accessToken: string; refreshToken?: string }> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), REFRESH_TIMEOUT_MS);
  try {
    const response = await fetch(`${getApiBase()}/auth/refresh`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ refreshToken }),
      signal: controller.signal,
    });
    if (!response.ok) {
      const dead = response.status === 401 || response.status === 400;
      throw new RefreshFailure(
        dead ? `刷新令牌已失效: ${response.status}` : `刷新失败: ${response.status}`,
        dead,
      );
    }
    const answer = (await response.json()) as Record<string, unknown> | null;
    const data = (answer && typeof answer.data === 'object' && answer.data) || answer;
    const tokens = (data ?? {}) as { accessToken?: unknown; refreshToken?: unknown };
    if (typeof tokens.accessToken !== 'string' || !tokens.accessToken) {
      throw new RefreshFailure('刷新响应中未找到 accessToken', false);
    }
    return {
      accessToken: tokens.accessToken,
      refreshToken: typeof tokens.refreshToken === 'string' ? tokens.refreshToken : undefined,
    };
  } finally {
    clearTimeout(timer);
  }
}

/**
 * How long a window whose refresh token was refused as spent looks for the pair another window
 * stored. The browser hands storage between windows on its own schedule, which under load took
 * over a second; giving up early signs every window out.
 */
const NEWER_PAIR_WAIT_MS = 5_000;

/** A valid pair stored by another window in place of `spent`, looked for for a while. */
async function newerPair(spent: string): Promise<TokenRecord | null> {
  for (let waited = 0; waited <= NEWER_PAIR_WAIT_MS; waited += 50) {
    const stored = getToken();
    if (stored?.accessToken && stored.refreshToken !== spent && !isTokenExpired(stored))
      return stored;
    await sleep(50);
  }
  return null;
}

export class TokenManager {
  refreshing = false;
  refreshPromise: Promise<string> | null = null;
  refreshTimer: ReturnType<typeof setTimeout> | null = null;

  /** The access token to send, refreshing first when it has expired; null when there is none. */
  async refreshIfNeeded(): Promise<string | null> {
    const record = getToken();
    if (!record?.accessToken) return null;
    if (isTokenExpired(record)) {
      if (!record.refreshToken) {
        clearToken();
        emitAuthEvent('logout');
        return null;
      }
      try {
        return await this.refresh();
      } catch {
        return null;
      }
    }
    const expiry = expiryOf(record.accessToken);
    if (
      typeof expiry === 'number' &&
      Date.now() >= expiry - REFRESH_LEAD_MS &&
      record.refreshToken
    ) {
      this.refresh().catch(() => {});
    }
    return record.accessToken;
  }

  /** A new access token after the gateway refused the current one, or null. */
  async forceRefresh(): Promise<string | null> {
    if (this.refreshPromise) {
      try {
        return await this.refreshPromise;
      } catch {
        return null;
      }
    }
    if (!getToken()?.refreshToken) return null;
    try {
      return await this.refresh();
    } catch {
      return null;
    }
  }

  /** The single flight: every caller during a refresh shares the running one. */
  refresh(): Promise<string> {
    if (this.refreshPromise) return this.refreshPromise;
    this.refreshing = true;
    const running = this.runRefresh().finally(() => {
      this.refreshing = false;
      this.refreshPromise = null;
    });
    this.refreshPromise = running;
    return running;
  }

  private async runRefresh(): Promise<string> {
    log.info('[TokenManager] 开始刷新 accessToken...');
    const before = getToken()?.accessToken;
    try {
      const accessToken = await withRefreshLock(async () => {
        // Another window may have refreshed while we waited for the lock: its new pair is in
        // storage, and our refresh token may already be spent.
        const stored = getToken();
        if (stored?.accessToken && stored.accessToken !== before && !isTokenExpired(stored)) {
          return stored.accessToken;
        }
        const refreshToken = stored?.refreshToken;
        if (!refreshToken) throw new RefreshFailure('没有可用的刷新令牌', false);
        let fresh: { accessToken: string; refreshToken?: string };
        try {
          fresh = await postRefresh(refreshToken);
        } catch (error) {
          // Another window's write may reach this page's storage only after the lock did: a
          // refresh token refused as spent while a new pair arrives is that window's refresh.
          const theirs =
            error instanceof RefreshFailure && error.dead ? await newerPair(refreshToken) : null;
          if (theirs) return theirs.accessToken;
          throw error;
        }
        setToken({
          ...(getToken() ?? stored),
          accessToken: fresh.accessToken,
          refreshToken: fresh.refreshToken ?? refreshToken,
        });
        return fresh.accessToken;
      });
      for (const listener of refreshListeners) listener();
      log.info('[TokenManager] Token 刷新成功');
      this.armAfterRefresh();
      return accessToken;
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      log.error('[TokenManager] Token 刷新失败:', message);
      if (error instanceof RefreshFailure && error.dead) {
        clearToken();
        emitAuthEvent('logout');
      } else {
        log.warn('[TokenManager] 属暂时性失败，保留令牌等待下次重试');
      }
      throw error;
    }
  }

  /** Arms the timer that refreshes 24 hours before the access token runs out. */
  scheduleRefresh(): void {
    this.clearTimer();
    const expiry = getTokenExpiryTime();
    if (expiry === null) return;
    const delay = expiry - REFRESH_LEAD_MS - Date.now();
    if (delay <= 0) {
      this.refresh().catch(() => {});
      return;
    }
    this.arm(delay);
  }

  /** Stops the timer (logout). */
  cancelScheduledRefresh(): void {
    this.clearTimer();
  }

  private armAfterRefresh(): void {
    this.clearTimer();
    const expiry = getTokenExpiryTime();
    if (expiry === null) return;
    this.arm(Math.max(expiry - REFRESH_LEAD_MS - Date.now(), MIN_REFRESH_DELAY_MS));
  }

  private arm(delay: number): void {
    const capped = delay > MAX_TIMER_DELAY_MS;
    this.refreshTimer = setTimeout(
      () => {
        this.refreshTimer = null;
        if (capped) {
          // Only a step of a longer wait: look at the expiry again.
          this.scheduleRefresh();
          return;
        }
        if (getToken()?.refreshToken) this.refresh().catch(() => {});
      },
      capped ? MAX_TIMER_DELAY_MS : delay,
    );
  }

  private clearTimer(): void {
    if (this.refreshTimer !== null) clearTimeout(this.refreshTimer);
    this.refreshTimer = null;
  }
}

/** The page's one token manager. */
export const tokenManager = new TokenManager();

/** The token a request or connection carries: refreshed when due, else the stored one. */
export async function currentAccessToken(): Promise<string | null> {
  let token: string | null = null;
  try {
    token = await tokenManager.refreshIfNeeded();
  } catch {
    token = null;
  }
  return token ?? getToken()?.accessToken ?? null;
}
