// The login screen's local gateway flows in the desktop form, through the screen itself: the
// install routine behind "gatewayInstall" and "serviceStarting", and the packaged build's check
// and upgrade when the screen opens. Commands answer through the stand-in bridge; the port probe
// finds nothing, so the service check alone decides whether a gateway is there.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement } from 'react';
import { MemoryRouter } from 'react-router-dom';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBridge } from '../../platform.fakeBridge';
import { leaveDesktopPage, quietDesktopPage } from '../quietDesktop';

const auth = vi.hoisted(() => ({
  isAuthenticated: false,
  isLoading: false,
  error: null,
  login: async () => false,
  clearError: () => {},
}));
vi.mock('../../../src/app-context/AuthProvider', () => ({ useAuth: () => auth }));
const toast = vi.hoisted(() => ({ showToast: vi.fn() }));
vi.mock('../../../src/ui/toast', () => toast);
const gate = vi.hoisted(() => ({
  answer: { ok: true, isLatest: true, currentVersion: '1.2.1', latestVersion: '1.2.1' },
}));
vi.mock('../../../src/app-context/update/updateService', async (original) => ({
  ...(await original<object>()),
  getDesktopVersionGate: vi.fn(async () => gate.answer),
}));

let bridge: FakeBridge;

interface Deferred {
  promise: Promise<unknown>;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}
function deferred(): Deferred {
  let resolve!: (v: unknown) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise((a, b) => {
    resolve = a;
    reject = b;
  });
  return { promise, resolve, reject };
}

const GUIDE = 'https://guide.example.test/install';

beforeEach(() => {
  vi.useFakeTimers();
  bridge = quietDesktopPage();
  toast.showToast.mockClear();
  localStorage.clear();
  gate.answer = { ok: true, isLatest: true, currentVersion: '1.2.1', latestVersion: '1.2.1' };
  (window as unknown as Record<string, unknown>).__QUORVEL_CONFIG__ = {
    DOWNLOAD_BASE_URL: 'https://dl.example.test',
    INSTALL_GUIDE_URL: GUIDE,
  };
  bridge.handlers.set('get_host_target', () => 'linux-x64');
});

afterEach(() => {
  cleanup();
  leaveDesktopPage();
  delete (window as unknown as Record<string, unknown>).__QUORVEL_CONFIG__;
});

/** The service check answers these in turn, then the last one for ever. */
function serviceAnswers(...answers: Array<boolean | 'throw'>) {
  const queue = [...answers];
  bridge.handlers.set('check_service', () => {
    const next = queue.length > 1 ? queue.shift()! : queue[0];
    if (next === 'throw') throw 'PowerShell 不可用';
    return next;
  });
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const calls = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd);

async function openLogin({ packaged = false } = {}) {
  bridge.handlers.set('get_msix_info', () => ({
    isMsix: packaged,
    packageFamilyName: packaged ? 'Quorvel_x' : null,
  }));
  const i18n = (await import('../../../src/i18n')).default;
  await i18n.changeLanguage('zh-CN');
  const { LoginPage } = await import('../../../src/screens/login/LoginPage');
  const { AppThemeProvider } = await import('../../../src/theme');
  const view = render(
    createElement(AppThemeProvider, {
      theme: 'light',
      children: createElement(MemoryRouter, null, createElement(LoginPage)),
    }),
  );
  await advance(0);
  return view;
}

function panel(): { name: string | null; view: string | null; text: string } {
  const el = document.querySelector('[data-panel]');
  return {
    name: el?.getAttribute('data-panel') ?? null,
    view: el?.getAttribute('data-view') ?? null,
    text: el?.textContent ?? '',
  };
}

function bar(): { value: string | null; width: string; label: string } | null {
  const el = document.querySelector<HTMLElement>('[data-testid="gateway-progress"]');
  if (!el) return null;
  return {
    value: el.getAttribute('aria-valuenow'),
    width: (el.firstElementChild as HTMLElement).style.width,
    label: el.parentElement!.textContent ?? '',
  };
}

async function waitForPanel(name: string | null, view?: string) {
  for (let i = 0; i < 50; i++) {
    const p = panel();
    if (p.name === name && (view === undefined || p.view === view)) return p;
    await advance(100);
  }
  throw new Error(`panel ${name}/${view} never showed; now ${JSON.stringify(panel())}`);
}

describe('install routine (unpackaged)', () => {
  it('downloads, installs and finds the gateway on the third check', async () => {
    serviceAnswers(false, false, false, true);
    const download = deferred();
    const run = deferred();
    bridge.handlers.set('download_installer', () => download.promise);
    bridge.handlers.set('run_installer', () => run.promise);
    await openLogin();
    expect((await waitForPanel('gatewayInstall', 'prompt')).text).toContain(
      '未检测到默认网关，请先安装默认网关后再使用。',
    );

    fireEvent.click(screen.getByText('安装默认网关', { selector: 'button' }));
    await advance(0);
    expect(calls('download_installer')).toEqual([
      {
        cmd: 'download_installer',
        args: { url: 'https://dl.example.test/installs/quorvel-gateway-linux' },
      },
    ]);
    expect(panel().view).toBe('downloading');
    expect(panel().text).toContain('正在下载安装包...');
    expect(bar()).toEqual({ value: '0', width: '0%', label: '0%' });
    await act(async () => {
      bridge.fire('installer-download-start', '/x');
      bridge.fire('installer-download-progress', 41.6);
    });
    expect(bar()).toEqual({ value: '42', width: '42%', label: '42%' });

    await act(async () => download.resolve('/home/u/installers/gateway-installer.exe'));
    await advance(0);
    expect(calls('run_installer')[0].args).toEqual({
      path: '/home/u/installers/gateway-installer.exe',
    });
    expect(panel().view).toBe('installing');
    expect(panel().text).toContain('默认网关正在安装...');
    expect(bar()?.value).toBe('0');
    await act(async () => bridge.fire('installer-progress', 30));
    expect(bar()).toEqual({ value: '30', width: '30%', label: '30%' });
    await act(async () => run.resolve(null));
    await advance(0);
    expect(bar()?.value).toBe('100');

    const before = calls('check_service').length;
    await advance(2000);
    expect(panel().view).toBe('installing');
    await advance(1000);
    expect(calls('check_service').length - before).toBe(3);
    expect(panel()).toMatchObject({ view: 'success', text: '✅ 默认网关安装成功！确认' });
    fireEvent.click(screen.getByText('确认'));
    expect(panel().name).toBe(null);
    // The menu's label now names the default gateway.
    expect(document.body.textContent).not.toContain('暂无默认网关');
  });

  it('gives up after 120 checks with the timeout text', async () => {
    serviceAnswers(false);
    bridge.handlers.set('download_installer', () => '/p/gateway-installer.exe');
    bridge.handlers.set('run_installer', () => null);
    await openLogin();
    await waitForPanel('gatewayInstall', 'prompt');
    fireEvent.click(screen.getByText('安装默认网关', { selector: 'button' }));
    await advance(0);
    const before = calls('check_service').length;
    await advance(119_000);
    expect(panel().view).toBe('installing');
    await advance(1000);
    expect(calls('check_service').length - before).toBe(120);
    expect(panel().view).toBe('timeout');
    expect(panel().text).toContain('未检测到默认网关服务，安装可能未完成。');
    await advance(10_000);
    expect(calls('check_service').length - before).toBe(120);
  });

  it.each([
    ['declined at the prompt', 'run_installer', '已取消管理员授权，操作未执行', false],
    ['a failed download', 'download_installer', '下载请求失败: HTTP 404', true],
    ['a failed installer', 'run_installer', 'Installer exited with code 1', true],
  ])('%s: back to the prompt; the guide page opens: %s', async (_n, failing, error, guide) => {
    serviceAnswers(false);
    bridge.handlers.set('download_installer', () => '/p/gateway-installer.exe');
    bridge.handlers.set('run_installer', () => null);
    bridge.handlers.set(failing, () => {
      throw error;
    });
    await openLogin();
    await waitForPanel('gatewayInstall', 'prompt');
    fireEvent.click(screen.getByText('安装默认网关', { selector: 'button' }));
    await advance(0);
    expect(panel().view).toBe('prompt');
    expect(bar()).toBe(null);
    const shell = (bridge.global.shell as { open: ReturnType<typeof vi.fn> }).open;
    expect(shell.mock.calls).toEqual(guide ? [[GUIDE]] : []);
    expect(toast.showToast).not.toHaveBeenCalled();
    expect(document.querySelector('[role="alert"]')).toBe(null);
  });

  it('cancel while downloading closes the panel; the download and the install go on', async () => {
    serviceAnswers(false, true);
    const download = deferred();
    bridge.handlers.set('download_installer', () => download.promise);
    bridge.handlers.set('run_installer', () => null);
    await openLogin();
    await waitForPanel('gatewayInstall', 'prompt');
    fireEvent.click(screen.getByText('安装默认网关', { selector: 'button' }));
    await advance(0);
    fireEvent.click(screen.getByText('取消', { selector: 'button' }));
    expect(panel().name).toBe(null);
    await act(async () => download.resolve('/p/gateway-installer.exe'));
    await advance(1000);
    expect(calls('run_installer')).toHaveLength(1);
    expect(panel().name).toBe(null);
    expect(screen.getByText('默认网关')).toBeTruthy();
  });

  it('leaving the screen ends the checks', async () => {
    serviceAnswers(false);
    bridge.handlers.set('download_installer', () => '/p/gateway-installer.exe');
    bridge.handlers.set('run_installer', () => null);
    const view = await openLogin();
    await waitForPanel('gatewayInstall', 'prompt');
    fireEvent.click(screen.getByText('安装默认网关', { selector: 'button' }));
    await advance(3000);
    const made = calls('check_service').length;
    view.unmount();
    await advance(20_000);
    expect(calls('check_service').length).toBe(made);
  });
});

describe('packaged build', () => {
  it('installs the bundled gateway at once; a failure shows the failed view, retry succeeds', async () => {
    serviceAnswers(false, true);
    bridge.handlers.set('get_bundled_gateway_installer', () => '/pkg/gateway-installer.exe');
    let runs = 0;
    bridge.handlers.set('run_installer', () => {
      runs += 1;
      if (runs === 1) throw 'Installer exited with code 1';
      return null;
    });
    await openLogin({ packaged: true });
    const failed = await waitForPanel('serviceStarting', 'failed');
    expect(failed.text).toContain('默认网关未能安装完成，请点击重试。');
    expect(calls('download_installer')).toEqual([]);
    fireEvent.click(screen.getByText('重试'));
    await advance(0);
    expect(panel()).toMatchObject({ name: 'serviceStarting', view: 'working' });
    await advance(1000);
    expect(panel().name).toBe(null);
    expect(calls('run_installer').map((c) => c.args)).toEqual([
      { path: '/pkg/gateway-installer.exe' },
      { path: '/pkg/gateway-installer.exe' },
    ]);
  });

  const check = (over: object) => ({
    ok: true,
    stage: null,
    error: null,
    installedVersion: '1.0.0',
    bundledVersion: '1.1.0',
    hasUpdate: true,
    reason: 'bundled is newer',
    ...over,
  });

  it.each([
    {
      name: 'a probe failing twice',
      checks: [check({ ok: false, stage: 'probe' }), check({ ok: false, stage: 'probe' })],
      toast: ['检查默认网关更新失败', 'error', 4000],
      upgrades: 0,
    },
    {
      name: 'a probe failing once, then no update',
      checks: [check({ ok: false, stage: 'probe' }), check({ hasUpdate: false })],
      toast: null,
      upgrades: 0,
    },
    {
      name: 'an outdated desktop program',
      checks: [check({})],
      outdated: true,
      toast: ['检测到客户端有新版本，请先更新客户端，再更新默认网关', 'warning', 5000],
      upgrades: 0,
    },
    {
      name: 'a failed upgrade at the copy stage',
      checks: [check({})],
      upgrade: { ok: false, stage: 'copy', error: 'disk full' },
      toast: ['更新默认网关失败（copy）', 'error', 6000],
      upgrades: 1,
    },
    {
      name: 'a failed upgrade without a stage',
      checks: [check({})],
      upgrade: { ok: false, stage: null, error: 'x' },
      toast: ['更新默认网关失败', 'error', 6000],
      upgrades: 1,
    },
    {
      name: 'an upgrade that went through',
      checks: [check({})],
      upgrade: {
        ok: true,
        action: 'upgraded',
        from: '1.0.0',
        to: '1.1.0',
        verifiedVersion: '1.1.0',
      },
      toast: null,
      upgrades: 1,
      presenceAfter: 1,
    },
    {
      name: 'a check that throws',
      checks: ['throw'],
      toast: ['更新默认网关失败', 'error', 5000],
      upgrades: 0,
    },
  ])('$name', async (c) => {
    serviceAnswers(true);
    const checks = [...c.checks];
    bridge.handlers.set('check_bundled_gateway_update', () => {
      const next = checks.length > 1 ? checks.shift() : checks[0];
      if (next === 'throw') throw 'probe crashed';
      return next;
    });
    const upgrade = deferred();
    bridge.handlers.set('upgrade_bundled_gateway', () => upgrade.promise);
    if (c.outdated) {
      gate.answer = { ok: true, isLatest: false, currentVersion: '1.2.1', latestVersion: '1.3.0' };
    }
    await openLogin({ packaged: true });
    await advance(0);
    if (c.checks.length === 2) {
      expect(calls('check_bundled_gateway_update')).toHaveLength(1);
      await advance(1000);
      expect(calls('check_bundled_gateway_update')).toHaveLength(2);
    }
    await advance(0);
    if (c.upgrades) {
      expect(panel()).toMatchObject({ name: 'serviceUpdating' });
      expect(panel().text).toContain('正在为您更新默认网关，请稍候');
      await act(async () => bridge.fire('installer-progress', 0));
      expect(bar()?.value).toBe('0');
      await act(async () => upgrade.resolve(c.upgrade));
      await advance(0);
    }
    expect(panel().name).toBe(null);
    expect(calls('upgrade_bundled_gateway')).toHaveLength(c.upgrades);
    expect(calls('check_service')).toHaveLength(1 + (c.presenceAfter ?? 0));
    expect(toast.showToast.mock.calls).toEqual(c.toast ? [c.toast] : []);
  });
});

describe('signing in', () => {
  it('without a gateway stops with the text and opens the install panel; with saved addresses nothing is tested', async () => {
    serviceAnswers(true, false);
    await openLogin();
    expect(panel().name).toBe(null);
    fireEvent.submit(document.querySelector('form')!);
    await advance(0);
    expect(document.querySelector('[role="alert"]')?.textContent).toBe(
      '未检测到默认网关，请先安装默认网关后再登录',
    );
    expect(panel()).toMatchObject({ name: 'gatewayInstall', view: 'prompt' });
    expect(screen.getByText('暂无默认网关')).toBeTruthy();
    cleanup();

    bridge.calls.length = 0;
    localStorage.setItem(
      'gateway_configs',
      JSON.stringify([{ id: '1', name: 'Lab', url: 'http://127.0.0.1:9' }]),
    );
    await openLogin();
    await advance(3000);
    expect(calls('check_service')).toEqual([]);
    expect(panel().name).toBe(null);
  });
});

describe('the flow on its own', () => {
  async function flowWith(packaged: boolean, openPanel: string | null) {
    await (await import('../../../src/i18n')).default.changeLanguage('zh-CN');
    const { createGatewayFlow } = await import('../../../src/screens/login/installFlow');
    const seen: Record<string, unknown> = { panel: openPanel };
    const flow = createGatewayFlow({
      isPackaged: packaged,
      panel: () => seen.panel as never,
      openPanel: (p) => void (seen.panel = p),
      setInstalled: (v) => void (seen.installed = v),
      setStartFailed: (v) => void (seen.startFailed = v),
      setStatus: (v) => void (seen.status = v),
      setDownloadPercent: (v) => void (seen.download = v),
      setInstallPercent: (v) => void (seen.install = v),
      setFormError: (v) => void (seen.formError = v),
    });
    return { flow, seen };
  }

  it('a second start while one runs is ignored', async () => {
    serviceAnswers(true);
    const download = deferred();
    bridge.handlers.set('download_installer', () => download.promise);
    bridge.handlers.set('run_installer', () => null);
    const { flow, seen } = await flowWith(false, 'gatewayInstall');
    const first = flow.install();
    void flow.install();
    await advance(0);
    download.resolve('/p/gateway-installer.exe');
    await advance(1000);
    await first;
    expect(calls('download_installer')).toHaveLength(1);
    expect(seen.status).toBe('success');
    // Once it has ended, the next start runs again.
    void flow.install();
    await advance(0);
    expect(calls('download_installer')).toHaveLength(2);
  });

  it('packaged, failing outside "serviceStarting": the form shows the text and the panel closes', async () => {
    bridge.handlers.set('get_bundled_gateway_installer', () => {
      throw 'not an MSIX install';
    });
    const { flow, seen } = await flowWith(true, 'gatewayInstall');
    await flow.install();
    expect(seen).toMatchObject({
      panel: null,
      status: 'idle',
      download: null,
      install: null,
      formError: '默认网关安装失败，请重试。若多次失败，请重启应用后再试。',
    });
    expect(seen.startFailed).toBeUndefined();
  });
});
