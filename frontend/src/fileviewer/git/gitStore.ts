// The git state shared with the rest of the page: the probe and the summary in the page's store,
// and a second small store through which the panel lends its actions and its toolbar state to
// the status bar.
import { create } from 'zustand';
import { fvT } from '../i18n';
import { errorText } from '../fs';
import { useWorkspace, type GitSummary } from '../store';
import { git, type FvGitProbe, type FvGitSummary } from './api';
import { debounceDelay, failedProbe, gateOf, sameRoot, sameSummary, type PushKind } from './logic';

export interface GitActions {
  checkout(name: string, create: boolean): Promise<void>;
  renameBranch(oldName: string, newName: string): Promise<void>;
  deleteBranch(name: string, force: boolean): Promise<void>;
  deleteRemoteBranch(remoteName: string): Promise<void>;
  refresh(): Promise<void>;
  pull(): Promise<void>;
  push(): Promise<void>;
}

export interface GitView {
  visible: boolean;
  refreshing: boolean;
  pulling: boolean;
  pushing: boolean;
  canPull: boolean;
  pushKind: PushKind;
  pushAhead: number;
  refreshTitle: string;
  pullTitle: string;
  pushTitle: string;
}

export const DEFAULT_VIEW: GitView = {
  visible: false,
  refreshing: false,
  pulling: false,
  pushing: false,
  canPull: false,
  pushKind: 'synced',
  pushAhead: 0,
  refreshTitle: '',
  pullTitle: '',
  pushTitle: '',
};

interface GitBridge {
  actions: GitActions | null;
  view: GitView;
  register(actions: GitActions): void;
  unregister(): void;
  setView(view: GitView): void;
}

export const useGitBridge = create<GitBridge>()((set) => ({
  actions: null,
  view: DEFAULT_VIEW,
  register: (actions) => set({ actions }),
  unregister: () => set({ actions: null, view: DEFAULT_VIEW }),
  setView: (view) => set({ view }),
}));

const ws = () => useWorkspace.getState();

export function setGitProbe(probe: FvGitProbe | null): void {
  useWorkspace.setState({ gitProbe: probe });
}

export function setGitProbing(probing: boolean): void {
  useWorkspace.setState({ gitProbing: probing });
}

/** Stores the summary unless it draws the same as the stored one. */
export function setGitSummary(summary: FvGitSummary | null): void {
  const now = ws().gitSummary;
  if (summary === null ? now === null : sameSummary(now, summary)) return;
  useWorkspace.setState({ gitSummary: summary as GitSummary | null });
}

export const storedProbe = () => (ws().gitProbe as FvGitProbe | null) ?? null;
export const currentGate = () => gateOf(storedProbe(), fvT);

let probing: Promise<FvGitProbe> | null = null;

/** The probe result: the stored one, else one request shared by every caller. */
export function ensureGitProbe(force = false): Promise<FvGitProbe> {
  const stored = storedProbe();
  if (!force && stored) return Promise.resolve(stored);
  if (probing) return probing;
  setGitProbing(true);
  probing = (async () => {
    let result: FvGitProbe;
    try {
      result = await git.probe();
    } catch (e) {
      result = failedProbe(errorText(e));
    }
    setGitProbe(result);
    setGitProbing(false);
    probing = null;
    return result;
  })();
  return probing;
}

const summaries = new Map<string, Promise<void>>();
let lastSummaryStart = -Infinity;

/** Reads the change counts of `root` (the open folder by default) into the page's store. */
export function refreshGitSummary(root: string = ws().workspaceRoot): Promise<void> {
  if (!root || currentGate().blocked) {
    setGitSummary(null);
    return Promise.resolve();
  }
  const running = summaries.get(root);
  if (running) return running;
  lastSummaryStart = Date.now();
  const done = (async () => {
    let summary: FvGitSummary | null = null;
    try {
      summary = await git.summary(root);
    } catch {
      summary = null;
    }
    if (sameRoot(ws().workspaceRoot, root)) setGitSummary(summary);
  })().finally(() => summaries.delete(root));
  summaries.set(root, done);
  return done;
}

let scheduled: string | null = null;
let summaryTimer: ReturnType<typeof setTimeout> | null = null;

/**
 * The debounced summary refresh the page asks for on file changes and focus. The open panel
 * keeps its own watch, so nothing is scheduled while it is the shown side view.
 */
export function scheduleGitSummary(root: string = ws().workspaceRoot): void {
  if (!root || currentGate().blocked || ws().panel === 'git') return;
  scheduled = root;
  if (summaryTimer) return;
  summaryTimer = setTimeout(
    () => {
      summaryTimer = null;
      const target = scheduled;
      scheduled = null;
      if (target) void refreshGitSummary(target);
    },
    debounceDelay(400, Date.now() - lastSummaryStart),
  );
}
