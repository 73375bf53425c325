import { describe, expect, it, vi } from 'vitest';

const invoke = vi.hoisted(() => vi.fn());
vi.mock('../../../src/platform', async (load) => ({
  ...(await load<typeof import('../../../src/platform')>()),
  invokeCommand: invoke,
}));

import { ensureGitProbe, setGitSummary } from '../../../src/fileviewer/git/gitStore';
import { useWorkspace } from '../../../src/fileviewer/store';

describe('the shared git state', () => {
  it('keeps the stored summary when an equal one arrives', () => {
    const a = {
      branch: 'main',
      upstream: null,
      ahead: 0,
      behind: 0,
      staged: 1,
      unstaged: 0,
      untracked: 0,
      total: 1,
    };
    setGitSummary(a);
    const stored = useWorkspace.getState().gitSummary;
    setGitSummary({ ...a });
    expect(useWorkspace.getState().gitSummary).toBe(stored);
    setGitSummary({ ...a, untracked: 1, total: 2 });
    expect(useWorkspace.getState().gitSummary).toMatchObject({ total: 2 });
    setGitSummary(null);
    expect(useWorkspace.getState().gitSummary).toBeNull();
  });

  it('shares one probe request; a rejected call is stored as exec-failed', async () => {
    let reject: (e: unknown) => void = () => {};
    invoke.mockImplementationOnce(() => new Promise((_r, j) => (reject = j)));
    const first = ensureGitProbe();
    const second = ensureGitProbe();
    expect(useWorkspace.getState().gitProbing).toBe(true);
    reject('spawn failed');
    const [a, b] = await Promise.all([first, second]);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(a).toBe(b);
    expect(a).toEqual({
      available: false,
      version: null,
      versionOk: false,
      errorKind: 'exec-failed',
      error: 'spawn failed',
    });
    expect(useWorkspace.getState()).toMatchObject({ gitProbe: a, gitProbing: false });
    // Stored: asked again without force, nothing is called.
    await ensureGitProbe();
    expect(invoke).toHaveBeenCalledTimes(1);
    invoke.mockResolvedValueOnce({ available: true, versionOk: true, version: '2.43.0' });
    expect(await ensureGitProbe(true)).toMatchObject({ available: true });
  });
});
