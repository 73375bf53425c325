// The application context against the fake gateway: how settings are saved and loaded, and when
// the update checks run.
import { act, cleanup, renderHook } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { until, withFakeGateway } from '../gateway/fake';
import { setToken } from '../../src/gateway/tokens';

const auth = vi.hoisted(() => ({ isAuthenticated: true }));
vi.mock('../../src/app-context/AuthProvider', () => ({ useAuth: () => auth }));
const toast = vi.hoisted(() => ({ showToast: vi.fn() }));
vi.mock('../../src/ui/toast', () => toast);

import { AppProvider } from '../../src/app/AppProvider';
import { useApp } from '../../src/app-context/appContext';
import { registerUpdateCheck } from '../../src/app/extensionPoints';

const wrapper = ({ children }: { children: ReactNode }) => <AppProvider>{children}</AppProvider>;

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('settings', () => {
  const fixture = withFakeGateway({ signIn: true });
  beforeEach(() => {
    auth.isAuthenticated = true;
    toast.showToast.mockClear();
  });

  async function mounted() {
    const hook = renderHook(() => useApp(), { wrapper });
    await until(() => hook.result.current.settings.themePreference === 'light', 15_000);
    await fixture.fake.clearRequests();
    return hook;
  }

  const puts = async () =>
    (await fixture.fake.requests((r) => r.method === 'PUT')).map((r) => [r.path, r.body]);

  it('sends local keys (as strings) and user keys in one request each', async () => {
    const { result } = await mounted();
    let ok: boolean | undefined;
    await act(async () => {
      ok = await result.current.updateSettings({ teamMode: true, chatFontScale: 120 });
    });
    expect(ok).toBe(true);
    expect(await puts()).toEqual([
      ['/api/v1/settings/local', { teamMode: 'true' }],
      ['/api/v1/settings', { chatFontScale: 120 }],
    ]);
    expect(result.current.settings.teamMode).toBe(true);
    expect(toast.showToast).not.toHaveBeenCalled();
  });

  it.each([
    ['a 500', { status: 500 }],
    ['an answer without success', { status: 200, body: { success: false } }],
  ])('keeps the merge and shows one error toast on %s', async (_name, fault) => {
    const { result } = await mounted();
    await fixture.fake.control('POST', '/__test/fault', {
      path: '/api/v1/settings',
      method: 'PUT',
      ...fault,
    });
    let ok: boolean | undefined;
    await act(async () => {
      ok = await result.current.updateSettings({ userName: 'Ada', voiceIdentifier: 'v2' });
    });
    expect(ok).toBe(false);
    expect(result.current.settings.userName).toBe('Ada');
    expect(result.current.settings.voiceIdentifier).toBe('v2');
    expect(toast.showToast).toHaveBeenCalledTimes(1);
    expect(toast.showToast.mock.calls[0][1]).toBe('error');
  });

  it('a failing theme save resolves false with the preference applied', async () => {
    const { result } = await mounted();
    await fixture.fake.control('POST', '/__test/fault', {
      path: '/api/v1/settings/local',
      status: 500,
    });
    let ok: boolean | undefined;
    await act(async () => {
      ok = await result.current.setThemePreference('summer');
    });
    expect(ok).toBe(false);
    expect(result.current.theme.mode).toBe('summer');
    expect(toast.showToast).toHaveBeenCalledTimes(1);
  });

  it('moves a stored "Ctrl+W" session shortcut to "Ctrl+Q" and writes it back once', async () => {
    await fixture.fake.reset({
      seed: {
        localSettings: {
          themePreference: 'dark',
          sessionSwitchShortcut: 'Ctrl+W',
          teamMode: 'true',
        },
      },
    });
    setToken(await fixture.fake.issueToken(3600)); // the reset forgot the fixture's token
    const { result } = renderHook(() => useApp(), { wrapper });
    await until(() => result.current.settings.sessionSwitchShortcut === 'Ctrl+Q', 15_000);
    await until(async () => (await puts()).length > 0, 15_000);
    expect(await puts()).toEqual([['/api/v1/settings/local', { sessionSwitchShortcut: 'Ctrl+Q' }]]);
    expect(result.current.settings.teamMode).toBe(true);
    expect(result.current.themePreference).toBe('dark');
    expect(result.current.theme.mode).toBe('dark');
  });
});

describe('update checks', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  });

  it('run once, 3000 ms after sign-in', async () => {
    auth.isAuthenticated = true;
    const check = vi.fn(async () => {});
    const off = registerUpdateCheck(check);
    renderHook(() => useApp(), { wrapper });
    await act(async () => void vi.advanceTimersByTime(2999));
    expect(check).not.toHaveBeenCalled();
    await act(async () => void vi.advanceTimersByTime(1));
    expect(check).toHaveBeenCalledTimes(1);
    await act(async () => void vi.advanceTimersByTime(60_000));
    expect(check).toHaveBeenCalledTimes(1);
    off();
  });

  it('never run after a sign-out at 2999 ms', async () => {
    auth.isAuthenticated = true;
    const check = vi.fn(async () => {});
    const off = registerUpdateCheck(check);
    const { rerender } = renderHook(() => useApp(), { wrapper });
    await act(async () => void vi.advanceTimersByTime(2999));
    auth.isAuthenticated = false;
    rerender();
    await act(async () => void vi.advanceTimersByTime(60_000));
    expect(check).not.toHaveBeenCalled();
    off();
  });
});
