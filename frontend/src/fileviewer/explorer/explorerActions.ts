// The explorer's file actions: loading folders, creating, renaming, deleting, copying and
// pasting. Its questions are the browser's own prompt and confirm boxes.
import { showToast } from '../../ui/toast';
import { flushEditorText } from '../editorBridge';
import {
  clipboardReadFiles,
  clipboardWriteFiles,
  createDir,
  createFile,
  deletePath,
  errorText,
  importPaths,
  readDir,
  renamePath,
  revealInExplorer,
  type FvEntry,
} from '../fs';
import { fvT } from '../i18n';
import { badEntryName, baseName, dirName, isAtOrUnder, joinPath, pathKey } from '../paths';
import { useWorkspace } from '../store';
import { openFileWithNav } from '../tabActions';
import { usePage } from '../workspaceActions';

const store = () => useWorkspace.getState();

export interface Row {
  entry: FvEntry;
  depth: number;
  /** Where a drop on this row imports to: a folder itself, a file's folder. */
  dropDir: string;
  /** The folder whose listing holds the row. */
  parent: string;
}

/** The visible rows: the root's entries, each expanded loaded folder followed by its own. */
export function visibleRows(
  root: string,
  dirChildren: Record<string, FvEntry[]>,
  expanded: Record<string, boolean>,
): Row[] {
  const rows: Row[] = [];
  const walk = (dir: string, depth: number) => {
    for (const entry of dirChildren[dir] ?? []) {
      rows.push({ entry, depth, dropDir: entry.isDir ? entry.path : dir, parent: dir });
      if (entry.isDir && expanded[entry.path] && dirChildren[entry.path])
        walk(entry.path, depth + 1);
    }
  };
  if (root) walk(root, 0);
  return rows;
}

export async function loadDir(dir: string): Promise<boolean> {
  store().setDirLoading(dir, true);
  try {
    const entries = await readDir(dir);
    store().setDirChildren(dir, entries);
    if (pathKey(dir) === pathKey(store().workspaceRoot))
      usePage.setState({ rootCount: entries.length });
    return true;
  } catch (e) {
    showToast(fvT('读取目录失败：{{error}}', { error: errorText(e) }), 'error', 4000);
    return false;
  } finally {
    store().setDirLoading(dir, false);
  }
}

/** A plain click: a folder toggles (listing it the first time), a file opens. */
export function activateRow(row: Row): void {
  const { entry } = row;
  if (!entry.isDir) {
    void openFileWithNav(entry.path);
    return;
  }
  const s = store();
  const willExpand = !s.expanded[entry.path];
  s.toggleExpanded(entry.path);
  if (willExpand && !s.dirChildren[entry.path]) void loadDir(entry.path);
}

/** The folder the "new" actions and paste work in. */
export function menuFolder(entry: FvEntry | null, listedIn: string | null): string {
  if (!entry) return store().workspaceRoot;
  return entry.isDir ? entry.path : (listedIn ?? dirName(entry.path));
}

/** The typed name, trimmed; null (with the failure toast) when it cannot be a name here. */
function checkedName(answer: string | null, failure: string): string | null {
  const name = (answer ?? '').trim();
  if (!name) return null;
  if (badEntryName(name)) {
    showToast(
      fvT(failure, { error: fvT('名称不能包含 “/”，也不能是 “.” 或 “..”') }),
      'error',
      4000,
    );
    return null;
  }
  return name;
}

export async function newFile(folder: string): Promise<void> {
  const name = checkedName(
    window.prompt(fvT('新建文件名'), 'untitled.txt'),
    '新建文件失败：{{error}}',
  );
  if (!name) return;
  const path = joinPath(folder, name);
  try {
    await createFile(path);
  } catch (e) {
    showToast(fvT('新建文件失败：{{error}}', { error: errorText(e) }), 'error', 4000);
    return;
  }
  await loadDir(folder);
  if (store().expanded[folder] === false) store().setExpanded(folder, true);
  await openFileWithNav(path);
}

export async function newFolder(folder: string): Promise<void> {
  const name = checkedName(
    window.prompt(fvT('新建文件夹名'), 'new-folder'),
    '新建文件夹失败：{{error}}',
  );
  if (!name) return;
  try {
    await createDir(joinPath(folder, name));
  } catch (e) {
    showToast(fvT('新建文件夹失败：{{error}}', { error: errorText(e) }), 'error', 4000);
    return;
  }
  await loadDir(folder);
}

export async function renameEntry(entry: FvEntry, listedIn: string): Promise<void> {
  const answer = window.prompt(fvT('重命名为'), entry.name);
  if (answer === null || answer.trim() === '' || answer.trim() === entry.name) return;
  const name = checkedName(answer, '重命名失败：{{error}}');
  if (!name) return;
  const target = joinPath(listedIn, name);
  try {
    await renamePath(entry.path, target);
  } catch (e) {
    showToast(fvT('重命名失败：{{error}}', { error: errorText(e) }), 'error', 4000);
    return;
  }
  // The editor hands over what was typed first: its text leaves with the old path.
  flushEditorText();
  store().moveTabsUnderPath(entry.path, target);
  await loadDir(listedIn);
  showToast(fvT('重命名成功'), 'success', 2000);
}

/** Deletes the targets after the question; returns the paths that are gone. */
export async function deleteEntries(targets: Row[]): Promise<string[]> {
  // A target inside another target goes with it.
  const top = targets.filter(
    (t) =>
      !targets.some(
        (o) =>
          o !== t &&
          pathKey(o.entry.path) !== pathKey(t.entry.path) &&
          isAtOrUnder(t.entry.path, o.entry.path),
      ),
  );
  if (top.length === 0) return [];
  const listedIn = (r: Row) => r.parent;
  if (top.length === 1) {
    const { entry } = top[0];
    const ok = window.confirm(
      fvT('确定删除{{kind}}「{{name}}」吗？\n此操作不可撤销。', {
        kind: fvT(entry.isDir ? '文件夹' : '文件'),
        name: entry.name,
      }),
    );
    if (!ok) return [];
    try {
      await deletePath(entry.path);
    } catch (e) {
      showToast(fvT('删除失败：{{error}}', { error: errorText(e) }), 'error', 4000);
      return [];
    }
    store().closeTabsUnderPath(entry.path);
    await loadDir(listedIn(top[0]));
    showToast(fvT('已删除'), 'success', 2000);
    return [entry.path];
  }
  if (!window.confirm(fvT('确定删除这 {{count}} 项吗？\n此操作不可撤销。', { count: top.length })))
    return [];
  const gone: string[] = [];
  let failed = 0;
  const folders = new Set<string>();
  for (const row of top) {
    try {
      await deletePath(row.entry.path);
      gone.push(row.entry.path);
      store().closeTabsUnderPath(row.entry.path);
      folders.add(listedIn(row));
    } catch {
      failed++;
    }
  }
  for (const f of folders) await loadDir(f);
  const text =
    fvT('已删除 {{count}} 项', { count: gone.length }) +
    (failed ? fvT('，{{count}} 项失败', { count: failed }) : '');
  showToast(text, failed ? 'error' : 'success', failed ? 4200 : 2000);
  return gone;
}

export async function copyEntries(paths: string[]): Promise<void> {
  try {
    await clipboardWriteFiles(paths);
    showToast(
      paths.length === 1
        ? fvT('已复制「{{name}}」', { name: baseName(paths[0]) })
        : fvT('已复制 {{count}} 项', { count: paths.length }),
      'success',
      1600,
    );
  } catch (e) {
    showToast(fvT('复制失败：{{error}}', { error: errorText(e) }), 'error', 4200);
  }
}

export async function copyPathsAsText(paths: string[]): Promise<void> {
  try {
    await navigator.clipboard.writeText(paths.join('\n'));
    showToast(fvT('路径已复制'), 'success', 1600);
  } catch {
    showToast(fvT('复制失败'), 'error', 2400);
  }
}

export async function revealEntry(path: string): Promise<void> {
  try {
    await revealInExplorer(path);
  } catch (e) {
    showToast(fvT('打开资源管理器失败：{{error}}', { error: errorText(e) }), 'error', 4000);
  }
}

export async function pasteInto(dest: string): Promise<void> {
  const files = await clipboardReadFiles();
  if (files.length === 0) {
    showToast(fvT('剪贴板里没有可粘贴的文件'), 'error', 2800);
    return;
  }
  const into = files.find((p) => isAtOrUnder(dest, p));
  if (into) {
    showToast(
      fvT('不能把「{{name}}」粘贴到它自己或它的子目录里', { name: baseName(into) }),
      'error',
      3600,
    );
    return;
  }
  try {
    const r = await importPaths(dest, files);
    if (r.copied > 0) {
      await loadDir(dest);
      if (pathKey(dest) !== pathKey(store().workspaceRoot) && store().expanded[dest] === false)
        store().setExpanded(dest, true);
    }
    if (r.copied === 0) {
      showToast(
        fvT('粘贴失败：{{error}}', { error: r.failed[0]?.error ?? fvT('未知错误') }),
        'error',
        4200,
      );
      return;
    }
    const text =
      fvT('已粘贴 {{count}} 项', { count: r.copied }) +
      (r.renamed.length
        ? fvT('（{{count}} 项因重名已自动改名）', { count: r.renamed.length })
        : '');
    showToast(text, r.failed.length ? 'error' : 'success', r.failed.length ? 4200 : 2000);
  } catch (e) {
    showToast(fvT('粘贴失败：{{error}}', { error: errorText(e) }), 'error', 4200);
  }
}
