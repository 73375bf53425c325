// The settings page's default gateway section in the desktop form: shown only with a gateway,
// the danger confirmation, the busy entry, and the four ends of an uninstall.
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createElement } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { FakeBridge } from '../../platform.fakeBridge';
import { leaveDesktopPage, quietDesktopPage } from '../quietDesktop';

const toast = vi.hoisted(() => ({ showToast: vi.fn() }));
vi.mock('../../../src/ui/toast', () => toast);
const confirm = vi.hoisted(() => ({ answer: true, asked: [] as unknown[] }));
vi.mock('../../../src/ui/confirm', () => ({
  showConfirm: async (options: unknown) => {
    confirm.asked.push(options);
    return confirm.answer;
  },
}));

let bridge: FakeBridge;

beforeEach(() => {
  vi.useFakeTimers();
  bridge = quietDesktopPage();
  toast.showToast.mockClear();
  confirm.answer = true;
  confirm.asked = [];
});

afterEach(() => {
  cleanup();
  leaveDesktopPage();
});

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
const calls = (cmd: string) => bridge.calls.filter((c) => c.cmd === cmd);

function serviceAnswers(list: boolean[]) {
  const queue = [...list];
  bridge.handlers.set('check_service', () => (queue.length > 1 ? queue.shift() : queue[0]));
}

async function mount() {
  await (await import('../../../src/i18n')).default.changeLanguage('zh-CN');
  const { GatewaySettingsSection } =
    await import('../../../src/screens/settings/GatewaySettingsSection');
  const { AppThemeProvider } = await import('../../../src/theme');
  const view = render(
    createElement(AppThemeProvider, {
      theme: 'light',
      children: createElement(GatewaySettingsSection),
    }),
  );
  await advance(0);
  return view;
}

const section = () => document.querySelector('[data-section="gateway"]');

describe('default gateway section', () => {
  it('is not shown without a gateway', async () => {
    serviceAnswers([false]);
    await mount();
    expect(section()).toBe(null);
  });

  it.each([
    {
      name: 'gone on the third check',
      presence: [true, true, true, false],
      uninstall: null,
      after: 1500 + 2000,
      toast: ['默认网关已卸载', 'success', 3000],
      stays: false,
    },
    {
      name: 'still there after fifteen checks',
      presence: [true],
      uninstall: null,
      after: 1500 + 14_000,
      toast: ['卸载命令已执行，但仍检测到默认网关在运行，请稍后重试', 'warning', 5000],
      stays: true,
    },
    {
      name: 'declined at the prompt',
      presence: [true],
      uninstall: '已取消管理员授权，操作未执行',
      after: 0,
      toast: null,
      stays: true,
    },
    {
      name: 'a failed uninstaller',
      presence: [true],
      uninstall: '卸载程序退出码 1',
      after: 0,
      toast: ['卸载默认网关失败，请以管理员身份重试', 'error', 4000],
      stays: true,
    },
  ])('$name', async (c) => {
    serviceAnswers(c.presence);
    bridge.handlers.set('uninstall_gateway', () => {
      if (c.uninstall) throw c.uninstall;
      return null;
    });
    await mount();
    expect(section()?.textContent).toContain('默认网关');
    expect(section()?.textContent).toContain(
      '移除本机的默认网关服务，卸载后需重新安装才能继续使用',
    );
    fireEvent.click(screen.getByText('卸载默认网关'));
    await advance(0);
    expect(confirm.asked).toEqual([
      {
        title: '卸载默认网关',
        message:
          '确定要卸载本机的默认网关吗？卸载后依赖默认网关的功能将无法使用，需要重新安装才能恢复。',
        type: 'danger',
        confirmText: '确认',
        cancelText: '取消',
      },
    ]);
    if (c.after > 0) {
      expect(screen.getByText('正在卸载默认网关…').closest('button')!.disabled).toBe(true);
      await advance(c.after - 1);
      expect(toast.showToast).not.toHaveBeenCalled();
      await advance(1);
    }
    expect(toast.showToast.mock.calls).toEqual(c.toast ? [c.toast] : []);
    expect(Boolean(section())).toBe(c.stays);
    if (c.stays) expect(screen.getByText('卸载默认网关').closest('button')!.disabled).toBe(false);
  });

  it('a refused confirmation runs nothing', async () => {
    serviceAnswers([true]);
    confirm.answer = false;
    await mount();
    fireEvent.click(screen.getByText('卸载默认网关'));
    await advance(5000);
    expect(calls('uninstall_gateway')).toEqual([]);
    expect(section()).not.toBe(null);
  });

  it('leaving the page ends the checks', async () => {
    serviceAnswers([true]);
    bridge.handlers.set('uninstall_gateway', () => null);
    const view = await mount();
    fireEvent.click(screen.getByText('卸载默认网关'));
    await advance(3000);
    const made = calls('check_service').length;
    view.unmount();
    await advance(20_000);
    expect(calls('check_service').length).toBe(made);
    expect(toast.showToast).not.toHaveBeenCalled();
  });
});
