import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiRequest, isNetworkError, userErrorMessage } from '../../src/gateway/apiRequest';
import { agentsApi, authApi, modelsApi, systemApi } from '../../src/gateway/catalogue';
import { setGatewayUrl } from '../../src/gateway/connection';
import {
  MAX_TIMER_DELAY_MS,
  REFRESH_LEASE_KEY,
  getToken,
  onAuthEvent,
  setToken,
  tokenManager,
  type AuthEventType,
} from '../../src/gateway/tokens';
import { setToastHost } from '../../src/ui/toast';
import { fakeJwt, until, withFakeGateway } from './fake';

const gateway = withFakeGateway();
const toasts = vi.fn();
let authEvents: AuthEventType[] = [];
let stopAuth: () => void;

beforeEach(async () => {
  toasts.mockReset();
  setToastHost(toasts);
  authEvents = [];
  stopAuth = onAuthEvent((t) => authEvents.push(t));
});
afterEach(() => {
  stopAuth();
  tokenManager.cancelScheduledRefresh();
  // A test that failed half-way must not leave its refresh for the next one to wait on.
  tokenManager.refreshPromise = null;
  tokenManager.refreshing = false;
  setToastHost(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const bearer = (token: string) => `Bearer ${token}`;

async function signIn(expInSec = 48 * 3600) {
  const tokens = await gateway.fake.issueToken(expInSec);
  setToken({ accessToken: tokens.accessToken, refreshToken: tokens.refreshToken });
  return tokens;
}

describe('apiRequest headers and answers', () => {
  it('sends JSON with the client id and the bearer token, and answers the parsed envelope', async () => {
    const { accessToken } = await signIn();
    const answer = await apiRequest('GET', '/agent/list', {
      params: { a: 1, skip: undefined, none: null },
    });
    expect(answer).toMatchObject({ success: true, data: [{ id: 'a1' }] });
    const [request] = await gateway.fake.requests((r) => r.path === '/api/v1/agent/list');
    expect(request.query).toEqual({ a: '1' });
    expect(request.headers['content-type']).toBe('application/json');
    expect(request.headers['x-client-id']).toBe(localStorage.getItem('quorvel:clientId'));
    expect(request.headers.authorization).toBe(bearer(accessToken));
  });

  it('a web page without a gateway address fails at once with the address hint', async () => {
    setGatewayUrl('');
    await expect(apiRequest('GET', '/agent/list')).rejects.toThrow(/gateway address/);
    expect(await gateway.fake.requests()).toHaveLength(0);
  });
});

describe('refused tokens', () => {
  it('two calls refused at the same moment cause one refresh and two retries with the new token', async () => {
    const old = await signIn();
    await gateway.fake.control('POST', '/__test/tokens/revoke', { token: old.accessToken });
    const [agents, models] = await Promise.all([agentsApi.list(), modelsApi.list()]);
    expect(agents).toMatchObject({ success: true });
    expect(models).toMatchObject({ success: true });
    const refreshes = await gateway.fake.requests((r) => r.path === '/api/v1/auth/refresh');
    expect(refreshes).toHaveLength(1);
    expect(refreshes[0].headers.authorization).toBeUndefined();
    expect(refreshes[0].headers['x-client-id']).toBeUndefined();
    const fresh = getToken()!.accessToken;
    expect(fresh).not.toBe(old.accessToken);
    for (const path of ['/api/v1/agent/list', '/api/v1/models']) {
      const calls = await gateway.fake.requests((r) => r.path === path);
      expect(calls.map((c) => c.headers.authorization)).toEqual([
        bearer(old.accessToken),
        bearer(fresh),
      ]);
    }
    expect(authEvents).toEqual([]);
  });

  it('a call refused after another call refreshed retries with the stored token, no second refresh', async () => {
    const old = await signIn();
    await gateway.fake.control('POST', '/__test/tokens/revoke', { token: old.accessToken });
    // Both calls' refusals are held until both arrived; the models refusal is then handed over
    // only once the agents call has refreshed and finished.
    const realFetch = globalThis.fetch;
    const refused = new Map<string, () => void>();
    vi.spyOn(globalThis, 'fetch').mockImplementation(async (input, init) => {
      const response = await realFetch(input, init);
      const path = new URL(String(input)).pathname;
      if (response.status === 401 && !refused.has(path)) {
        await new Promise<void>((release) => refused.set(path, release));
      }
      return response;
    });
    const models = modelsApi.list();
    const agents = agentsApi.list();
    await until(() => refused.size === 2);
    refused.get('/api/v1/agent/list')!();
    expect(await agents).toMatchObject({ success: true });
    refused.get('/api/v1/models')!();
    expect(await models).toMatchObject({ success: true });

    expect(await gateway.fake.requests((r) => r.path === '/api/v1/auth/refresh')).toHaveLength(1);
    const fresh = getToken()!.accessToken;
    const calls = await gateway.fake.requests((r) => r.path === '/api/v1/models');
    expect(calls.map((c) => c.headers.authorization)).toEqual([
      bearer(old.accessToken),
      bearer(fresh),
    ]);
    expect(authEvents).toEqual([]);
  });

  it('a retry that is refused again emits "unauthorized" once and answers no value', async () => {
    const old = await signIn();
    await gateway.fake.control('POST', '/__test/tokens/revoke', { token: old.accessToken });
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/agent/list',
      status: 401,
      count: 2,
    });
    await expect(agentsApi.list()).resolves.toBeUndefined();
    expect(authEvents).toEqual(['unauthorized']);
    expect(await gateway.fake.requests((r) => r.path === '/api/v1/auth/refresh')).toHaveLength(1);
    expect(await gateway.fake.requests((r) => r.path === '/api/v1/agent/list')).toHaveLength(2);
    expect(toasts).not.toHaveBeenCalled();
  });

  it('without a refresh token a refused call signs out without a refresh', async () => {
    const { accessToken } = await gateway.fake.issueToken(3600 * 48);
    setToken({ accessToken });
    await gateway.fake.control('POST', '/__test/tokens/revoke', { token: accessToken });
    await expect(agentsApi.list()).resolves.toBeUndefined();
    expect(authEvents).toEqual(['unauthorized']);
    expect(await gateway.fake.requests((r) => r.path === '/api/v1/auth/refresh')).toHaveLength(0);
  });

  it('a call refused before a sign-in that lands during its refresh goes out again with the new token', async () => {
    // The refusal is looked at before the sign-in stores its token; the sign-in ends while the
    // refresh is being looked for, as when both answers arrive in one turn of a busy page.
    let fresh = '';
    vi.spyOn(tokenManager, 'forceRefresh').mockImplementation(async () => {
      fresh = (await signIn()).accessToken;
      return null;
    });
    expect(await agentsApi.list()).toMatchObject({ success: true });
    expect(authEvents).toEqual([]);
    expect(getToken()?.accessToken).toBe(fresh);
    const calls = await gateway.fake.requests((r) => r.path === '/api/v1/agent/list');
    expect(calls.map((c) => c.headers.authorization)).toEqual([undefined, bearer(fresh)]);
  });

  it('a 401 from /auth/isAuth is not retried: it shows the unauthorized toast and fails', async () => {
    await expect(authApi.isAuth()).rejects.toThrow(/^Request failed: 401/);
    expect(toasts).toHaveBeenCalledWith(
      'Unauthorized or session expired, please log in again',
      'error',
      2000,
    );
    expect(await gateway.fake.requests((r) => r.path === '/api/v1/auth/refresh')).toHaveLength(0);
    expect(authEvents).toEqual([]);
  });
});

describe('token refresh', () => {
  it('a token 23 hours from expiry starts a background refresh while the call carries the old token', async () => {
    const old = await signIn(23 * 3600);
    await agentsApi.list();
    const [call] = await gateway.fake.requests((r) => r.path === '/api/v1/agent/list');
    expect(call.headers.authorization).toBe(bearer(old.accessToken));
    await until(() => getToken()?.accessToken !== old.accessToken);
    expect(await gateway.fake.requests((r) => r.path === '/api/v1/auth/refresh')).toHaveLength(1);
    // The gateway rotated the refresh token; the new one is stored.
    expect(getToken()!.refreshToken).not.toBe(old.refreshToken);
  });

  it('keeps the old refresh token when the gateway does not rotate it', async () => {
    await gateway.fake.control('POST', '/__test/tokens/rotate', { rotate: false });
    const old = await signIn(60);
    expect(await tokenManager.forceRefresh()).toBeTruthy();
    expect(getToken()!.refreshToken).toBe(old.refreshToken);
  });

  it('an expired token is refreshed before the call goes out', async () => {
    const old = await signIn(3600);
    setToken({ ...getToken()!, accessToken: fakeJwt({ exp: Math.floor(Date.now() / 1000) - 10 }) });
    await agentsApi.list();
    const [call] = await gateway.fake.requests((r) => r.path === '/api/v1/agent/list');
    expect(call.headers.authorization).toBe(bearer(getToken()!.accessToken));
    expect(getToken()!.accessToken).not.toBe(old.accessToken);
  });

  it('a dead refresh token clears the record and emits "logout"', async () => {
    const old = await signIn(3600);
    await gateway.fake.control('POST', '/__test/tokens/revoke', { refreshToken: old.refreshToken });
    setToken({ ...getToken()!, accessToken: fakeJwt({ exp: 1 }) });
    expect(await tokenManager.refreshIfNeeded()).toBeNull();
    expect(getToken()).toBeNull();
    expect(authEvents).toEqual(['logout']);
  });

  it('an expired token without a refresh token is cleared with "logout"', async () => {
    setToken({ accessToken: fakeJwt({ exp: 1 }) });
    expect(await tokenManager.refreshIfNeeded()).toBeNull();
    expect(getToken()).toBeNull();
    expect(authEvents).toEqual(['logout']);
  });

  it('a server failure of the refresh keeps the record for the next attempt', async () => {
    const old = await signIn(3600);
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/auth/refresh',
      status: 500,
    });
    expect(await tokenManager.forceRefresh()).toBeNull();
    expect(getToken()!.accessToken).toBe(old.accessToken);
    expect(authEvents).toEqual([]);
  });

  it('a hung refresh gives up after 15 seconds and keeps the token', async () => {
    const old = await signIn(3600);
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/auth/refresh',
      hang: true,
    });
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const pending = tokenManager.forceRefresh();
    await until(async () => {
      await vi.advanceTimersByTimeAsync(10); // the lease's short waits
      return (await gateway.fake.requests((r) => r.path === '/api/v1/auth/refresh')).length === 1;
    });
    await vi.advanceTimersByTimeAsync(14_000);
    expect(tokenManager.refreshing).toBe(true);
    await vi.advanceTimersByTimeAsync(1_200);
    expect(await pending).toBeNull();
    expect(tokenManager.refreshing).toBe(false);
    expect(getToken()!.accessToken).toBe(old.accessToken);
  });

  it('waits for another window that holds the refresh lease and takes over its new token', async () => {
    await signIn(3600);
    localStorage.setItem(
      REFRESH_LEASE_KEY,
      JSON.stringify({ owner: 'other', until: Date.now() + 10_000 }),
    );
    const pending = tokenManager.forceRefresh();
    await new Promise((r) => setTimeout(r, 150));
    expect(tokenManager.refreshing).toBe(true);
    // The other window finishes: it stores its new pair and drops the lease.
    const theirs = await gateway.fake.issueToken(7200);
    setToken({ accessToken: theirs.accessToken, refreshToken: theirs.refreshToken });
    localStorage.removeItem(REFRESH_LEASE_KEY);
    expect(await pending).toBe(theirs.accessToken);
    expect(await gateway.fake.requests((r) => r.path === '/api/v1/auth/refresh')).toHaveLength(0);
    expect(localStorage.getItem(REFRESH_LEASE_KEY)).toBeNull();
  });

  it('a refresh token refused as spent takes the pair another window stores seconds later', async () => {
    // The other window refreshed first; its pair reaches this window's storage late (load).
    const old = await signIn(3600);
    await gateway.fake.control('POST', '/__test/tokens/revoke', { refreshToken: old.refreshToken });
    setToken({ ...getToken()!, accessToken: fakeJwt({ exp: 1 }) });
    const pending = tokenManager.forceRefresh();
    await until(
      async () =>
        (await gateway.fake.requests((r) => r.path === '/api/v1/auth/refresh')).length === 1,
    );
    await new Promise((r) => setTimeout(r, 1_500));
    const theirs = await gateway.fake.issueToken(7200);
    setToken({ accessToken: theirs.accessToken, refreshToken: theirs.refreshToken });
    expect(await pending).toBe(theirs.accessToken);
    expect(authEvents).toEqual([]);
  });

  it('a far expiry is waited for in capped steps, not refreshed at once', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    setToken({
      accessToken: fakeJwt({ exp: Math.floor(Date.now() / 1000) + 100 * 86_400 }),
      refreshToken: 'r',
    });
    const refresh = vi.spyOn(tokenManager, 'refresh').mockResolvedValue('x');
    tokenManager.scheduleRefresh();
    await vi.advanceTimersByTimeAsync(MAX_TIMER_DELAY_MS);
    expect(refresh).not.toHaveBeenCalled();
    expect(tokenManager.refreshTimer).not.toBeNull();
    // 100 days minus the 24-hour lead, in total.
    await vi.advanceTimersByTimeAsync(99 * 86_400_000 - MAX_TIMER_DELAY_MS + 1000);
    expect(refresh).toHaveBeenCalledOnce();
  });

  it('a short-lived token is refreshed again no sooner than 5 minutes later', async () => {
    await gateway.fake.reset({ accessTtlSec: 3600 }); // tokens living less than a day
    await signIn(3600);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const first = tokenManager.forceRefresh();
    await until(async () => {
      await vi.advanceTimersByTimeAsync(10); // the lease's short waits
      return !tokenManager.refreshing;
    });
    expect(await first).toBeTruthy();
    const refresh = vi.spyOn(tokenManager, 'refresh').mockResolvedValue('x');
    await vi.advanceTimersByTimeAsync(299_000);
    expect(refresh).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(refresh).toHaveBeenCalledOnce();
  });
});

describe('failures', () => {
  it('a 500 fails with the message text and shows no toast', async () => {
    await signIn();
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/agent/list',
      status: 500,
      body: 'boom',
    });
    const warn = vi.spyOn(console, 'warn');
    await expect(agentsApi.list()).rejects.toThrow('Request failed: 500 boom');
    expect(toasts).not.toHaveBeenCalled();
    expect(warn.mock.calls.flat().join(' ')).toContain('服务器异常已静默');
  });

  it('a call with a time-out fails with an abort when the gateway never answers', async () => {
    await signIn();
    await gateway.fake.control('POST', '/__test/fault', { path: '/api/v1/agent/list', hang: true });
    const warn = vi.spyOn(console, 'warn');
    const error = await apiRequest('GET', '/agent/list', { timeoutMs: 300 }).catch((e) => e);
    expect(isNetworkError(error)).toBe(true);
    expect(userErrorMessage(error)).toBeNull();
    expect(warn.mock.calls.flat().join(' ')).toContain('网络异常已静默');
    expect(toasts).not.toHaveBeenCalled();
  });

  it('silent calls log no warnings', async () => {
    await signIn();
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/system/info',
      status: 502,
    });
    const warn = vi.spyOn(console, 'warn');
    await expect(systemApi.getInfo()).rejects.toThrow(/502/);
    expect(warn).not.toHaveBeenCalled();
  });

  it('a 2xx body that is not JSON fails with the parse error', async () => {
    await signIn();
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/agent/list',
      status: 200,
      body: 'not json',
    });
    await expect(agentsApi.list()).rejects.toThrow(SyntaxError);
  });
});

describe('userErrorMessage and isNetworkError', () => {
  it.each([
    [new TypeError('Failed to fetch'), null],
    [new DOMException('signal is aborted without reason', 'AbortError'), null],
    ['ECONNREFUSED 127.0.0.1', null],
    [{ error: '余额不足' }, '余额不足'],
    [new Error('Request failed: 400 bad'), 'Request failed: 400 bad'],
    [new Error('TypeError: x is undefined'), null],
    ['network down', null],
    [new Error(''), 'Operation failed, please try again'],
    [42, 'Operation failed, please try again'],
  ])('%s → %j', (error, want) => {
    expect(userErrorMessage(error)).toBe(want);
  });

  it('an empty text answers the fallback when one is given', () => {
    expect(userErrorMessage(new Error(''), 'custom')).toBe('custom');
  });

  it.each([
    [new Error('fetch failed'), true],
    ['the operation was aborted', true],
    [new Error('Request failed: 500'), false],
    [{ message: 'fetch failed' }, false],
    [undefined, false],
  ])('isNetworkError(%s) = %s', (error, want) => {
    expect(isNetworkError(error)).toBe(want);
  });
});
