import { afterEach, describe, expect, it, vi } from 'vitest';
import { installChatWiring } from '../../src/app/chatWiring';
import { dataReloadFor } from '../../src/app/extensionPoints';
import { runSignOutCleanups } from '../../src/app/signOut';
import { agentManager, approvalQueue } from '../../src/chat';
import type { Session } from '../../src/chat/model/Session';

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
