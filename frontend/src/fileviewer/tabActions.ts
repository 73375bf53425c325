// Opening, saving, closing and reconciling editor tabs.
import { showConfirm } from '../ui/confirm';
import { showToast } from '../ui/toast';
import { flushEditorText, revealInEditor } from './editorBridge';
import { errorText, pathExists, readFile, writeFile, type FvFile } from './fs';
import { fvT, nameList } from './i18n';
import { baseName, pathKey } from './paths';
import { isDirty, isEditable, saveTarget, useWorkspace, type Tab } from './store';

const store = () => useWorkspace.getState();

/** The stored form of a reader's encoding label. */
export function normalizeEncoding(encoding: string): string {
  return encoding === 'utf-8-bom' || encoding === 'gbk' ? encoding : 'utf-8';
}

/** The tab fields that come from a read of the file. */
function fileFields(file: FvFile) {
  return {
    content: file.content,
    savedContent: file.content,
    encoding: normalizeEncoding(file.encoding),
    isBinary: file.isBinary,
    truncated: file.truncated,
    size: file.size,
  };
}

/** Opens a file (or activates its tab) at an optional line and column; true when it is shown. */
export async function openFile(path: string, line?: number, column?: number): Promise<boolean> {
  const s = store();
  const cursor = line && line > 0 ? { line, column: column && column > 0 ? column : 1 } : undefined;
  if (s.tabs.some((t) => t.path === path)) {
    s.setActiveTab(path);
    if (cursor) {
      store().setCursor(cursor);
      revealInEditor(cursor);
    }
    return true;
  }
  s.beginFileLoad({ key: path, label: baseName(path), kind: 'file' });
  try {
    const file = await readFile(path);
    store().openTab({
      path,
      filePath: path,
      kind: 'file',
      name: baseName(path),
      ...fileFields(file),
      cursor: cursor ?? { line: 1, column: 1 },
    });
    if (cursor) revealInEditor(cursor);
    return true;
  } catch (e) {
    showToast(fvT('打开文件失败：{{error}}', { error: errorText(e) }), 'error', 5000);
    return false;
  } finally {
    store().endFileLoad(path);
  }
}

/** Opens a file from the tree, the search results or a definition, with navigation entries. */
export async function openFileWithNav(
  path: string,
  line?: number,
  column?: number,
): Promise<boolean> {
  store().pushCurrentNav();
  const ok = await openFile(path, line, column);
  if (ok) {
    const c = store().cursor;
    store().pushNav({ path, line: c.line, column: c.column });
  }
  return ok;
}

/** The encoding a tab is saved in; a tab without a label takes the file's current one. */
async function encodingFor(tab: Tab): Promise<string> {
  if (tab.encoding) return tab.encoding;
  try {
    return normalizeEncoding((await readFile(saveTarget(tab))).encoding);
  } catch {
    return 'utf-8';
  }
}

function refuseNotEditable(tab: Tab): boolean {
  if (isEditable(tab, store().viewModes)) return false;
  showToast(fvT(tab.isBinary ? '二进制文件无法保存' : '当前标签不可编辑'), 'warning', 2400);
  return true;
}

/**
 * Whether the tab's file may be written: a file that is no longer there (moved, renamed or
 * deleted behind the tab) is made again only after the user says so.
 */
async function mayWrite(tab: Tab): Promise<boolean> {
  const target = saveTarget(tab);
  try {
    if (await pathExists(target)) return true;
  } catch {
    // Unknown: the write itself reports what is wrong.
    return true;
  }
  return showConfirm({
    title: fvT('文件已不存在'),
    message: fvT(
      '「{{name}}」已不在磁盘上，可能已被移动、重命名或删除。\n保存会在原位置重新创建它：{{path}}\n确定保存吗？',
      { name: tab.name, path: target },
    ),
    type: 'warning',
    confirmText: fvT('仍然保存'),
  });
}

/** Writes the tab's text; the error text on failure. */
async function writeTab(tab: Tab): Promise<string | null> {
  const content = tab.content;
  try {
    await writeFile(saveTarget(tab), content, await encodingFor(tab));
    store().markTabSaved(tab.path, content);
    // Keys typed while it was written keep the tab dirty.
    flushEditorText();
    return null;
  } catch (e) {
    return errorText(e);
  }
}

export async function saveTab(path: string | null): Promise<void> {
  flushEditorText();
  const tab = store().tabs.find((t) => t.path === path);
  if (!tab || refuseNotEditable(tab) || !isDirty(tab) || !(await mayWrite(tab))) return;
  flushEditorText();
  const current = store().tabs.find((t) => t.path === path);
  if (!current) return;
  const error = await writeTab(current);
  if (error === null) showToast(fvT('已保存 {{name}}', { name: current.name }), 'success', 1600);
  else showToast(fvT('保存失败：{{error}}', { error }), 'error', 5000);
}

export async function saveAll(): Promise<void> {
  flushEditorText();
  const s = store();
  const todo = s.tabs.filter((t) => isDirty(t) && isEditable(t, s.viewModes));
  if (todo.length === 0) {
    showToast(fvT('没有未保存的更改'), 'info', 1600);
    return;
  }
  let saved = 0;
  const errors: string[] = [];
  for (const t of todo) {
    if (!(await mayWrite(t))) continue;
    flushEditorText();
    const current = store().tabs.find((x) => x.path === t.path);
    if (!current) continue;
    const error = await writeTab(current);
    if (error === null) saved++;
    else errors.push(error);
  }
  // Every file left unwritten at the user's word: nothing to report.
  if (saved === 0 && errors.length === 0) return;
  if (errors.length === 0)
    showToast(fvT('已保存 {{count}} 个文件', { count: saved }), 'success', 1800);
  else if (saved === 0) showToast(fvT('保存失败：{{error}}', { error: errors[0] }), 'error', 5000);
  else
    showToast(
      `${fvT('已保存 {{count}} 个文件', { count: saved })}\n${fvT('{{count}} 个失败：{{error}}', {
        count: errors.length,
        error: errors[0],
      })}`,
      'error',
      5000,
    );
}

export const ENCODINGS: ReadonlyArray<readonly [string, string]> = [
  ['utf-8', 'UTF-8'],
  ['utf-8-bom', 'UTF-8（带 BOM）'],
  ['gbk', 'GBK'],
];

/** Re-saves the tab's text in another encoding. */
export async function switchEncoding(path: string, encoding: string): Promise<void> {
  const tab = store().tabs.find((t) => t.path === path);
  if (!tab || tab.encoding === encoding) return;
  // Writing a truncated or read-only view would replace the file with what is shown.
  if (refuseNotEditable(tab)) return;
  const enc = encoding.toUpperCase();
  if (isDirty(tab)) {
    const ok = await showConfirm({
      title: fvT('未保存的更改'),
      message: fvT('切换编码会以当前编辑器内容按 {{enc}} 重新保存「{{name}}」。\n确定继续吗？', {
        enc,
        name: tab.name,
      }),
      type: 'warning',
      confirmText: fvT('仍然切换'),
    });
    if (!ok) return;
  }
  if (!(await mayWrite(tab))) return;
  flushEditorText();
  const current = store().tabs.find((t) => t.path === path) ?? tab;
  const content = current.content;
  try {
    await writeFile(saveTarget(current), content, encoding);
    // Keys typed while it was written keep the tab dirty.
    store().setTabEncoding(path, encoding, content);
    flushEditorText();
    showToast(fvT('已切换为 {{enc}}', { enc }), 'success', 2000);
  } catch (e) {
    showToast(fvT('保存失败：{{error}}', { error: errorText(e) }), 'error', 5000);
  }
}

/** The question asked before closing these tabs, or null when none is dirty. */
export function closeQuestion(tabs: Tab[]): string | null {
  const dirty = tabs.filter(isDirty);
  if (dirty.length === 0) return null;
  if (dirty.length === 1)
    return fvT('「{{name}}」有未保存的更改，确定放弃并关闭吗？', { name: dirty[0].name });
  const names = nameList(dirty.slice(0, 5).map((t) => t.name));
  if (dirty.length <= 5)
    return fvT('{{names}}有未保存的更改，关闭后将丢失。确定继续吗？', { names });
  return fvT('{{names}} 等 {{count}} 个文件有未保存的更改，关闭后将丢失。确定继续吗？', {
    names,
    count: dirty.length,
  });
}

/** Asks when any of the tabs is dirty; true when they may close. */
export async function confirmDiscard(tabs: Tab[]): Promise<boolean> {
  const message = closeQuestion(tabs);
  if (message === null) return true;
  return showConfirm({ title: fvT('未保存的更改'), message, type: 'warning' });
}

/** Closes the tabs after the unsaved-change question. */
export async function requestCloseTabs(paths: string[]): Promise<boolean> {
  const tabs = store().tabs.filter((t) => paths.includes(t.path));
  if (tabs.length === 0) return true;
  if (!(await confirmDiscard(tabs))) return false;
  store().closeTabs(tabs.map((t) => t.path));
  return true;
}

const checking = new Set<string>();

/** Brings open tabs of a changed file in line with the disk. */
export async function reconcileChangedPath(changed: string): Promise<void> {
  const key = pathKey(changed);
  const matching = store().tabs.filter(
    (t) =>
      (t.kind === 'file' && pathKey(t.path) === key) ||
      (t.kind === 'diff' && t.editable && t.filePath && pathKey(t.filePath) === key),
  );
  await Promise.all(
    matching.map(async (tab) => {
      // Dirty tabs are read too: a file that still holds the text the edits started from (a
      // rename or move of it, a touch) has not changed under them.
      if (checking.has(tab.path)) return;
      checking.add(tab.path);
      try {
        let file;
        try {
          file = await readFile(saveTarget(tab));
        } catch {
          store().setTabExternallyChanged(tab.path, true);
          return;
        }
        const now = store().tabs.find((t) => t.path === tab.path);
        if (!now) return;
        if (file.content === now.savedContent) {
          if (now.externallyChanged) store().setTabExternallyChanged(tab.path, false);
          return;
        }
        if (isDirty(now)) {
          store().setTabExternallyChanged(tab.path, true);
          return;
        }
        store().refreshTabFromDisk(tab.path, fileFields(file));
      } finally {
        checking.delete(tab.path);
      }
    }),
  );
}

/** Activates the next (+1) or previous (-1) tab, wrapping; nothing with fewer than two. */
export function cycleTab(step: 1 | -1): boolean {
  const s = store();
  if (s.tabs.length < 2) return false;
  const at = s.tabs.findIndex((t) => t.path === s.activeTabPath);
  const next = s.tabs[(at + step + s.tabs.length) % s.tabs.length];
  s.setActiveTab(next.path);
  return true;
}
