// The desktop form: the page bridge is present, so the modules are loaded afresh after a stand-in
// bridge is installed (the form is decided once, when the code is first evaluated).
import { act, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startLocalFake, until, type Fake } from './fake';

type Gateway = typeof import('../../src/gateway');

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

interface Emitted {
  target?: string;
  event: string;
  payload: unknown;
}

function installBridge(label: string) {
  const listeners = new Map<string, Set<(e: { payload: unknown }) => void>>();
  const emitted: Emitted[] = [];
  const commands = new Map<string, (args: Record<string, unknown>) => unknown>();
  const bridge = {
    core: {
      invoke: async (cmd: string, args: Record<string, unknown>) => {
        const handler = commands.get(cmd);
        if (!handler) throw `${cmd} is not available in this build`;
        return handler(args);
      },
    },
    event: {
      listen: async (event: string, handler: (e: { payload: unknown }) => void) => {
        if (!listeners.has(event)) listeners.set(event, new Set());
        listeners.get(event)!.add(handler);
        return () => listeners.get(event)?.delete(handler);
      },
      emit: async (event: string, payload: unknown) => void emitted.push({ event, payload }),
      emitTo: async (target: string, event: string, payload: unknown) => {
        if (target === 'game' && !gameWindowOpen) throw 'window not found: game';
        emitted.push({ target, event, payload });
      },
    },
    window: { label },
  };
  let gameWindowOpen = true;
  (window as unknown as { __VELMARO__: unknown }).__VELMARO__ = bridge;
  return {
    emitted,
    commands,
    fire(event: string, payload: unknown) {
      for (const h of listeners.get(event) ?? []) h({ payload });
    },
    setGameWindowOpen(open: boolean) {
      gameWindowOpen = open;
    },
  };
}

async function loadDesktop(label = 'main') {
  vi.resetModules();
  const bridge = installBridge(label);
  const gateway: Gateway = await import('../../src/gateway');
  return { bridge, gateway };
}

let fake: Fake;
let probePort: number;

beforeAll(async () => {
  fake = await startLocalFake();
  ({ port: probePort } = await fake.control<{ port: number }>('POST', '/__test/probe-port'));
});
afterAll(async () => {
  await fake.control('DELETE', '/__test/probe-port');
  await fake.shutdown();
});
beforeEach(async () => {
  localStorage.clear();
  await fake.reset();
});
afterEach(() => {
  delete (window as unknown as { __VELMARO__?: unknown }).__VELMARO__;
  vi.restoreAllMocks();
});

describe('the local gateway', () => {
  it('the port probe finds the fake on its free port in 3001-3011', async () => {
    const { gateway } = await loadDesktop();
    const result = await gateway.probeGatewayPorts();
    expect(result.reachable).toBe(true);
    // Another gateway may answer on a lower port; ours must have been asked.
    expect(result.port).toBeLessThanOrEqual(probePort);
    const asked = await fake.requests((r) => r.path === '/health');
    expect(asked[0].headers.host).toBe(`localhost:${probePort}`);
    expect(asked[0].headers.accept).toBe('application/json');
  });

  it('nobody answering gives the first port as not reachable', async () => {
    const { gateway } = await loadDesktop();
    const realFetch = globalThis.fetch;
    vi.spyOn(globalThis, 'fetch').mockImplementation((input, init) =>
      String(input).startsWith('http://localhost:')
        ? Promise.reject(new TypeError('fetch failed'))
        : realFetch(input, init),
    );
    expect(await gateway.probeGatewayPorts()).toEqual({ reachable: false, port: 3001 });
  });

  it.each([
    [true, false, true],
    [false, true, true],
    [false, false, false],
  ])('presence: service %s, port %s → %s', async (service, port, want) => {
    const { bridge, gateway } = await loadDesktop();
    bridge.commands.set('check_service', (args) => {
      expect(args).toEqual({ serviceName: 'quorvel-gateway' });
      return service;
    });
    if (!port) {
      const realFetch = globalThis.fetch;
      vi.spyOn(globalThis, 'fetch').mockImplementation((input, init) =>
        String(input).startsWith('http://localhost:')
          ? Promise.reject(new TypeError('fetch failed'))
          : realFetch(input, init),
      );
    }
    expect(await gateway.gatewayPresenceTest()).toBe(want);
  });
});

describe('useGatewayConfigs in the desktop program', () => {
  async function mount(gateway: Gateway) {
    let latest = null as ReturnType<Gateway['useGatewayConfigs']> | null;
    const Probe = () => {
      latest = gateway.useGatewayConfigs();
      return null;
    };
    const root = createRoot(document.createElement('div'));
    await act(async () => root.render(createElement(Probe)));
    // The start-up steps finish on the network; let React apply their state inside act().
    for (let i = 0; i < 200 && !latest?.isLoaded; i++) {
      await act(async () => {
        await new Promise((r) => setTimeout(r, 25));
      });
    }
    return { get: () => latest!, unmount: () => act(async () => root.unmount()) };
  }

  it('auto mode with a reachable local gateway resolves direct on the discovered port', async () => {
    localStorage.setItem('connection_mode', 'auto');
    localStorage.setItem('current_gateway_url', 'http://stale:1');
    localStorage.setItem(
      'gateway_configs',
      JSON.stringify([{ id: '1', name: 'Lab', url: 'http://lab:3001' }]),
    );
    const { gateway } = await loadDesktop();
    const hook = await mount(gateway);
    const port = Number(localStorage.getItem('discovered_gateway_port'));
    expect(port).toBeLessThanOrEqual(probePort);
    expect(hook.get().currentUrl).toBe(`http://localhost:${port}`);
    expect(hook.get().resolvedMode).toBe('direct');
    expect(hook.get().configs).toEqual([{ id: '1', name: 'Lab', url: 'http://lab:3001' }]);
    expect(gateway.getGatewayUrl()).toBe(`http://localhost:${port}`);
    expect(hook.get().hasDefaultGateway).toBe(true);
    await hook.unmount();
  });

  it('auto mode with no local gateway and an offline relay tunnel resolves direct; online resolves relay', async () => {
    for (const [online, want] of [
      [false, 'direct'],
      [true, 'relay'],
    ] as const) {
      localStorage.clear();
      await fake.control('POST', '/__test/relay', { gateways: [{ id: 'g1', name: 'PC', online }] });
      localStorage.setItem('connection_mode', 'auto');
      localStorage.setItem('relay_url_override', fake.relayUrl);
      localStorage.setItem('relay_target', JSON.stringify({ gatewayId: 'g1' }));
      const { gateway } = await loadDesktop();
      const realFetch = globalThis.fetch;
      const spy = vi
        .spyOn(globalThis, 'fetch')
        .mockImplementation((input, init) =>
          String(input).startsWith('http://localhost:')
            ? Promise.reject(new TypeError('fetch failed'))
            : realFetch(input, init),
        );
      const hook = await mount(gateway);
      expect(hook.get().resolvedMode).toBe(want);
      expect(gateway.resolveConnection().mode).toBe(want);
      expect(localStorage.getItem('discovered_gateway_port')).toBe('3001');
      await hook.unmount();
      spy.mockRestore();
    }
  });

  it('an unparsable saved list is logged and the hook still loads', async () => {
    localStorage.setItem('gateway_configs', '{broken');
    const { gateway } = await loadDesktop();
    const error = vi.spyOn(console, 'error');
    const hook = await mount(gateway);
    expect(hook.get().configs).toEqual([]);
    expect(error.mock.calls.flat().join(' ')).toContain('Failed to load gateway configs:');
    await hook.unmount();
  });

  it('adds, selects and removes saved gateways, and tells the game window', async () => {
    localStorage.setItem('connection_mode', 'relay'); // no probe needed
    const { bridge, gateway } = await loadDesktop();
    const hook = await mount(gateway);
    let entry: { id: string; url: string } | undefined;
    await act(async () => {
      entry = hook.get().addConfig('  Lab  ', ' lab.example.test:3001/ ');
    });
    expect(entry).toMatchObject({ name: 'Lab', url: 'http://lab.example.test:3001' });
    expect(JSON.parse(localStorage.getItem('gateway_configs')!)).toHaveLength(1);
    await act(async () => hook.get().selectConfig(entry!.url));
    await act(async () => hook.get().selectMode('direct'));
    expect(gateway.getHttpBase()).toBe('http://lab.example.test:3001');
    const syncs = bridge.emitted.filter((e) => e.event === 'game-config-sync');
    expect(syncs.at(-1)).toEqual({
      target: 'game',
      event: 'game-config-sync',
      payload: { mode: 'direct', httpBase: 'http://lab.example.test:3001', token: null },
    });
    await act(async () => hook.get().removeConfig(entry!.id));
    expect(hook.get().currentUrl).toBe('http://localhost:3001');
    expect(hook.get().configs).toEqual([]);
    await hook.unmount();
  });
});

describe('the game hand-over', () => {
  it('the main window answers requests and pushes after a token refresh', async () => {
    const { bridge, gateway } = await loadDesktop('main');
    gateway.setGatewayUrl(fake.url);
    const tokens = await fake.issueToken(3600);
    gateway.setToken({ accessToken: tokens.accessToken, refreshToken: tokens.refreshToken });
    const stop = gateway.serveGameConfigRequests();
    await until(() => true);
    bridge.fire('game-config-request', {});
    await until(() => bridge.emitted.length === 1);
    expect(bridge.emitted[0]).toEqual({
      target: 'game',
      event: 'game-config-sync',
      payload: {
        mode: 'direct',
        httpBase: fake.url,
        token: { accessToken: tokens.accessToken, refreshToken: tokens.refreshToken },
      },
    });
    const fresh = await gateway.tokenManager.forceRefresh();
    await until(() => bridge.emitted.length === 2);
    expect(bridge.emitted[1].payload).toMatchObject({ token: { accessToken: fresh } });
    // No game window yet: only a debug line.
    bridge.setGameWindowOpen(false);
    gateway.pushGameConfig();
    stop();
  });

  it('the game window applies the snapshot it asked for', async () => {
    const { bridge, gateway } = await loadDesktop('game');
    const applied = vi.fn();
    const stop = gateway.requestGameConfig(applied);
    await until(() => bridge.emitted.some((e) => e.event === 'game-config-request'));
    bridge.fire('game-config-sync', {
      mode: 'relay',
      httpBase: `${fake.relayUrl}/relay/g/g%201`,
      token: { accessToken: 'a', refreshToken: 'r' },
    });
    expect(applied).toHaveBeenCalledOnce();
    expect(gateway.resolveConnection()).toEqual({
      mode: 'relay',
      httpBase: `${fake.relayUrl}/relay/g/g%201`,
      gatewayId: 'g 1',
    });
    expect(gateway.getToken()).toEqual({ accessToken: 'a', refreshToken: 'r' });
    stop();
    bridge.fire('game-config-sync', { mode: 'direct', httpBase: 'http://other:1', token: null });
    expect(applied).toHaveBeenCalledOnce();
    // The game window serves nobody.
    expect(gateway.serveGameConfigRequests).toBeTypeOf('function');
    bridge.emitted.length = 0;
    gateway.pushGameConfig();
    expect(bridge.emitted).toEqual([]);
  });
});
