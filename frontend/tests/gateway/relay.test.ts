import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authService } from '../../src/gateway/authService';
import { agentsApi } from '../../src/gateway/catalogue';
import {
  getRelayTarget,
  loadConnectionSettings,
  resolveConnection,
  setConnectionMode,
  setGatewayUrl,
  setRelayTarget,
  setRelayUrlOverride,
} from '../../src/gateway/connection';
import {
  GatewayChoiceRequired,
  RelayHttpError,
  isTunnelOnline,
  listRelayGateways,
  relayApi,
  relayRequest,
  revokeRelayGateway,
  setPreferredGateway,
  switchRelayGateway,
  takePendingGateways,
  resetRelaySession,
} from '../../src/gateway/relay';
import { GatewayChannel } from '../../src/gateway/socket';
import { getToken, setToken } from '../../src/gateway/tokens';
import { spawnFake, until, withFakeGateway } from './fake';

const gateway = withFakeGateway();

beforeEach(async () => {
  setRelayUrlOverride(gateway.fake.relayUrl);
  resetRelaySession();
});
afterEach(() => {
  vi.restoreAllMocks();
});

const gateways = (list: Array<[string, boolean]>) =>
  gateway.fake.control('POST', '/__test/relay', {
    gateways: list.map(([id, online]) => ({ id, name: `PC ${id}`, online })),
  });

describe('relayRequest', () => {
  it('sends JSON with the bearer token and answers the parsed body', async () => {
    const login = await relayRequest<{ data: { accessToken: string } }>(
      gateway.fake.relayUrl,
      '/api/v1/auth/login',
      {
        method: 'POST',
        body: { account: 'demo', password: 'demo-pass', platform: 'pc' },
      },
    );
    const answer = await relayRequest(gateway.fake.relayUrl, '/api/v1/gateways', {
      token: login!.data.accessToken,
    });
    expect(answer).toMatchObject({ success: true, data: [{ id: 'g1' }] });
    const [request] = await gateway.fake.requests(
      (r) => r.path === '/api/v1/gateways' && r.method === 'GET',
    );
    expect(request.headers.authorization).toBe(`Bearer ${login!.data.accessToken}`);
    expect(request.headers['content-type']).toBe('application/json');
  });

  it('HTTP 200 with {success:false} fails with a RelayHttpError carrying the error and the status', async () => {
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/x',
      status: 200,
      body: { success: false, error: 'x' },
    });
    const error = await relayRequest(gateway.fake.relayUrl, '/x').catch((e) => e);
    expect(error).toBeInstanceOf(RelayHttpError);
    expect(error).toMatchObject({ message: 'x', status: 200 });
  });

  it.each([
    [{ status: 502, body: {} }, 'HTTP 502'],
    [{ status: 200, body: 'oops' }, '响应不是合法 JSON（HTTP 200）'],
  ])('%j fails with %j', async (fault, message) => {
    await gateway.fake.control('POST', '/__test/fault', { path: '/x', ...fault });
    await expect(relayRequest(gateway.fake.relayUrl, '/x')).rejects.toThrow(message);
  });

  it('an empty 2xx body answers null, and the gateway list is then empty', async () => {
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/gateways',
      status: 200,
      body: '',
      count: 2,
    });
    expect(await relayRequest(gateway.fake.relayUrl, '/api/v1/gateways')).toBeNull();
    expect(await listRelayGateways('some-token')).toEqual([]);
  });

  it('an unreachable relay fails with the host named', async () => {
    const gone = await spawnFake();
    await gone.shutdown();
    await new Promise((r) => setTimeout(r, 50));
    const host = new URL(gone.relayUrl).host;
    await expect(relayRequest(gone.relayUrl, '/api/v1/health')).rejects.toThrow(
      `无法连接 ${host}（网络不通或被服务端拦截），请检查网络与中继入口配置`,
    );
  });

  it('the time-out covers the whole request', async () => {
    await gateway.fake.control('POST', '/__test/fault', { path: '/slow', hang: true });
    await expect(relayRequest(gateway.fake.relayUrl, '/slow', { timeoutMs: 200 })).rejects.toThrow(
      /abort/i,
    );
  });
});

describe('relay login and the gateway choice', () => {
  beforeEach(() => {
    setConnectionMode('relay');
  });

  it('one gateway online and one offline: the online one is chosen and takes over the tokens', async () => {
    await gateways([
      ['g-off', false],
      ['g-on', true],
    ]);
    const answer = await authService.login('demo', 'demo-pass');
    expect(answer?.data?.accessToken).toBeTruthy();
    expect(getRelayTarget()).toEqual({ gatewayId: 'g-on', name: 'PC g-on' });
    expect(resolveConnection()).toEqual({
      mode: 'relay',
      httpBase: `${gateway.fake.relayUrl}/relay/g/g-on`,
      gatewayId: 'g-on',
    });
    const [adopt] = await gateway.fake.requests(
      (r) => r.path === '/relay/g/g-on/api/v1/auth/adopt-token' && r.method === 'POST',
    );
    expect(adopt.body).toEqual({
      accessToken: answer!.data!.accessToken,
      refreshToken: answer!.data!.refreshToken,
      expiresIn: answer!.data!.expiresIn,
    });
    const [login] = await gateway.fake.requests(
      (r) => r.path === '/api/v1/auth/login' && r.method === 'POST',
    );
    expect(login.body).toEqual({ account: 'demo', password: 'demo-pass', platform: 'pc' });
  });

  it('two online gateways and no preferred id: the choice is required and the list kept once', async () => {
    await gateways([
      ['g1', true],
      ['g2', true],
      ['g3', false],
    ]);
    const error = await authService.login('demo', 'demo-pass').catch((e) => e);
    expect(error).toBeInstanceOf(GatewayChoiceRequired);
    expect(error.message).toBe('请选择要连接的网关');
    expect(takePendingGateways().map((g) => g.id)).toEqual(['g1', 'g2', 'g3']);
    expect(takePendingGateways()).toEqual([]);
    // The login screen picks one and logs in again.
    setPreferredGateway('g2');
    await authService.login('demo', 'demo-pass');
    expect(getRelayTarget()?.gatewayId).toBe('g2');
  });

  it('a preferred gateway that is offline, with two others online, asks again', async () => {
    await gateways([
      ['g1', true],
      ['g2', true],
      ['g3', false],
    ]);
    setPreferredGateway('g3');
    await expect(authService.login('demo', 'demo-pass')).rejects.toBeInstanceOf(
      GatewayChoiceRequired,
    );
  });

  it.each([
    [[], 'No paired gateway on this account yet.'],
    [[['g1', false]], 'The target gateway is offline.'],
  ] as Array<[Array<[string, boolean]>, string]>)(
    'gateways %j fail with %j',
    async (list, message) => {
      await gateways(list);
      await expect(authService.login('demo', 'demo-pass')).rejects.toThrow(message);
    },
  );

  it('REST and WebSocket go through the tunnel with the adopted tokens', async () => {
    const answer = await authService.login('demo', 'demo-pass');
    setToken({ accessToken: answer!.data!.accessToken, refreshToken: answer!.data!.refreshToken });
    expect(await agentsApi.list()).toMatchObject({ success: true });
    const [call] = await gateway.fake.requests(
      (r) => r.path === '/relay/g/g1/api/v1/agent/list' && r.method === 'GET',
    );
    expect(call.server).toBe('relay');
    // Every relay call carries Content-Type, so the browser preflights it; the tunnel answers.
    const channel = new GatewayChannel();
    try {
      channel.start();
      await until(() => channel.getState().isConnected);
      const [upgrade] = await gateway.fake.requests((r) => r.upgrade === true);
      expect(upgrade.path).toBe('/relay/g/g1/ws');
      expect(Object.keys(upgrade.query).sort()).toEqual(['clientId', 'ticket']);
      const [ticket] = await gateway.fake.requests(
        (r) => r.path === '/relay/ws-ticket' && r.method === 'POST',
      );
      expect(ticket.body).toEqual({ gatewayId: 'g1' });
    } finally {
      channel.stop();
    }
  });
});

describe('switching, revoking and pairing', () => {
  it('switches to an online gateway with the stored tokens and refuses an offline one', async () => {
    await gateways([
      ['g1', true],
      ['g2', true],
      ['g3', false],
    ]);
    const tokens = await gateway.fake.issueToken(3600);
    setToken({ accessToken: tokens.accessToken, refreshToken: tokens.refreshToken });
    await expect(switchRelayGateway({ id: 'g3', name: 'Lab' })).rejects.toThrow(
      'Gateway "Lab" is offline and cannot be switched to',
    );
    await switchRelayGateway({ id: 'g2', name: 'Home' });
    expect(getRelayTarget()).toEqual({ gatewayId: 'g2', name: 'Home' });
    const [adopt] = await gateway.fake.requests(
      (r) => r.path === '/relay/g/g2/api/v1/auth/adopt-token' && r.method === 'POST',
    );
    expect(adopt.body).toMatchObject({
      accessToken: tokens.accessToken,
      refreshToken: tokens.refreshToken,
    });
    await expect(switchRelayGateway({ name: 'x' })).rejects.toThrow('网关标识缺失');
    setToken(null);
    await expect(switchRelayGateway({ id: 'g1' })).rejects.toThrow(
      'Session expired, please sign in again before switching gateway',
    );
  });

  it('revoking a gateway the relay no longer knows (404) still unpairs locally', async () => {
    const tokens = await gateway.fake.issueToken(3600);
    setToken({ accessToken: tokens.accessToken });
    expect(await revokeRelayGateway('unknown')).toEqual({ localCleaned: true });
    expect(
      await gateway.fake.requests((r) => r.path === '/api/v1/relay/unpair' && r.method === 'POST'),
    ).toHaveLength(1);
  });

  it('revoking fails on other relay errors, and reports a failed local clean-up', async () => {
    const tokens = await gateway.fake.issueToken(3600);
    setToken({ accessToken: tokens.accessToken });
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/gateways/g1',
      status: 500,
    });
    await expect(revokeRelayGateway('g1')).rejects.toBeInstanceOf(RelayHttpError);
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/relay/unpair',
      status: 500,
    });
    expect(await revokeRelayGateway('g1')).toEqual({ localCleaned: false });
  });

  it('pairing goes to the direct address in relay mode too and needs a token', async () => {
    setConnectionMode('relay');
    setRelayTarget({ gatewayId: 'g1' });
    expect(await relayApi.status()).toMatchObject({ paired: false });
    await expect(relayApi.pair()).rejects.toThrow('未登录');
    const tokens = await gateway.fake.issueToken(3600);
    setToken({ accessToken: tokens.accessToken });
    expect(await relayApi.pair()).toMatchObject({ gatewayId: 'g-local' });
    const [pair] = await gateway.fake.requests(
      (r) => r.path === '/api/v1/relay/pair' && r.method === 'POST',
    );
    expect(pair.server).toBe('gateway');
    expect(pair.body).toBeUndefined();
    await relayApi.disable();
    expect(await relayApi.status()).toMatchObject({ paired: true, enabled: false });
  });

  it('status answers null and the tunnel probe false when anything fails', async () => {
    await gateway.fake.control('POST', '/__test/fault', {
      path: '/api/v1/relay/status',
      status: 500,
    });
    expect(await relayApi.status()).toBeNull();
    setGatewayUrl('');
    loadConnectionSettings();
    await gateways([['g1', false]]);
    expect(await isTunnelOnline('g1')).toBe(false);
    await gateways([['g1', true]]);
    expect(await isTunnelOnline('g1')).toBe(true);
    setRelayUrlOverride('http://127.0.0.1:1');
    expect(await isTunnelOnline('g1', 500)).toBe(false);
  });

  it('logout resets the relay session even when the gateway call fails', async () => {
    setConnectionMode('relay');
    await gateways([
      ['g1', true],
      ['g2', true],
    ]);
    await authService.login('demo', 'demo-pass').catch(() => {});
    setToken({ accessToken: 'x', refreshToken: 'r' });
    setRelayTarget(null);
    await authService.logout().catch(() => {});
    expect(takePendingGateways()).toEqual([]);
    expect(getToken()).toEqual({ accessToken: 'x', refreshToken: 'r' });
  });
});
