import { afterEach, describe, expect, it, vi } from 'vitest';
import { installChatWiring } from '../../src/app/chatWiring';
import { dataReloadFor } from '../../src/app/extensionPoints';
import { runSignOutCleanups } from '../../src/app-context/signOut';
import { agentManager, approvalQueue } from '../../src/chat';
import type { Session } from '../../src/chat/model/Session';
import { installFakeBridge, removeFakeBridge } from '../platform.fakeBridge';

describe('the chat model in the app', () => {
  let uninstall = () => {};
  afterEach(() => {
    uninstall();
    vi.restoreAllMocks();
  });

  it('forgets agents and pending approvals at sign-out, and reloads on "data_changed"', async () => {
    uninstall = installChatWiring();
    const clear = vi.spyOn(agentManager, 'clearAll');
    approvalQueue.enqueue({ session: {} as Session, command: 'ls', errorMessage: '' });
    runSignOutCleanups();
    expect(clear).toHaveBeenCalledOnce();
    expect(approvalQueue.getQueueLength()).toBe(0);

    const reload = vi.spyOn(agentManager, 'reloadAgents').mockResolvedValue([]);
    await dataReloadFor('agent')?.('update');
    expect(reload).toHaveBeenCalledOnce();
    expect(dataReloadFor('quota')).toBeUndefined();
    uninstall();
    expect(dataReloadFor('agent')).toBeUndefined();
  });
});

describe('the notification answers in the app', () => {
  afterEach(() => {
    removeFakeBridge();
    vi.resetModules();
  });

  it('listens in every window, once, across language changes, until the context ends', async () => {
    const bridge = installFakeBridge('game');
    vi.resetModules();
    const { act, renderHook } = await import('@testing-library/react');
    const { useChatModelWiring } = await import('../../src/app/chatWiring');
    const { default: i18n, changeLanguage } = await import('../../src/i18n');
    const counts = () =>
      ['notification-reply', 'notification-approval'].map((e) => bridge.listenerCount(e));
    const hook = renderHook(() =>
      useChatModelWiring({ mainWindow: false, subscribe: () => () => {}, send: () => false }),
    );
    expect(counts()).toEqual([1, 1]);
    await act(() => changeLanguage(i18n, i18n.language === 'en-US' ? 'zh-CN' : 'en-US'));
    expect(counts()).toEqual([1, 1]);
    hook.unmount();
    expect(counts()).toEqual([0, 0]);
  });
});
