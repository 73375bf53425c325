// The one client through which the front end reaches the gateway's REST and streamed calls: the
// base address, the client id and bearer headers, the time-out, one refresh-and-retry on a refused
// token, and the notices a failed call shows.
import { createLogger } from '../logging';
import { showToast } from '../ui/toast';
import { getApiBase } from './connection';
import { redactUrl } from './redact';
import { gatewayText } from './texts';
import { emitAuthEvent, getClientId, getToken, isStoredToken, tokenManager } from './tokens';

const log = createLogger('api');

export type HttpMethod = 'GET' | 'POST' | 'PUT' | 'DELETE';

/** The gateway's answer envelope; some operations add fields beside `data`. */
export interface ApiResponse<T = unknown> {
  success: boolean;
  data?: T;
  error?: string;
  message?: string;
  [field: string]: unknown;
}

export type QueryParams = Record<string, string | number | boolean | null | undefined>;

export interface ApiRequestOptions {
  params?: QueryParams;
  body?: unknown;
  headers?: Record<string, string>;
  silent?: boolean;
  timeoutMs?: number;
}

const UNREFRESHED_PREFIXES = ['/auth/login', '/auth/register', '/auth/refresh', '/auth/logout'];

/** Query text of the entries that are neither null nor undefined ("" when none). */
export function queryString(params: QueryParams | undefined): string {
  if (!params) return '';
  const query = new URLSearchParams();
  for (const [key, value] of Object.entries(params)) {
    if (value !== null && value !== undefined) query.append(key, String(value));
  }
  return query.toString();
}

/**
 * Calls the gateway. Answers the parsed JSON, or undefined when the credentials were refused for
 * good (the "unauthorized" event has then been sent): a caller that reads `data` must treat a
 * missing answer as a failure of its own.
 */
export function apiRequest<T = ApiResponse>(
  method: HttpMethod,
  path: string,
  options: ApiRequestOptions = {},
): Promise<T | undefined> {
  return send<T>(method, path, options);
}

async function send<T>(
  method: HttpMethod,
  path: string,
  options: ApiRequestOptions,
): Promise<T | undefined> {
  const query = queryString(options.params);
  const url = `${getApiBase()}${path}${query ? `?${query}` : ''}`;
  let response: Response | undefined;
  try {
    response = await sendAuthorized(method, path, url, {
      headers: {
        'Content-Type': 'application/json',
        'x-client-id': getClientId(),
        ...options.headers,
      },
      body: options.body === undefined ? undefined : JSON.stringify(options.body),
      timeoutMs: options.timeoutMs,
    });
  } catch (error) {
    throw report(method, url, error, options.silent);
  }
  if (response === undefined) return undefined;
  if (response.ok) return (await response.json()) as T;

  let bodyText = '';
  try {
    bodyText = await response.text();
  } catch {
    // The status alone says enough.
  }
  // The status rides along for screens that treat a refusal differently from a failure.
  const error = Object.assign(
    new Error(`${gatewayText('api.requestFailed')}: ${response.status} ${bodyText}`),
    { status: response.status },
  );
  if (!options.silent && ![400, 401, 404].includes(response.status)) {
    log.warn(`[API] 服务器异常已静默: ${error.message}`);
  }
  throw report(method, url, error, options.silent);
}

/**
 * Posts a streamed call (the answer is read as it comes) and answers the open response. The
 * request carries the bearer only; a refusal or a failed status is the error "请求失败".
 */
export async function apiStream(
  path: string,
  body: unknown,
  signal: AbortSignal,
): Promise<Response> {
  const response = await sendAuthorized('POST', path, `${getApiBase()}${path}`, {
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
    signal,
  });
  if (response === undefined) throw new Error('请求失败');
  if (!response.ok) {
    void response.body?.cancel().catch(() => {});
    throw new Error('请求失败');
  }
  return response;
}

interface Outgoing {
  headers: Record<string, string>;
  body: string | undefined;
  signal?: AbortSignal;
  timeoutMs?: number;
}

/**
 * The one place a call gets its bearer: sent with the current token, and once more after a
 * refused token was refreshed. Answers undefined when the credentials were refused for good
 * (the "unauthorized" event has then been sent).
 */
async function sendAuthorized(
  method: HttpMethod,
  path: string,
  url: string,
  outgoing: Outgoing,
): Promise<Response | undefined> {
  if (!UNREFRESHED_PREFIXES.some((prefix) => path.startsWith(prefix))) {
    try {
      await tokenManager.refreshIfNeeded();
    } catch {
      // A failed refresh still lets the call go out; the gateway decides.
    }
  }
  const post = (accessToken: string | undefined) =>
    fetchWithHeadTimeout(
      url,
      {
        method,
        headers: {
          ...outgoing.headers,
          ...(accessToken ? { Authorization: `Bearer ${accessToken}` } : {}),
        },
        body: outgoing.body,
        signal: outgoing.signal,
      },
      outgoing.timeoutMs,
    );
  const accessToken = getToken()?.accessToken;
  const response = await post(accessToken);
  if (response.status !== 401 || path.startsWith('/auth/')) return response;

  void response.body?.cancel().catch(() => {});
  // A refresh that ended while this call was on its way has already replaced the refused
  // token: retry with the stored one rather than spending the refresh token again. The gateway
  // took nothing with the refused call: sending it again does the work once.
  const replaced = () => {
    const stored = getToken()?.accessToken;
    return stored && stored !== accessToken ? stored : null;
  };
  // A sign-in that ended while the refresh was looked for stored a token of its own: the call
  // goes out once more with it.
  const fresh = replaced() ?? (await tokenManager.forceRefresh()) ?? replaced();
  let refused = accessToken;
  if (fresh) {
    log.info(`[API] token 已刷新，重试请求: ${method} ${path}`);
    const retried = await post(fresh);
    if (retried.status !== 401) return retried;
    void retried.body?.cancel().catch(() => {});
    refused = fresh;
  }
  log.warn(`[API] 401 on ${method} ${path}`);
  // Only the credentials in use can be refused for good: signing out over an answer about older
  // ones would throw away the session that replaced them.
  if (isStoredToken(refused)) {
    emitAuthEvent('unauthorized');
  }
  return undefined;
}

async function fetchWithHeadTimeout(
  url: string,
  init: RequestInit,
  timeoutMs: number | undefined,
): Promise<Response> {
  if (timeoutMs === undefined) return fetch(url, init);
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    // Only the answer head is timed: reading the body may take as long as it needs.
    return await fetch(url, { ...init, signal: controller.signal });
  } finally {
    clearTimeout(timer);
  }
}

function report(method: string, url: string, error: unknown, silent: boolean | undefined): unknown {
  log.error(`[API] ${method} ${redactUrl(url)} 失败:`, error);
  if (!silent) {
    const message = asErrorLike(error)?.message ?? String(error);
    if (message.includes('401')) showToast(gatewayText('api.unauthorized'), 'error');
    else log.warn(`[API] 网络异常已静默: ${method} ${redactUrl(url)}`);
  }
  return error;
}

const NETWORK_MARKERS = [
  'fetch failed',
  'failed to fetch',
  'networkerror',
  'network error',
  'load failed',
  'err_connection',
  'econnrefused',
  'enotfound',
  'etimedout',
  'econnreset',
  'aborterror',
  'the operation was aborted',
  'signal is aborted',
];

/** Errors from another realm (a DOMException of the page, a fetch failure) are errors too. */
function asErrorLike(error: unknown): { name: string; message: string } | null {
  if (error instanceof Error) return error;
  if (error && typeof error === 'object') {
    const { name, message } = error as { name?: unknown; message?: unknown };
    if (typeof name === 'string' && typeof message === 'string') return { name, message };
  }
  return null;
}

function errorText(error: unknown): string {
  const e = asErrorLike(error);
  if (e) return `${e.name} ${e.message}`;
  if (typeof error === 'string') return error;
  return '';
}

export function isNetworkError(error: unknown): boolean {
  const text = errorText(error).toLowerCase();
  return text !== '' && NETWORK_MARKERS.some((marker) => text.includes(marker));
}

/** The text a screen shows for a failed call, or null when it should show nothing. */
export function userErrorMessage(error: unknown, fallback?: string): string | null {
  if (isNetworkError(error)) return null;
  let text = '';
  if (error && typeof error === 'object') {
    const field = (error as { error?: unknown }).error;
    if (typeof field === 'string' && field) text = field;
    else if (asErrorLike(error)) text = asErrorLike(error)!.message;
    else if (typeof (error as { message?: unknown }).message === 'string') {
      text = (error as { message: string }).message;
    }
  } else if (typeof error === 'string') {
    text = error;
  }
  if (/^(typeerror|abort|network)/i.test(text)) return null;
  if (text === '') return fallback || gatewayText('errors.operationFailed');
  return text;
}
