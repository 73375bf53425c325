// The relay client: a gateway on another computer is reached through the relay service, which
// tunnels <relay>/relay/g/<gateway id>/… to that gateway. Also the pairing operations of the local
// gateway, which make it reachable through the relay.
import { createLogger } from '../logging';
import { getGatewayUrl, getRelayBase, setRelayTarget } from './connection';
import { gatewayText } from './texts';
import { getToken } from './tokens';

const log = createLogger('relayService');

export const RELAY_TIMEOUT_MS = 15_000;
export const TUNNEL_PROBE_TIMEOUT_MS = 4_000;

export class RelayHttpError extends Error {
  constructor(
    message: string,
    readonly status: number,
  ) {
    super(message);
    this.name = 'RelayHttpError';
  }
}

/** The login found several gateways and the user has to pick one. */
export class GatewayChoiceRequired extends Error {
  constructor() {
    super('请选择要连接的网关');
    this.name = 'GatewayChoiceRequired';
  }
}

export interface RelayRequestOptions {
  method?: 'GET' | 'POST' | 'PUT' | 'DELETE';
  body?: unknown;
  token?: string | null;
  timeoutMs?: number;
}

function hostOf(base: string): string {
  try {
    return new URL(base).host;
  } catch {
    return base;
  }
}

export async function relayRequest<T = Record<string, unknown>>(
  base: string,
  path: string,
  options: RelayRequestOptions = {},
): Promise<T | null> {
  const method = options.method ?? 'GET';
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), options.timeoutMs ?? RELAY_TIMEOUT_MS);
  try {
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    if (options.token) headers.Authorization = `Bearer ${options.token}`;
    let response: Response;
    try {
      response = await fetch(`${base}${path}`, {
        method,
        headers,
        body: options.body === undefined ? undefined : JSON.stringify(options.body),
        signal: controller.signal,
      });
    } catch (error) {
      if (controller.signal.aborted) throw error;
      log.warn('请求无法送达（网络不通或被 CORS 预检拦截）', { base, path, method });
      throw new Error(
        `无法连接 ${hostOf(base)}（网络不通或被服务端拦截），请检查网络与中继入口配置`,
      );
    }
    // The time-out covers the body too.
    const text = await response.text();
    let answer: Record<string, unknown> | null = null;
    if (text !== '') {
      try {
        answer = JSON.parse(text);
      } catch {
        throw new Error(`响应不是合法 JSON（HTTP ${response.status}）`);
      }
    }
    if (!response.ok || answer?.success === false) {
      const error =
        typeof answer?.error === 'string' && answer.error
          ? answer.error
          : `HTTP ${response.status}`;
      throw new RelayHttpError(error, response.status);
    }
    return answer as T | null;
  } finally {
    clearTimeout(timer);
  }
}

// ---- relay session (memory only) ----

export interface RelayGatewayEntry {
  id: string;
  name: string;
  online: boolean;
  platform?: string;
  version?: string;
}

export interface RelayLoginData {
  accessToken: string;
  refreshToken: string;
  expiresIn?: number;
  user?: unknown;
}

let relayLoginToken: string | null = null;
let pendingGateways: RelayGatewayEntry[] = [];
let preferredGatewayId: string | null = null;

export function resetRelaySession(): void {
  relayLoginToken = null;
  pendingGateways = [];
  preferredGatewayId = null;
}

export function takePendingGateways(): RelayGatewayEntry[] {
  const list = pendingGateways;
  pendingGateways = [];
  return list;
}

export function setPreferredGateway(id: string | null): void {
  preferredGatewayId = id;
}

function requireRelayBase(): string {
  const base = getRelayBase();
  if (!base) throw new Error('未配置中继入口地址');
  return base;
}

type Envelope<T> = { success?: boolean; data?: T; error?: string };

// ---- relay operations ----

export async function relayLogin(
  account: string,
  password: string,
  platform = 'pc',
): Promise<RelayLoginData> {
  const answer = await relayRequest<Envelope<RelayLoginData>>(
    requireRelayBase(),
    '/api/v1/auth/login',
    {
      method: 'POST',
      body: { account, password, platform },
    },
  );
  const data = answer?.data;
  if (!data?.accessToken) throw new Error('Server 未返回访问令牌');
  relayLoginToken = data.accessToken;
  return data;
}

export async function listRelayGateways(token?: string | null): Promise<RelayGatewayEntry[]> {
  const base = requireRelayBase();
  const bearer = token || getToken()?.accessToken || relayLoginToken;
  if (!bearer) throw new Error('未登录');
  const answer = await relayRequest<Envelope<RelayGatewayEntry[]>>(base, '/api/v1/gateways', {
    token: bearer,
  });
  return Array.isArray(answer?.data) ? answer.data : [];
}

export async function getWsTicket(gatewayId: string): Promise<string> {
  const base = requireRelayBase();
  const token = getToken()?.accessToken;
  if (!token) throw new Error('未登录');
  const answer = await relayRequest<Envelope<{ ticket?: string }>>(base, '/relay/ws-ticket', {
    method: 'POST',
    body: { gatewayId },
    token,
  });
  const ticket = answer?.data?.ticket;
  if (!ticket) throw new Error('Server 未返回 ticket');
  return ticket;
}

export async function isTunnelOnline(
  gatewayId: string,
  timeoutMs = TUNNEL_PROBE_TIMEOUT_MS,
): Promise<boolean> {
  const base = getRelayBase();
  if (!base) return false;
  try {
    const answer = await relayRequest<Envelope<{ tunnel?: string }>>(
      base,
      `/relay/g/${encodeURIComponent(gatewayId)}/relay-status`,
      { timeoutMs },
    );
    return answer?.data?.tunnel === 'online';
  } catch (error) {
    log.debug('中继状态探测失败', error);
    return false;
  }
}

export async function adoptToken(
  gatewayId: string,
  tokens: { accessToken: string; refreshToken?: string; expiresIn?: number },
): Promise<void> {
  await relayRequest(
    requireRelayBase(),
    `/relay/g/${encodeURIComponent(gatewayId)}/api/v1/auth/adopt-token`,
    {
      method: 'POST',
      body: {
        accessToken: tokens.accessToken,
        refreshToken: tokens.refreshToken,
        expiresIn: tokens.expiresIn,
      },
      token: tokens.accessToken,
    },
  );
}

export async function deleteRelayGateway(gatewayId: string): Promise<void> {
  const base = requireRelayBase();
  const token = getToken()?.accessToken;
  if (!token) throw new Error('未登录');
  await relayRequest(base, `/api/v1/gateways/${encodeURIComponent(gatewayId)}`, {
    method: 'DELETE',
    token,
  });
}

// ---- composite operations ----

/** Picks the gateway the relay login goes to; answers its id or fails with the reason. */
export async function chooseRelayGateway(token: string | null): Promise<string> {
  const gateways = await listRelayGateways(token);
  if (gateways.length === 0) throw new Error(gatewayText('login.error.relayNoPaired'));
  const online = gateways.filter((g) => g.online);
  if (online.length === 0) throw new Error(gatewayText('login.error.relayOffline'));
  const preferred = preferredGatewayId;
  preferredGatewayId = null;
  let chosen = preferred ? online.find((g) => g.id === preferred) : undefined;
  if (!chosen && online.length === 1) chosen = online[0];
  if (!chosen) {
    pendingGateways = gateways;
    throw new GatewayChoiceRequired();
  }
  setRelayTarget({ gatewayId: chosen.id, name: chosen.name });
  return chosen.id;
}

/** The relay half of `authService.login`: answers {data} like the direct login. */
export async function relayLoginFlow(
  username: string,
  password: string,
): Promise<{ data: RelayLoginData }> {
  const data = await relayLogin(username, password, 'pc');
  const gatewayId = await chooseRelayGateway(relayLoginToken);
  await adoptToken(gatewayId, data);
  resetRelaySession();
  return { data };
}

export async function switchRelayGateway(entry: { id?: string; name?: string }): Promise<void> {
  if (!entry.id) throw new Error('网关标识缺失');
  requireRelayBase();
  if (!(await isTunnelOnline(entry.id))) {
    throw new Error(gatewayText('layout.relay.switchOffline', { name: entry.name || entry.id }));
  }
  const record = getToken();
  if (!record?.accessToken) throw new Error(gatewayText('layout.relay.switchNeedLogin'));
  await adoptToken(entry.id, {
    accessToken: record.accessToken,
    refreshToken: record.refreshToken,
    expiresIn: typeof record.expiresIn === 'number' ? record.expiresIn : undefined,
  });
  setRelayTarget({ gatewayId: entry.id, name: entry.name });
  setPreferredGateway(entry.id);
}

export async function revokeRelayGateway(gatewayId: string): Promise<{ localCleaned: boolean }> {
  try {
    await deleteRelayGateway(gatewayId);
  } catch (error) {
    if (!(error instanceof RelayHttpError) || (error.status !== 403 && error.status !== 404))
      throw error;
    log.warn('云端无此网关登记（可能是旧环境遗留的凭据），继续清理本机', {
      gatewayId,
      status: error.status,
    });
  }
  try {
    await relayApi.unpair();
    return { localCleaned: true };
  } catch (error) {
    log.warn('Server 侧已吊销，但本机凭据清理失败', error);
    return { localCleaned: false };
  }
}

// ---- pairing on the local gateway (always its direct address) ----

export interface RelayStatus {
  paired: boolean;
  enabled: boolean;
  connected: boolean;
  failureCount: number;
  gatewayId: string;
  lastError: string;
}

function storedToken(): string | undefined {
  return getToken()?.accessToken || undefined;
}

export const relayApi = {
  async status(): Promise<RelayStatus | null> {
    const base = getGatewayUrl();
    if (!base) return null;
    try {
      const answer = await relayRequest<Envelope<RelayStatus>>(base, '/api/v1/relay/status', {
        timeoutMs: TUNNEL_PROBE_TIMEOUT_MS,
      });
      return answer?.data ?? null;
    } catch {
      return null;
    }
  },
  async pair(name?: string): Promise<unknown> {
    const token = storedToken();
    if (!token) throw new Error('未登录');
    const answer = await relayRequest<Envelope<unknown>>(getGatewayUrl(), '/api/v1/relay/pair', {
      method: 'POST',
      body: name === undefined ? undefined : { name },
      token,
    });
    return answer?.data;
  },
  async enable(): Promise<void> {
    await relayRequest(getGatewayUrl(), '/api/v1/relay/enable', {
      method: 'POST',
      token: storedToken(),
    });
  },
  async disable(): Promise<void> {
    await relayRequest(getGatewayUrl(), '/api/v1/relay/disable', {
      method: 'POST',
      token: storedToken(),
    });
  },
  async unpair(): Promise<void> {
    await relayRequest(getGatewayUrl(), '/api/v1/relay/unpair', {
      method: 'POST',
      token: storedToken(),
    });
  },
};
