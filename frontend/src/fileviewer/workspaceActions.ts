// Opening, switching and refreshing the workspace folder, navigation history and drop import.
import { showConfirm } from '../ui/confirm';
import { showToast } from '../ui/toast';
import {
  errorText,
  getHomeDir,
  importPaths,
  pathExists,
  pickFolder,
  ptyKillAll,
  readDir,
  type FvImportResult,
} from './fs';
import { fvT } from './i18n';
import { baseName, dirName, isAtOrUnder, pathKey } from './paths';
import { pushRecent, removeRecent } from './storage';
import { isDirty, useWorkspace, type NavLocation } from './store';
import { confirmDiscard, openFile, reconcileChangedPath } from './tabActions';
import { forgetUnsaved } from './unsaved';
import { windowShell } from '../platform';
import { revealInEditor } from './editorBridge';
import { create } from 'zustand';

const store = () => useWorkspace.getState();

/** Page-level state that is not part of the workspace: loading, entry count, drag state. */
export interface PageState {
  busy: boolean;
  rootCount: number;
  dragging: boolean;
  targetDir: string | null;
  terminalOpen: boolean;
}

export const usePage = create<PageState>()(() => ({
  busy: false,
  rootCount: 0,
  dragging: false,
  targetDir: null,
  terminalOpen: false,
}));

/** Shows or hides the terminal area; hiding it ends every terminal session. */
export function toggleTerminal(): void {
  const open = !usePage.getState().terminalOpen;
  usePage.setState({ terminalOpen: open });
  if (!open) void ptyKillAll();
}

/** The title bar's close: asks first when tabs hold unsaved edits. */
export async function closeWindow(): Promise<void> {
  if (!(await confirmDiscard(store().tabs))) return;
  // What the user chose to discard must not come back with the next page.
  forgetUnsaved();
  await windowShell.close();
}

export async function switchFolder(folder: string): Promise<void> {
  const s = store();
  if (!folder || folder === s.workspaceRoot) return;
  let exists = true;
  try {
    exists = await pathExists(folder);
  } catch {
    exists = true;
  }
  if (!exists) {
    showToast(fvT('目录不存在：{{path}}', { path: folder }), 'error', 4500);
    removeRecent(folder);
    return;
  }
  const dirty = store().tabs.filter(isDirty).length;
  if (dirty > 0) {
    const ok = await showConfirm({
      title: fvT('未保存的更改'),
      message: fvT(
        '切换文件夹会关闭当前所有标签，其中 {{count}} 个有未保存的更改。\n确定要继续吗？',
        {
          count: dirty,
        },
      ),
      type: 'warning',
      confirmText: fvT('仍然切换'),
    });
    if (!ok) return;
  }
  usePage.setState({ busy: true });
  try {
    const entries = await readDir(folder);
    store().openWorkspace(folder);
    store().setDirChildren(folder, entries);
    usePage.setState({ rootCount: entries.length });
    pushRecent(folder);
    showToast(fvT('已打开：{{path}}', { path: folder }), 'success', 2200);
    void store().refreshGitSummary();
    store().bumpGitRefresh();
  } catch (e) {
    showToast(fvT('打开文件夹失败：{{error}}', { error: errorText(e) }), 'error', 5000);
  } finally {
    usePage.setState({ busy: false });
  }
}

/** The folder dialog, then a switch to the chosen folder. */
export async function chooseFolder(): Promise<void> {
  let defaultPath = store().workspaceRoot || undefined;
  if (!defaultPath) {
    try {
      defaultPath = await getHomeDir();
    } catch {
      defaultPath = undefined;
    }
  }
  let chosen: string | null = null;
  try {
    chosen = await pickFolder(fvT('打开文件夹'), defaultPath);
  } catch (e) {
    showToast(fvT('打开文件夹失败：{{error}}', { error: errorText(e) }), 'error', 5000);
    return;
  }
  if (chosen) await switchFolder(chosen);
}

export async function refreshRoot(): Promise<void> {
  const root = store().workspaceRoot;
  if (!root) return;
  try {
    const entries = await readDir(root);
    store().setDirChildren(root, entries);
    usePage.setState({ rootCount: entries.length });
    void store().refreshGitSummary();
    store().bumpGitRefresh();
    showToast(fvT('已刷新'), 'success', 1400);
  } catch (e) {
    showToast(fvT('刷新失败：{{error}}', { error: errorText(e) }), 'error', 4000);
  }
}

/** The toast text of an import: the count line, then the renamed and failed lines. */
export function importMessage(
  result: FvImportResult,
  dir: string,
): { text: string; error: boolean } {
  const failed = result.failed.length;
  if (result.copied === 0)
    return {
      text: fvT('导入失败：{{error}}', { error: result.failed[0]?.error ?? fvT('未知错误') }),
      error: true,
    };
  const lines = [fvT('已导入 {{count}} 项到「{{dir}}」', { count: result.copied, dir })];
  if (result.renamed.length)
    lines.push(fvT('{{count}} 项因同名已自动重命名', { count: result.renamed.length }));
  if (failed)
    lines.push(
      fvT('{{count}} 项失败：{{error}}', { count: failed, error: result.failed[0].error }),
    );
  return { text: lines.join('\n'), error: failed > 0 };
}

/** Files dropped on the window from another program. */
export async function importDropped(paths: string[]): Promise<void> {
  const root = store().workspaceRoot;
  const remembered = usePage.getState().targetDir;
  usePage.setState({ dragging: false, targetDir: null });
  if (paths.length === 0) return;
  if (!root) {
    showToast(fvT('请先打开一个文件夹，再拖入文件'), 'info', 3000);
    return;
  }
  const target = remembered && isAtOrUnder(remembered, root) ? remembered : root;
  usePage.setState({ busy: true });
  try {
    const result = await importPaths(target, paths);
    try {
      const entries = await readDir(target);
      store().applyDirRefresh(target, entries);
      if (pathKey(target) === pathKey(root)) usePage.setState({ rootCount: entries.length });
    } catch {
      // The tree keeps its old listing; the watcher will report the change.
    }
    let dir = target;
    for (let i = 0; i < 64 && isAtOrUnder(dir, root) && pathKey(dir) !== pathKey(root); i++) {
      store().setExpanded(dir, true);
      dir = dirName(dir);
    }
    store().bumpGitRefresh();
    const { text, error } = importMessage(result, baseName(target));
    showToast(text, error ? 'error' : 'success', 4200);
  } catch (e) {
    showToast(fvT('导入失败：{{error}}', { error: errorText(e) }), 'error', 4500);
  } finally {
    usePage.setState({ busy: false });
  }
}

/** One "fv://fs-change" event. */
export async function onFsChange(payload: { root?: string; paths?: string[] }): Promise<void> {
  const root = store().workspaceRoot;
  if (!root || typeof payload?.root !== 'string' || pathKey(payload.root) !== pathKey(root)) return;
  const paths = Array.isArray(payload.paths)
    ? payload.paths.filter((p) => typeof p === 'string')
    : [];
  if (paths.length === 0) return;
  const loaded = store().dirChildren;
  const parents = new Set<string>();
  for (const p of paths) {
    const parentKey = pathKey(dirName(p));
    for (const dir of Object.keys(loaded)) if (pathKey(dir) === parentKey) parents.add(dir);
  }
  await Promise.all(
    [...parents].map(async (dir) => {
      try {
        const entries = await readDir(dir);
        if (store().workspaceRoot !== root) return;
        store().applyDirRefresh(dir, entries);
        if (pathKey(dir) === pathKey(root)) usePage.setState({ rootCount: entries.length });
      } catch {
        if (store().workspaceRoot === root) store().dropDir(dir);
      }
    }),
  );
  for (const p of paths) await reconcileChangedPath(p);
  if (store().panel !== 'git') scheduleGitSummary();
}

/** A debounced summary refresh of the version-control panel. */
export function scheduleGitSummary(): void {
  store().scheduleGitSummary();
}

/** Shows a history location: its tab and cursor, or the file read again; false when it cannot. */
export async function showLocation(loc: NavLocation): Promise<boolean> {
  const s = store();
  const tab = s.tabs.find((t) => t.path === loc.path);
  if (tab) {
    s.setActiveTab(loc.path);
    store().setCursor({ line: loc.line, column: loc.column });
    revealInEditor({ line: loc.line, column: loc.column });
    return true;
  }
  if (loc.path.startsWith('diff:') || loc.path.startsWith('commit:')) return false;
  return openFile(loc.path, loc.line, loc.column);
}

/** Back (-1) or forward (+1) through the history, skipping locations that cannot be shown. */
export async function navigate(step: -1 | 1): Promise<void> {
  for (;;) {
    const loc = step < 0 ? store().navBack() : store().navForward();
    if (!loc) return;
    if (await showLocation(loc)) return;
  }
}
