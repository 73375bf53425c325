// The default gateway's half of the update store in a packaged desktop program: the check
// against the gateway the package carries, the upgrade with the wait for the restarted gateway,
// and the dialog that shows it. The port probe is the real one over a stubbed fetch.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../platform.fakeBridge';

// Each case loads the page's modules afresh: slow on a busy machine.
vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

const toast = vi.hoisted(() => ({ showToast: vi.fn() }));
vi.mock('../../../src/ui/toast', () => toast);
const gate = vi.hoisted(() => ({ isLatest: true }));
vi.mock('../../../src/app-context/update/updateService', async (original) => ({
  ...(await original<object>()),
  getDesktopVersionGate: vi.fn(async () => ({
    ok: true,
    isLatest: gate.isLatest,
    currentVersion: '1.2.1',
    latestVersion: gate.isLatest ? '1.2.1' : '1.3.0',
  })),
}));
const socket = vi.hoisted(() => ({ signalGatewayReady: vi.fn() }));
vi.mock('../../../src/gateway/socket', async (original) => ({
  ...(await original<object>()),
  signalGatewayReady: socket.signalGatewayReady,
}));

type StoreModule = typeof import('../../../src/app-context/update/updateStore');
let bridge: FakeBridge;
let store: StoreModule;
let clock: number;
let healthyFrom: number;
let waits: number[];

async function load(packaged = true) {
  vi.resetModules();
  bridge = installFakeBridge();
  bridge.handlers.set('get_msix_info', () => ({ isMsix: packaged, packageFamilyName: null }));
  await (await import('../../../src/i18n')).default.changeLanguage('zh-CN');
  store = await import('../../../src/app-context/update/updateStore');
  store.updateTiming.sleep = async (ms: number) => {
    waits.push(ms);
    clock += ms;
  };
  store.updateTiming.now = () => clock;
}

beforeEach(async () => {
  clock = 0;
  healthyFrom = 0;
  waits = [];
  gate.isLatest = true;
  toast.showToast.mockClear();
  socket.signalGatewayReady.mockClear();
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      if (clock >= healthyFrom && url === 'http://localhost:3001/health') {
        return new Response(JSON.stringify({ status: 'healthy' }), { status: 200 });
      }
      throw new TypeError('Failed to fetch');
    }),
  );
  for (const level of ['info', 'warn', 'error', 'debug'] as const) {
    vi.spyOn(console, level).mockImplementation(() => {});
  }
  await load();
});

afterEach(() => {
  cleanup();
  removeFakeBridge();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const calls = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd);
const state = () => store.useUpdateStore.getState();

function answers(cmd: string, list: unknown[]) {
  const queue = [...list];
  bridge.handlers.set(cmd, () => (queue.length > 1 ? queue.shift() : queue[0]));
}

const UPGRADED = {
  ok: true,
  action: 'upgraded',
  from: '1.0.0',
  to: '1.1.0',
  verifiedVersion: '1.1.0',
};
const HAS_UPDATE = {
  ok: true,
  installedVersion: '1.0.0',
  bundledVersion: '1.1.0',
  hasUpdate: true,
};

describe('checkGatewayUpdate', () => {
  it('does nothing outside a packaged build', async () => {
    await load(false);
    await state().checkGatewayUpdate();
    expect(calls('check_bundled_gateway_update')).toEqual([]);
  });

  it.each([
    [
      { ok: false, stage: 'probe', error: 'not an MSIX install' },
      'probe: not an MSIX install',
      '检查默认网关更新失败（probe）',
    ],
    [{ ok: false }, 'unknown: no error message', '检查默认网关更新失败'],
  ])('a check failing twice: %j → %s', async (answer, diagnostic, shown) => {
    answers('check_bundled_gateway_update', [answer]);
    await state().checkGatewayUpdate();
    expect(calls('check_bundled_gateway_update')).toHaveLength(2);
    expect(waits).toEqual([1000]);
    expect(state()).toMatchObject({
      isCheckingGateway: false,
      error: '检查默认网关更新失败',
      gatewayCheckDiagnostic: diagnostic,
    });
    expect(toast.showToast.mock.calls).toEqual([[shown, 'error', 5000]]);
  });

  it('an outdated desktop program gets the notice and no upgrade', async () => {
    gate.isLatest = false;
    answers('check_bundled_gateway_update', [HAS_UPDATE]);
    await state().checkGatewayUpdate();
    expect(toast.showToast.mock.calls).toEqual([
      ['检测到客户端有新版本，请先更新客户端，再更新默认网关', 'warning', 5000],
    ]);
    expect(calls('upgrade_bundled_gateway')).toEqual([]);
    expect(state()).toMatchObject({ gatewayHasUpdate: true, showGatewayUpdateDialog: false });
  });

  it('a due update runs: the dialog shows, the gateway comes back, the socket is told', async () => {
    answers('check_bundled_gateway_update', [{ ok: false }, HAS_UPDATE]);
    answers('upgrade_bundled_gateway', [UPGRADED]);
    healthyFrom = 7000;
    await state().checkGatewayUpdate();
    expect(calls('upgrade_bundled_gateway')).toHaveLength(1);
    // 1 s before the second check; 3 s for the old gateway to go, then a probe every 2 s.
    expect(waits).toEqual([1000, 3000, 2000, 2000]);
    expect(socket.signalGatewayReady).toHaveBeenCalledTimes(1);
    expect(state()).toMatchObject({
      isUpdatingGateway: false,
      gatewayHasUpdate: false,
      showGatewayUpdateDialog: false,
      gatewayCurrentVersion: '1.1.0',
      error: null,
    });
  });
});

describe('startGatewayUpdate', () => {
  it.each([
    [{ ok: false, stage: 'copy', error: '复制失败' }, '复制失败（copy）'],
    [{ ok: false, stage: 'copy' }, '更新默认网关失败（copy）'],
    [{ ok: false }, '更新默认网关失败'],
    [{ ok: true, action: 'skipped', reason: '已是最新版本' }, '已是最新版本'],
    [{ ok: true, action: 'skipped' }, 'skipped'],
    [{ ok: true }, '升级失败'],
  ])('%j fails with %s', async (answer, error) => {
    answers('upgrade_bundled_gateway', [answer]);
    await state().startGatewayUpdate();
    expect(state()).toMatchObject({
      error,
      isUpdatingGateway: false,
      showGatewayUpdateDialog: true,
    });
    expect(socket.signalGatewayReady).not.toHaveBeenCalled();
  });

  it('a gateway silent for 180 s after the upgrade is a failure, not a success', async () => {
    answers('upgrade_bundled_gateway', [UPGRADED]);
    healthyFrom = Infinity;
    await state().startGatewayUpdate();
    expect(state().error).toBe('更新默认网关失败');
    expect(socket.signalGatewayReady).not.toHaveBeenCalled();
    expect(waits[0]).toBe(3000);
    expect(waits.reduce((a, b) => a + b, 0)).toBeLessThanOrEqual(180_000);
    expect(waits.reduce((a, b) => a + b, 0)).toBeGreaterThan(176_000);
  });

  it('refuses while the desktop program is outdated, and runs once at a time', async () => {
    gate.isLatest = false;
    await state().startGatewayUpdate();
    expect(state().error).toBe('检测到客户端有新版本，请先更新客户端，再更新默认网关');
    expect(calls('upgrade_bundled_gateway')).toEqual([]);

    gate.isLatest = true;
    answers('upgrade_bundled_gateway', [UPGRADED]);
    await Promise.all([state().startGatewayUpdate(), state().startGatewayUpdate()]);
    expect(calls('upgrade_bundled_gateway')).toHaveLength(1);
    expect(state().error).toBe(null);
  });
});

describe('the gateway update dialog', () => {
  it('shows the versions, message and error; later closes it, update now starts it', async () => {
    const { UpdateDialogs } = await import('../../../src/app/update/UpdateDialogs');
    const { AppThemeProvider } = await import('../../../src/theme');
    store.useUpdateStore.setState({
      showGatewayUpdateDialog: true,
      gatewayCurrentVersion: '1.0.0',
      gatewayLatestVersion: '1.1.0',
      gatewayUpdateMessage: '应用内置了新版本的默认网关，更新期间网关会短暂重启。',
      error: '复制失败（copy）',
    });
    render(
      createElement(AppThemeProvider, { theme: 'light', children: createElement(UpdateDialogs) }),
    );
    const dialog = document.querySelector('[data-dialog="gatewayUpdate"]')!;
    expect(dialog.textContent).toContain('默认网关更新');
    expect(dialog.textContent).toContain('当前版本:1.0.0');
    expect(dialog.textContent).toContain('新版本:1.1.0');
    expect(screen.getByRole('alert').textContent).toBe('复制失败（copy）');

    act(() => store.useUpdateStore.setState({ isUpdatingGateway: true }));
    expect(screen.getByText('更新中').closest('button')!.disabled).toBe(true);
    expect(screen.getByText('稍后').closest('button')!.disabled).toBe(true);

    act(() => store.useUpdateStore.setState({ isUpdatingGateway: false }));
    answers('upgrade_bundled_gateway', [{ ok: false, stage: 'stop' }]);
    await act(async () => fireEvent.click(screen.getByText('立即更新')));
    expect(calls('upgrade_bundled_gateway')).toHaveLength(1);
    expect(screen.getByRole('alert').textContent).toBe('更新默认网关失败（stop）');
    fireEvent.click(screen.getByText('稍后'));
    expect(document.querySelector('[data-dialog="gatewayUpdate"]')).toBe(null);
  });
});
