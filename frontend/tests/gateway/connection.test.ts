import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  BUILT_IN_RELAY_URL,
  buildWsUrl,
  getApiBase,
  getConnectionMode,
  getGatewayUrl,
  getRelayBase,
  getRelayTarget,
  isLocalGateway,
  isValidBaseUrl,
  loadConnectionSettings,
  normalizeBaseUrl,
  onConnectionChange,
  resolveConnection,
  setConnectionMode,
  setGatewayUrl,
  setRelayTarget,
  setRelayUrlOverride,
  setResolvedMode,
} from '../../src/gateway/connection';
import { applyConnection, applyGameConfig } from '../../src/gateway/gameConfig';
import { getToken, setToken } from '../../src/gateway/tokens';

function load(values: Record<string, string>) {
  localStorage.clear();
  for (const [k, v] of Object.entries(values)) localStorage.setItem(k, v);
  loadConnectionSettings();
  setResolvedMode(null);
}

beforeEach(() => load({}));
afterEach(() => {
  delete window.__QUORVEL_CONFIG__;
});

describe('normalizeBaseUrl and isValidBaseUrl', () => {
  it.each([
    ['  10.0.0.5:3001/  ', 'http://10.0.0.5:3001'],
    ['HTTPS://gw.example.test//', 'HTTPS://gw.example.test'],
    ['http://localhost:3001', 'http://localhost:3001'],
    ['   ', ''],
    ['', ''],
  ])('%j → %j', (input, want) => {
    expect(normalizeBaseUrl(input)).toBe(want);
  });

  it.each([
    ['gw.example.test', true],
    ['http://', false],
    ['', false],
    ['http:// spaced host', false],
  ])('isValidBaseUrl(%j) = %s', (input, want) => {
    expect(isValidBaseUrl(input)).toBe(want);
  });
});

describe('resolveConnection', () => {
  const target = JSON.stringify({ gatewayId: 'g 1', name: 'Office' });

  it.each([
    // [stored values, resolved mode, expected]
    [
      { connection_mode: 'relay', relay_target: target },
      null,
      { mode: 'relay', httpBase: `${BUILT_IN_RELAY_URL}/relay/g/g%201`, gatewayId: 'g 1' },
    ],
    [{ connection_mode: 'relay' }, null, { mode: 'relay', httpBase: '' }],
    [
      { connection_mode: 'relay', relay_target: '{not json' },
      null,
      { mode: 'relay', httpBase: '' },
    ],
    [
      { connection_mode: 'relay', relay_target: '{"name":"x"}' },
      null,
      { mode: 'relay', httpBase: '' },
    ],
    [
      { connection_mode: 'auto', relay_target: target, current_gateway_url: 'http://h:1' },
      'relay',
      { mode: 'relay', httpBase: `${BUILT_IN_RELAY_URL}/relay/g/g%201`, gatewayId: 'g 1' },
    ],
    [
      { connection_mode: 'auto', relay_target: target, current_gateway_url: 'http://h:1' },
      null,
      { mode: 'direct', httpBase: 'http://h:1' },
    ],
    [
      { connection_mode: 'auto', current_gateway_url: 'http://h:1' },
      'relay',
      { mode: 'direct', httpBase: 'http://h:1' },
    ],
    [
      { connection_mode: 'Relay', relay_target: target, current_gateway_url: 'http://h:1' },
      null,
      { mode: 'direct', httpBase: 'http://h:1' },
    ],
    [
      { connection_mode: 'direct', relay_target: target, current_gateway_url: 'http://h:1' },
      'relay',
      { mode: 'direct', httpBase: 'http://h:1' },
    ],
  ] as const)('%j with resolved %s', (stored, resolved, want) => {
    load(stored as Record<string, string>);
    setResolvedMode(resolved);
    expect(resolveConnection()).toEqual(want);
  });

  it('relay mode without a target: REST fails with the address hint and there is no WebSocket URL', () => {
    load({ connection_mode: 'relay' });
    expect(() => getApiBase()).toThrow(/gateway address|网关地址/);
    expect(buildWsUrl({ clientId: 'c' })).toBeNull();
  });

  it('the default gateway of a web page is the runtime configuration', () => {
    window.__QUORVEL_CONFIG__ = { GATEWAY_URL: 'http://from-config:9/' };
    expect(getGatewayUrl()).toBe('http://from-config:9');
    setGatewayUrl('http://chosen:1');
    expect(getGatewayUrl()).toBe('http://chosen:1');
    expect(localStorage.getItem('current_gateway_url')).toBe('http://chosen:1');
    setGatewayUrl('');
    expect(localStorage.getItem('current_gateway_url')).toBeNull();
  });
});

describe('buildWsUrl and isLocalGateway', () => {
  it.each([
    [
      'http://localhost:3001',
      { clientId: 'a b', token: 't' },
      'ws://localhost:3001/ws?clientId=a+b&token=t',
    ],
    ['HTTPS://gw.example.test', { clientId: 'c' }, 'WSS://gw.example.test/ws?clientId=c'],
    ['https://gw.example.test', {}, 'wss://gw.example.test/ws'],
  ])('%s %j → %s', (base, params, want) => {
    load({ current_gateway_url: base });
    expect(buildWsUrl(params)).toBe(want);
  });

  it.each([
    ['http://localhost:3001', true],
    ['http://127.0.0.2:3001', true],
    ['http://[::1]:3001', true],
    ['http://0.0.0.0:3001', true],
    ['http://192.168.1.4:3001', false],
  ])('%s local = %s', (base, want) => {
    load({ current_gateway_url: base });
    expect(isLocalGateway()).toBe(want);
  });

  it('is never local in relay mode', () => {
    load({ connection_mode: 'relay', relay_target: '{"gatewayId":"g"}' });
    expect(isLocalGateway()).toBe(false);
  });
});

describe('settings changes and listeners', () => {
  it('notifies on a changed mode, a changed relay target and another window, not on the gateway URL', () => {
    const heard = vi.fn();
    const stop = onConnectionChange(heard);
    setConnectionMode('direct'); // unchanged
    setGatewayUrl('http://x:1');
    expect(heard).toHaveBeenCalledTimes(0);
    setConnectionMode('relay');
    setRelayTarget({ gatewayId: 'g1', name: 'a' });
    setRelayTarget({ gatewayId: 'g1', name: 'renamed' }); // same id: quiet
    setRelayTarget(null);
    setRelayTarget(null); // nothing was set: quiet
    expect(heard).toHaveBeenCalledTimes(3);
    window.dispatchEvent(new StorageEvent('storage', { key: 'relay_target' }));
    window.dispatchEvent(new StorageEvent('storage', { key: 'unrelated' }));
    expect(heard).toHaveBeenCalledTimes(4);
    stop();
    setConnectionMode('auto');
    expect(heard).toHaveBeenCalledTimes(4);
  });

  it('a listener that throws does not keep the others from hearing', () => {
    const second = vi.fn();
    const a = onConnectionChange(() => {
      throw new Error('boom');
    });
    const b = onConnectionChange(second);
    setConnectionMode('auto');
    expect(second).toHaveBeenCalledOnce();
    a();
    b();
  });

  it('setRelayUrlOverride refuses a text without a host and keeps the old override', () => {
    expect(setRelayUrlOverride(' relay.example.test/ ')).toBe(true);
    expect(getRelayBase()).toBe('http://relay.example.test');
    expect(setRelayUrlOverride('http://')).toBe(false);
    expect(getRelayBase()).toBe('http://relay.example.test');
    expect(setRelayUrlOverride('   ')).toBe(true);
    expect(getRelayBase()).toBe(BUILT_IN_RELAY_URL);
  });

  it('storage that throws neither fails reads nor writes', () => {
    const get = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    const set = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    try {
      loadConnectionSettings();
      expect(getConnectionMode()).toBe('direct');
      setConnectionMode('relay');
      expect(getConnectionMode()).toBe('relay');
    } finally {
      get.mockRestore();
      set.mockRestore();
    }
  });
});

describe('applyConnection and applyGameConfig', () => {
  it('relay: the gateway id comes from the address, the default relay clears the override', () => {
    setRelayUrlOverride('http://old-relay.test');
    applyConnection('relay', `${BUILT_IN_RELAY_URL}/relay/g/g%2F7`);
    expect(getConnectionMode()).toBe('relay');
    expect(getRelayTarget()).toEqual({ gatewayId: 'g/7', name: undefined });
    expect(localStorage.getItem('relay_url_override')).toBeNull();
    applyConnection('relay', 'http://own-relay.test/relay/g/g2');
    expect(getRelayBase()).toBe('http://own-relay.test');
  });

  it.each([
    ['relay', ''],
    ['relay', 'http://relay.test/no-gateway-here'],
    ['relay', 'http://relay.test/relay/g/'],
    ['direct', ''],
  ])('%s %j changes nothing', (mode, base) => {
    load({ connection_mode: 'auto', current_gateway_url: 'http://keep:1' });
    applyConnection(mode, base);
    expect(getConnectionMode()).toBe('auto');
    expect(getGatewayUrl()).toBe('http://keep:1');
  });

  it('direct snapshots set the URL and the token; a snapshot without a token signs the window out', () => {
    applyGameConfig({
      mode: 'direct',
      httpBase: 'http://gw:3005',
      token: { accessToken: 'a1', refreshToken: 'r1' },
    });
    expect(resolveConnection()).toEqual({ mode: 'direct', httpBase: 'http://gw:3005' });
    expect(getToken()).toEqual({ accessToken: 'a1', refreshToken: 'r1' });
    applyGameConfig({ mode: 'direct', httpBase: 'http://gw:3005', token: null });
    expect(getToken()).toBeNull();
  });

  it('a snapshot without a token leaves a token it never gave: a sign-in stored it after the snapshot was taken', () => {
    // The main window's sign-in, through the storage all windows share.
    setToken({ accessToken: 'signed-in', refreshToken: 'r2' });
    applyGameConfig({ mode: 'direct', httpBase: 'http://gw:3005', token: null });
    expect(getToken()).toEqual({ accessToken: 'signed-in', refreshToken: 'r2' });
    // The snapshot after the sign-in, then the sign-out's.
    applyGameConfig({
      mode: 'direct',
      httpBase: 'http://gw:3005',
      token: { accessToken: 'signed-in', refreshToken: 'r2' },
    });
    applyGameConfig({ mode: 'direct', httpBase: 'http://gw:3005', token: null });
    expect(getToken()).toBeNull();
  });
});
