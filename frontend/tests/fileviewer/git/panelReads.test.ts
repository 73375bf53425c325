// Overlapping reads of the git panel: the one started last decides what is shown.
import { describe, expect, it, vi } from 'vitest';

const pending = vi.hoisted(() => ({ status: [] as ((v: unknown) => void)[] }));
vi.mock('../../../src/platform', async (load) => ({
  ...(await load<typeof import('../../../src/platform')>()),
  invokeCommand: async (cmd: string) => {
    if (cmd === 'fv_git_is_repo') return true;
    if (cmd === 'fv_git_status') return new Promise((resolve) => pending.status.push(resolve));
    return null;
  },
}));

import { loadStatus, usePanel } from '../../../src/fileviewer/git/panel';
import { useWorkspace } from '../../../src/fileviewer/store';

const statusWith = (branch: string) => ({
  branch,
  upstream: null,
  ahead: 0,
  behind: 0,
  staged: [],
  unstaged: [],
  untracked: [],
});

describe('the git panel reads', () => {
  it('keeps the newest status when an older read answers last', async () => {
    useWorkspace.setState({
      workspaceRoot: '/p',
      gitProbe: { available: true, version: '2.43.0', versionOk: true },
    } as never);
    const older = loadStatus();
    await vi.waitFor(() => expect(pending.status).toHaveLength(1));
    const newer = loadStatus();
    await vi.waitFor(() => expect(pending.status).toHaveLength(2));
    pending.status[1](statusWith('after'));
    await newer;
    pending.status[0](statusWith('before'));
    await older;
    expect(usePanel.getState().status?.branch).toBe('after');
    expect(usePanel.getState().refreshing).toBe(false);
  });
});
