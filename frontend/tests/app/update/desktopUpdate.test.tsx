// The program's own update in the desktop program: which gateway answers are offered, the
// download through the native side with its progress line, the install that quits, and the
// packaged build that never asks.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, removeFakeBridge, type FakeBridge } from '../../platform.fakeBridge';

vi.setConfig({ testTimeout: 60_000, hookTimeout: 60_000 });

const http = vi.hoisted(() => ({ get: vi.fn() }));
vi.mock('axios', () => ({ default: { get: http.get } }));

type StoreModule = typeof import('../../../src/app-context/update/updateStore');
type ServiceModule = typeof import('../../../src/app-context/update/updateService');
let bridge: FakeBridge;
let store: StoreModule;
let service: ServiceModule;

async function load(latest: string, packaged = false) {
  vi.resetModules();
  http.get.mockReset();
  http.get.mockResolvedValue({
    data: {
      success: true,
      data: { version: latest, updateContent: ['更快', '更稳'], downloadUrl: 'https://x/i.exe' },
    },
  });
  bridge = installFakeBridge();
  bridge.handlers.set('get_msix_info', () => ({ isMsix: packaged, packageFamilyName: null }));
  await (await import('../../../src/i18n')).default.changeLanguage('zh-CN');
  store = await import('../../../src/app-context/update/updateStore');
  service = await import('../../../src/app-context/update/updateService');
}

afterEach(() => {
  cleanup();
  removeFakeBridge();
});

describe('the offer', () => {
  it.each([
    ['1.2.0', false, true],
    ['1.2.1', false, true],
    ['1.2.2', true, false],
    ['1.10.0', true, false],
  ])('gateway %s: dialog %s, gate isLatest %s', async (latest, offered, isLatest) => {
    await load(latest);
    await store.useUpdateStore.getState().checkUpdate();
    expect(store.useUpdateStore.getState().showUpdateDialog).toBe(offered);
    expect((await service.getDesktopVersionGate()).isLatest).toBe(isLatest);
  });

  it('a packaged build asks nothing and offers nothing', async () => {
    await load('9.9.9', true);
    await store.useUpdateStore.getState().checkUpdate();
    expect(http.get).not.toHaveBeenCalled();
    expect(store.useUpdateStore.getState().showUpdateDialog).toBe(false);
  });
});

describe('download and install', () => {
  it('shows the progress line, then installs and quits', async () => {
    await load('1.2.2');
    let finish: (path: string) => void = () => {};
    bridge.handlers.set(
      'download_update',
      () => new Promise<string>((resolve) => (finish = resolve)),
    );
    bridge.handlers.set('execute_installer', () => true);
    bridge.handlers.set('quit_for_update', () => null);
    const { UpdateDialogs } = await import('../../../src/app/update/UpdateDialogs');
    const { AppThemeProvider } = await import('../../../src/theme');
    const dialogs = createElement(AppThemeProvider, {
      theme: 'light',
      children: createElement(UpdateDialogs),
    });
    await act(() => store.useUpdateStore.getState().checkUpdate());
    render(dialogs);
    expect(screen.getByText('更稳')).toBeTruthy();
    fireEvent.click(screen.getByText('立即更新'));
    await act(async () => {
      await Promise.resolve();
      bridge.fire('update-download-progress', { downloaded: 524288, total: 1048576 });
    });
    expect(screen.getByTestId('download-progress').textContent).toBe(
      '下载中 50% (0.50 MB / 1.00 MB)',
    );
    expect((screen.getByText('取消') as HTMLButtonElement).disabled).toBe(true);
    expect(bridge.calls.find((c) => c.cmd === 'download_update')?.args).toEqual({
      url: 'https://x/i.exe',
    });
    await act(async () => finish('/tmp/quorvel_Update_1.exe'));
    fireEvent.click(await screen.findByText('立即安装'));
    await act(async () => {
      await vi.waitFor(() =>
        expect(bridge.calls.some((c) => c.cmd === 'quit_for_update')).toBe(true),
      );
    });
    const order = bridge.calls.map((c) => c.cmd).filter((c) => c !== 'get_msix_info');
    expect(order).toEqual(['download_update', 'execute_installer', 'quit_for_update']);
    expect(bridge.calls.find((c) => c.cmd === 'execute_installer')?.args).toEqual({
      installerPath: '/tmp/quorvel_Update_1.exe',
    });
  });

  it('a refused installer stays in the install dialog with its error', async () => {
    await load('1.2.2');
    bridge.handlers.set('download_update', () => '/tmp/quorvel_Update_2.exe');
    bridge.handlers.set('execute_installer', () => {
      throw 'installer signature does not verify';
    });
    const { UpdateDialogs } = await import('../../../src/app/update/UpdateDialogs');
    const { AppThemeProvider } = await import('../../../src/theme');
    const dialogs = createElement(AppThemeProvider, {
      theme: 'light',
      children: createElement(UpdateDialogs),
    });
    await act(() => store.useUpdateStore.getState().checkUpdate());
    await act(() => store.useUpdateStore.getState().startDownload());
    render(dialogs);
    fireEvent.click(screen.getByText('立即安装'));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'installer signature does not verify',
    );
    expect(bridge.calls.some((c) => c.cmd === 'quit_for_update')).toBe(false);
  });
});
