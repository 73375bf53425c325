// The git panel's state and every operation of the panel, the history and the branch actions.
// One panel exists per page; answers for a folder that is no longer open are dropped.
import { create } from 'zustand';
import { showConfirm } from '../../ui/confirm';
import { showToast } from '../../ui/toast';
import { errorText, readFile } from '../fs';
import { fvT } from '../i18n';
import { useWorkspace } from '../store';
import { normalizeEncoding, openFile } from '../tabActions';
import {
  git,
  type FvGitCommitFile,
  type FvGitCommitFiles,
  type FvGitLogEntry,
  type FvGitStatus,
} from './api';
import { currentGate, setGitSummary, useGitBridge } from './gitStore';
import {
  absolutePath,
  fullMessage,
  isBinaryText,
  PAGE_SIZE,
  pushStateOf,
  sameRoot,
  splitPath,
  summaryOf,
} from './logic';

export interface PanelState {
  isRepo: boolean | null;
  status: FvGitStatus | null;
  /** The first status of the folder has not come yet. */
  firstLoad: boolean;
  commits: FvGitLogEntry[];
  hasMore: boolean;
  refreshing: boolean;
  loadingHistory: boolean;
  committing: boolean;
  checkingOut: boolean;
  pulling: boolean;
  pushing: boolean;
  initialising: boolean;
  /** One operation of the changes list at a time. */
  operating: boolean;
  head: string | null;
  message: string;
  // History view
  unfolded: Record<string, boolean>;
  files: Record<string, FvGitCommitFiles>;
  filesLoading: string | null;
  filesError: Record<string, string>;
}

const EMPTY: PanelState = {
  isRepo: null,
  status: null,
  firstLoad: true,
  commits: [],
  hasMore: false,
  refreshing: false,
  loadingHistory: false,
  committing: false,
  checkingOut: false,
  pulling: false,
  pushing: false,
  initialising: false,
  operating: false,
  head: null,
  message: '',
  unfolded: {},
  files: {},
  filesLoading: null,
  filesError: {},
};

export const usePanel = create<PanelState>()(() => ({ ...EMPTY }));

const ws = () => useWorkspace.getState();
const panel = () => usePanel.getState();
const set = (patch: Partial<PanelState>) => usePanel.setState(patch);

/** A folder is open and the probe found a usable git. */
export function gitUsable(): boolean {
  const gate = currentGate();
  return Boolean(ws().workspaceRoot) && !gate.pending && !gate.blocked;
}

/** Forgets everything of the previous folder. */
export function resetPanel(): void {
  usePanel.setState({ ...EMPTY });
}

/** True while `root` is still the open folder (an answer for it may be applied). */
const current = (root: string) => sameRoot(ws().workspaceRoot, root);

let statusRuns = 0;
// Reads overlap (a refresh click while the watcher's runs); only the latest started may land,
// or an older, slower read would put back a state from before the newest change.
let statusSeq = 0;
let historySeq = 0;

export async function loadStatus(): Promise<void> {
  const root = ws().workspaceRoot;
  if (!gitUsable()) {
    set({ isRepo: null, status: null });
    setGitSummary(null);
    return;
  }
  statusRuns++;
  const seq = ++statusSeq;
  const latest = () => current(root) && seq === statusSeq;
  set({ refreshing: true });
  try {
    const isRepo = await git.isRepo(root);
    if (!latest()) return;
    if (!isRepo) {
      set({ isRepo: false, status: null, firstLoad: false });
      setGitSummary(null);
      return;
    }
    const status = await git.status(root);
    if (!latest()) return;
    set({ isRepo: true, status, firstLoad: false });
    setGitSummary(summaryOf(status));
  } catch (e) {
    if (!latest()) return;
    set({ status: null, firstLoad: false });
    showToast(fvT('读取 Git 状态失败：{{error}}', { error: errorText(e) }), 'error', 4000);
  } finally {
    if (--statusRuns === 0) set({ refreshing: false });
  }
}

async function loadFirstHistory(): Promise<void> {
  const root = ws().workspaceRoot;
  if (!gitUsable() || panel().isRepo !== true) {
    set({ commits: [], hasMore: false });
    return;
  }
  const seq = ++historySeq;
  const latest = () => current(root) && seq === historySeq;
  try {
    const commits = await git.log(root, PAGE_SIZE, 0);
    if (latest()) set({ commits, hasMore: commits.length === PAGE_SIZE });
  } catch {
    if (latest()) set({ commits: [], hasMore: false });
  }
}

/** Status, then the first page of history, then HEAD. */
export async function fullReload(): Promise<void> {
  const root = ws().workspaceRoot;
  await loadStatus();
  await loadFirstHistory();
  if (!gitUsable() || panel().isRepo !== true) return;
  try {
    const head = await git.head(root);
    if (head !== null && current(root)) set({ head });
  } catch {
    // HEAD is only remembered to notice a switch; a failed read changes nothing.
  }
}

export async function loadMoreHistory(): Promise<void> {
  const root = ws().workspaceRoot;
  if (panel().loadingHistory || !root) return;
  set({ loadingHistory: true });
  try {
    const page = await git.log(root, PAGE_SIZE, panel().commits.length);
    if (!current(root)) return;
    const known = new Set(panel().commits.map((c) => c.hash));
    set({
      commits: [...panel().commits, ...page.filter((c) => !known.has(c.hash))],
      hasMore: page.length === PAGE_SIZE,
    });
  } catch (e) {
    showToast(fvT('加载历史失败：{{error}}', { error: errorText(e) }), 'error', 4000);
  } finally {
    set({ loadingHistory: false });
  }
}

// ---- Changes list

/** Runs one operation of the changes list; a second one waits for none and is ignored. */
async function operate(work: () => Promise<void>): Promise<void> {
  if (panel().operating) return;
  set({ operating: true });
  try {
    await work();
  } catch (e) {
    showToast(fvT('操作失败：{{error}}', { error: errorText(e) }), 'error', 5000);
  } finally {
    set({ operating: false });
  }
}

export const stagePaths = (paths: string[]) =>
  operate(async () => {
    await git.stage(ws().workspaceRoot, paths);
    await loadStatus();
  });

export const unstagePaths = (paths: string[]) =>
  operate(async () => {
    await git.unstage(ws().workspaceRoot, paths);
    await loadStatus();
  });

export async function discardPaths(paths: string[], untracked: boolean): Promise<void> {
  if (paths.length === 0 || panel().operating) return;
  const what = paths.length === 1 ? paths[0] : fvT('{{count}} 个文件', { count: paths.length });
  const ok = await showConfirm({
    title: untracked ? fvT('删除文件') : fvT('丢弃更改'),
    message: untracked
      ? fvT('未跟踪文件将被直接删除：{{path}}\n此操作不可撤销。', { path: what })
      : fvT('确定丢弃「{{path}}」的更改吗？\n该文件会还原到暂存区的版本，此操作不可撤销。', {
          path: what,
        }),
    type: 'danger',
    confirmText: untracked ? fvT('删除') : fvT('丢弃'),
  });
  if (!ok) return;
  await operate(async () => {
    const root = ws().workspaceRoot;
    await git.discard(root, paths, untracked);
    showToast(untracked ? fvT('已删除') : fvT('已丢弃更改'), 'success', 2000);
    await loadStatus();
    const s = ws();
    for (const p of paths) {
      const abs = absolutePath(root, p);
      const parent = abs.slice(0, abs.replace(/\/+$/, '').lastIndexOf('/')) || '/';
      s.invalidateDir(parent);
      if (untracked) s.closeTabsUnderPath(abs.replace(/\/+$/, ''));
    }
  });
}

export async function ignorePaths(paths: string[]): Promise<void> {
  if (panel().operating) return;
  set({ operating: true });
  const root = ws().workspaceRoot;
  try {
    const added = await git.ignore(root, paths);
    if (added > 0)
      showToast(fvT('已添加 {{count}} 项到 .gitignore', { count: added }), 'success', 2600);
    else showToast(fvT('{{path}} 已在 .gitignore 中', { path: paths.join(', ') }), 'info');
    await loadStatus();
    ws().invalidateDir(root);
  } catch (e) {
    showToast(fvT('添加失败：{{error}}', { error: errorText(e) }), 'error', 5000);
  } finally {
    set({ operating: false });
  }
}

export async function copyText(text: string, ok: string, failed: string, failMs: number) {
  try {
    await navigator.clipboard.writeText(text);
    showToast(ok, 'success', 1500);
  } catch {
    showToast(failed, 'error', failMs);
  }
}

// ---- Commit box

export async function commit(): Promise<void> {
  const { message, status, committing } = panel();
  if (committing) return;
  const text = message.trim();
  if (!text) {
    showToast(fvT('请输入提交信息'), 'warning', 2000);
    return;
  }
  if (!status || status.staged.length === 0) {
    showToast(fvT('请先暂存要提交的文件'), 'warning', 2400);
    return;
  }
  set({ committing: true });
  try {
    const hash = await git.commit(ws().workspaceRoot, text);
    showToast(fvT('提交成功 {{hash}}', { hash: String(hash).slice(0, 7) }), 'success', 2600);
    set({ message: '' });
    await fullReload();
  } catch (e) {
    showToast(fvT('提交失败：{{error}}', { error: errorText(e) }), 'error', 6000);
  } finally {
    set({ committing: false });
  }
}

// ---- Comparison tabs

export function diffKey(staged: boolean, abs: string): string {
  return `diff:${staged ? 'staged:' : 'work:'}${abs}`;
}

/** Opens (or activates) the comparison of a changed file against HEAD. */
export async function openChangeDiff(rel: string, staged: boolean): Promise<void> {
  const root = ws().workspaceRoot;
  const abs = absolutePath(root, rel);
  const key = diffKey(staged, abs);
  const name = splitPath(rel).name;
  const title = staged ? `${name}${fvT(' (暂存)')}` : name;
  const open = ws().tabs.find((t) => t.path === key);
  if (open) {
    ws().setActiveTab(key);
    if (open.content !== open.savedContent) return;
  }
  ws().beginFileLoad({ key, label: title, kind: 'diff' });
  try {
    const original = await git.showFile(root, 'HEAD', rel);
    let modified = '';
    let encoding = 'utf-8';
    let isBinary = false;
    let truncated = false;
    let size = 0;
    // The working side is only editable when it was read: an unread side saved back would write
    // an empty file over the real one, or bring a deleted file back.
    let readable = true;
    if (staged) {
      modified = await git.showFile(root, '', rel).catch(() => '');
    } else {
      try {
        const file = await readFile(abs);
        modified = file.isBinary ? '' : file.content;
        encoding = file.isBinary ? 'utf-8' : normalizeEncoding(file.encoding);
        isBinary = file.isBinary;
        truncated = file.truncated;
        size = file.size;
      } catch {
        readable = false;
      }
    }
    const binarySide = isBinary || isBinaryText(original) || isBinaryText(modified);
    ws().openTab({
      path: key,
      filePath: abs,
      kind: 'diff',
      name: title,
      content: binarySide ? '' : modified,
      savedContent: binarySide ? '' : modified,
      encoding,
      isBinary: binarySide,
      truncated,
      size: size || modified.length,
      original: binarySide ? '' : original,
      staged,
      editable: !staged && readable && !binarySide,
    });
  } catch (e) {
    showToast(fvT('打开差异失败：{{error}}', { error: errorText(e) }), 'error', 5000);
  } finally {
    ws().endFileLoad(key);
  }
}

// ---- Initialise, pull, push

export async function initRepo(): Promise<void> {
  if (panel().initialising) return;
  const root = ws().workspaceRoot;
  set({ initialising: true });
  try {
    await git.init(root);
    showToast(fvT('已初始化 Git 仓库'), 'success', 2400);
    await fullReload();
    ws().invalidateDir(root);
  } catch (e) {
    showToast(fvT('初始化失败：{{error}}', { error: errorText(e) }), 'error', 5000);
  } finally {
    set({ initialising: false });
  }
}

/** Every folder listing is read again: a pull or checkout may have changed any of them. */
function clearExplorerTree(): void {
  useWorkspace.setState({ dirChildren: {}, expanded: {} });
}

export async function pull(): Promise<void> {
  if (panel().pulling) return;
  set({ pulling: true });
  try {
    const out = String((await git.pull(ws().workspaceRoot)) ?? '').trim();
    showToast(out || fvT('拉取完成'), 'success', 3000);
    clearExplorerTree();
    await fullReload();
  } catch (e) {
    showToast(fvT('拉取失败：{{error}}', { error: errorText(e) }), 'error', 7000);
  } finally {
    set({ pulling: false });
  }
}

export async function push(): Promise<void> {
  const status = panel().status;
  if (panel().pushing || !status) return;
  const publish = pushStateOf(status).kind === 'publish';
  set({ pushing: true });
  try {
    const out = String((await git.push(ws().workspaceRoot, publish)) ?? '').trim();
    showToast(out || (publish ? fvT('发布完成') : fvT('推送完成')), 'success', 3000);
    await loadStatus();
  } catch (e) {
    showToast(fvT('推送失败：{{error}}', { error: errorText(e) }), 'error', 7000);
  } finally {
    set({ pushing: false });
  }
}

// ---- Branches and commits

async function afterSwitch(): Promise<void> {
  clearExplorerTree();
  ws().bumpGitRefresh();
  await fullReload();
}

export async function checkout(name: string, create: boolean): Promise<void> {
  if (panel().checkingOut) return;
  set({ checkingOut: true });
  try {
    await git.checkout(ws().workspaceRoot, name, create, null);
    showToast(
      create
        ? fvT('已创建并切换到 {{branch}}', { branch: name })
        : fvT('已切换到 {{branch}}', { branch: name }),
      'success',
      2400,
    );
    await afterSwitch();
  } catch (e) {
    showToast(fvT('切换分支失败：{{error}}', { error: errorText(e) }), 'error', 6000);
  } finally {
    set({ checkingOut: false });
  }
}

export async function renameBranch(oldName: string, newName: string): Promise<void> {
  try {
    await git.renameBranch(ws().workspaceRoot, oldName, newName);
    showToast(fvT('已重命名为 {{name}}', { name: newName }), 'success', 2200);
    await fullReload();
  } catch (e) {
    showToast(fvT('重命名失败：{{error}}', { error: errorText(e) }), 'error', 5000);
  }
}

export async function deleteBranch(name: string, force: boolean): Promise<void> {
  const ok = await showConfirm({
    title: fvT('删除分支'),
    message: force
      ? fvT('确定强制删除本地分支「{{branch}}」吗？\n该分支上未合并的提交将全部丢失。', {
          branch: name,
        })
      : fvT('确定删除本地分支「{{branch}}」吗？\n未合并的提交会被 git 拒绝。', { branch: name }),
    type: 'danger',
    confirmText: fvT('删除'),
  });
  if (!ok) return;
  try {
    await git.deleteBranch(ws().workspaceRoot, name, force);
    showToast(fvT('已删除分支 {{branch}}', { branch: name }), 'success', 2200);
    await fullReload();
  } catch (e) {
    showToast(fvT('删除失败：{{error}}', { error: errorText(e) }), 'error', 6000);
  }
}

export async function deleteRemoteBranch(remoteName: string): Promise<void> {
  const ok = await showConfirm({
    title: fvT('删除远程分支'),
    message: fvT(
      '确定删除远程分支「{{branch}}」吗？\n这将直接作用于远端仓库，对所有协作者生效，且通常无法撤销。',
      { branch: remoteName },
    ),
    type: 'danger',
    confirmText: fvT('删除'),
  });
  if (!ok) return;
  try {
    await git.deleteRemoteBranch(ws().workspaceRoot, remoteName);
    showToast(fvT('已删除远程分支 {{branch}}', { branch: remoteName }), 'success', 2200);
    await fullReload();
  } catch (e) {
    showToast(fvT('删除失败：{{error}}', { error: errorText(e) }), 'error', 6000);
  }
}

export function registerActions(): void {
  useGitBridge.getState().register({
    checkout,
    renameBranch,
    deleteBranch,
    deleteRemoteBranch,
    refresh: fullReload,
    pull,
    push,
  });
}

/** The uncommitted changes of the panel's status. */
function changeCount(): number {
  const s = panel().status;
  return s ? s.staged.length + s.unstaged.length + s.untracked.length : 0;
}

export async function checkoutCommit(hash: string): Promise<void> {
  if (panel().checkingOut) return;
  const count = changeCount();
  const detached = fvT('检出后 HEAD 处于游离状态，新的提交不属于任何分支。');
  const note =
    count > 0
      ? fvT(
          '当前有 {{count}} 个未提交的更改，若与目标提交冲突会检出失败；\n不冲突的改动会被带过去。\n检出后 HEAD 处于游离状态，新的提交不属于任何分支。',
          { count },
        )
      : detached;
  const ok = await showConfirm({
    title: fvT('检出到该提交'),
    message: fvT('确定检出到「{{hash}}」吗？\n{{note}}', { hash: hash.slice(0, 7), note }),
    type: count > 0 ? 'warning' : 'info',
    confirmText: fvT('检出'),
  });
  if (!ok || panel().checkingOut) return;
  set({ checkingOut: true });
  try {
    await git.checkout(ws().workspaceRoot, hash, false, null);
    showToast(fvT('已检出到 {{hash}}', { hash: hash.slice(0, 7) }), 'success', 2600);
    await afterSwitch();
  } catch (e) {
    showToast(fvT('切换分支失败：{{error}}', { error: errorText(e) }), 'error', 6000);
  } finally {
    set({ checkingOut: false });
  }
}

export async function branchAtCommit(hash: string): Promise<void> {
  if (panel().checkingOut) return;
  const answer = window.prompt(fvT('新建分支名…'), '');
  const name = answer?.trim();
  if (!name) return;
  set({ checkingOut: true });
  try {
    await git.checkout(ws().workspaceRoot, name, true, hash);
    showToast(fvT('已创建并切换到 {{branch}}', { branch: name }), 'success', 2600);
    await afterSwitch();
  } catch (e) {
    showToast(fvT('切换分支失败：{{error}}', { error: errorText(e) }), 'error', 6000);
  } finally {
    set({ checkingOut: false });
  }
}

/** Unfolds a commit (loading its files once) or folds it. */
export async function toggleCommit(hash: string, retry = false): Promise<void> {
  const s = panel();
  if (s.unfolded[hash] && !retry) {
    set({ unfolded: { ...s.unfolded, [hash]: false } });
    return;
  }
  set({ unfolded: { ...s.unfolded, [hash]: true } });
  if (s.files[hash] || s.filesLoading) return;
  const root = ws().workspaceRoot;
  const errors = { ...s.filesError };
  delete errors[hash];
  set({ filesLoading: hash, filesError: errors });
  try {
    const files = await git.commitFiles(root, hash);
    if (current(root)) set({ files: { ...panel().files, [hash]: files } });
  } catch (e) {
    const error = fvT('读取文件列表失败：{{error}}', { error: errorText(e) });
    if (current(root)) set({ filesError: { ...panel().filesError, [hash]: errorText(e) } });
    showToast(error, 'error', 5000);
  } finally {
    set({ filesLoading: null });
  }
}

export async function openCommitTab(entry: Pick<FvGitLogEntry, 'hash' | 'subject'>) {
  const root = ws().workspaceRoot;
  const key = `commit:${entry.hash}`;
  const title = `${entry.hash.slice(0, 7)} ${entry.subject}`.slice(0, 40);
  ws().beginFileLoad({ key, label: title, kind: 'commit' });
  try {
    const detail = await git.commitDetail(root, entry.hash);
    ws().pushCurrentNav();
    ws().openTab({
      path: key,
      filePath: '',
      kind: 'commit',
      name: title,
      content: detail.diff,
      savedContent: detail.diff,
      encoding: 'utf-8',
      language: 'diff',
      commitDetail: detail,
      size: detail.diff.length,
    });
    ws().pushNav({ path: key, line: 1, column: 1 });
  } catch (e) {
    showToast(fvT('读取提交详情失败：{{error}}', { error: errorText(e) }), 'error', 5000);
  } finally {
    ws().endFileLoad(key);
  }
}

export async function openCommitFileDiff(
  hash: string,
  file: FvGitCommitFile,
  parent: string | null,
): Promise<void> {
  const root = ws().workspaceRoot;
  const key = `diff:commit:${hash}:${file.path}`;
  const title = `${splitPath(file.path).name} (${hash.slice(0, 7)})`;
  ws().beginFileLoad({ key, label: title, kind: 'diff' });
  try {
    const d = await git.commitFileDiff(root, hash, parent, file.path, file.oldPath);
    const binary = d.isBinary || isBinaryText(d.original) || isBinaryText(d.modified);
    ws().openTab({
      path: key,
      filePath: absolutePath(root, file.path),
      kind: 'diff',
      name: title,
      content: binary ? '' : d.modified,
      savedContent: binary ? '' : d.modified,
      original: binary ? '' : d.original,
      encoding: 'utf-8',
      isBinary: binary,
      truncated: d.truncated,
      size: d.original.length + d.modified.length,
      diffFrom: parent ? parent.slice(0, 7) : fvT('初始提交'),
      diffTo: hash.slice(0, 7),
      editable: false,
    });
  } catch (e) {
    showToast(fvT('打开差异失败：{{error}}', { error: errorText(e) }), 'error', 5000);
  } finally {
    ws().endFileLoad(key);
  }
}

export const openWorkingFile = (rel: string) => openFile(absolutePath(ws().workspaceRoot, rel));

export { fullMessage };
