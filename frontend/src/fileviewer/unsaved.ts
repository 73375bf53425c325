// What the user typed and has not saved, kept in local storage as they type, so that the page
// loaded again (after a preview hung it and the program ended its web process, after a crash,
// or after a plain reload) opens the unsaved tabs with their text. Local storage, because it is
// written at once: a page that stops right after the write has still kept it.
import { showToast } from '../ui/toast';
import { readFile } from './fs';
import { fvT, nameList } from './i18n';
import { baseName } from './paths';
import { previewKindOf } from './previewKind';
import { isDirty, saveTarget, useWorkspace, type WorkspaceState } from './store';
import { flushEditorText } from './editorBridge';

export const UNSAVED_KEY = 'quorvel:fileviewer:unsaved';
/**
 * At most this many UTF-16 units of text are kept, the texts and their saved copies together:
 * the origin's local storage (some 5 MB, shared by every window and screen) keeps room for the
 * rest. A tab that no longer fits is named in the record without its text.
 */
export const UNSAVED_BUDGET = 1_000_000;
/** Keys come to the store when typing pauses; the write follows this much later. */
export const KEEP_AFTER_MS = 300;

export interface KeptTab {
  /** The file the text is saved to. */
  path: string;
  encoding: string;
  text: string;
  /** The file's text as last read or saved: what the edits are measured against. */
  saved: string;
}

export interface UnsavedRecord {
  root: string;
  tabs: KeptTab[];
  /** Unsaved files whose text was too large to keep. */
  dropped: string[];
}

type Workspace = Pick<WorkspaceState, 'workspaceRoot' | 'tabs'>;

/**
 * The unsaved tabs of a workspace in tab order, one per file saved to (a file's own tab before a
 * diff of it), with their texts while the budget lasts; null when nothing is unsaved.
 */
export function unsavedRecord(s: Workspace, budget = UNSAVED_BUDGET): UnsavedRecord | null {
  const record: UnsavedRecord = { root: s.workspaceRoot, tabs: [], dropped: [] };
  const seen = new Set<string>();
  const dirty = s.tabs.filter(
    (t) => isDirty(t) && (t.kind === 'file' || (t.kind === 'diff' && t.editable && t.filePath)),
  );
  const ordered = [
    ...dirty.filter((t) => t.kind === 'file'),
    ...dirty.filter((t) => t.kind !== 'file'),
  ];
  let left = budget;
  for (const t of ordered) {
    const path = saveTarget(t);
    if (seen.has(path)) continue;
    seen.add(path);
    const size = t.content.length + t.savedContent.length;
    if (size > left) {
      record.dropped.push(path);
      continue;
    }
    left -= size;
    record.tabs.push({ path, encoding: t.encoding, text: t.content, saved: t.savedContent });
  }
  return record.tabs.length || record.dropped.length ? record : null;
}

const isText = (v: unknown): v is string => typeof v === 'string';

/** The stored record, checked field by field; null for none or anything unreadable. */
export function readUnsaved(): UnsavedRecord | null {
  let value: unknown;
  try {
    value = JSON.parse(localStorage.getItem(UNSAVED_KEY) ?? 'null');
  } catch {
    return null;
  }
  if (!value || typeof value !== 'object') return null;
  const v = value as Record<string, unknown>;
  if (!isText(v.root) || !v.root || !Array.isArray(v.tabs)) return null;
  const tabs = v.tabs.filter(
    (t): t is KeptTab =>
      Boolean(t) &&
      typeof t === 'object' &&
      isText(t.path) &&
      t.path !== '' &&
      isText(t.encoding) &&
      isText(t.text) &&
      isText(t.saved),
  );
  const dropped = Array.isArray(v.dropped) ? v.dropped.filter((p) => isText(p) && p !== '') : [];
  return tabs.length || dropped.length ? { root: v.root, tabs, dropped } : null;
}

/**
 * Stores the record (none removes it). When the storage is full, the last tabs give up their
 * text until the rest fits; false when not even the names could be kept.
 */
export function writeUnsaved(record: UnsavedRecord | null): boolean {
  try {
    if (!record) {
      localStorage.removeItem(UNSAVED_KEY);
      return true;
    }
    const tabs = [...record.tabs];
    const dropped = [...record.dropped];
    for (;;) {
      try {
        localStorage.setItem(UNSAVED_KEY, JSON.stringify({ root: record.root, tabs, dropped }));
        return true;
      } catch (e) {
        const last = tabs.pop();
        if (!last) throw e;
        dropped.unshift(last.path);
      }
    }
  } catch {
    try {
      localStorage.removeItem(UNSAVED_KEY);
    } catch {
      // No storage at all: nothing is kept.
    }
    return false;
  }
}

let timer: ReturnType<typeof setTimeout> | undefined;
let written: UnsavedRecord | null = null;

const sameRecord = (a: UnsavedRecord | null, b: UnsavedRecord | null) =>
  a === b ||
  (a !== null &&
    b !== null &&
    a.root === b.root &&
    a.dropped.join('\n') === b.dropped.join('\n') &&
    a.tabs.length === b.tabs.length &&
    a.tabs.every((t, i) => {
      const o = b.tabs[i];
      return (
        t.path === o.path && t.encoding === o.encoding && t.text === o.text && t.saved === o.saved
      );
    }));

/** Writes the page's unsaved tabs now; call before anything that may stop the page. */
export function keepUnsavedNow(): void {
  clearTimeout(timer);
  timer = undefined;
  flushEditorText();
  const record = unsavedRecord(useWorkspace.getState());
  if (sameRecord(record, written)) return;
  if (writeUnsaved(record)) written = record;
}

/** The user discarded the unsaved tabs (and closes the window): nothing is to come back. */
export function forgetUnsaved(): void {
  clearTimeout(timer);
  timer = undefined;
  written = null;
  writeUnsaved(null);
}

/**
 * Opens the kept tabs in a page that has no folder open yet: the folder, then each file with its
 * unsaved text (a page to preview in the editor, so that what hung the page does not run again);
 * files changed on disk since are marked and named. Answers how many tabs came back.
 */
export function restoreUnsaved(record: UnsavedRecord): number {
  const store = useWorkspace.getState();
  if (store.workspaceRoot) return 0;
  if (record.tabs.length) {
    store.openWorkspace(record.root);
    for (const t of record.tabs) {
      const name = baseName(t.path);
      useWorkspace.getState().openTab({
        path: t.path,
        filePath: t.path,
        kind: 'file',
        name,
        content: t.text,
        savedContent: t.saved,
        encoding: t.encoding,
        size: new TextEncoder().encode(t.saved).length,
      });
      if (previewKindOf(name) !== null) useWorkspace.getState().setViewMode(t.path, 'edit');
    }
    useWorkspace.getState().setActiveTab(record.tabs[0].path);
    void Promise.all(
      record.tabs.map((t) =>
        readFile(t.path).then(
          (file) => file.content !== t.saved,
          () => true,
        ),
      ),
    ).then((changed) => {
      // A tab saved or closed meanwhile has nothing to be warned about.
      const stale = record.tabs.filter(
        (t, i) =>
          changed[i] &&
          useWorkspace.getState().tabs.some((x) => x.path === t.path && x.savedContent === t.saved),
      );
      if (!stale.length) return;
      for (const t of stale) useWorkspace.getState().setTabExternallyChanged(t.path, true);
      // Saving the restored text would replace what was written since: said, not left to a mark.
      showToast(
        fvT('{{names}}已在磁盘上被修改。保存将覆盖外部改动，关闭标签可放弃本地修改后重开。', {
          names: nameList(stale.map((t) => baseName(t.path))),
        }),
        'warning',
        8000,
      );
    });
    showToast(
      fvT('已恢复 {{count}} 个未保存的文件', { count: record.tabs.length }),
      'success',
      4000,
    );
  }
  if (record.dropped.length)
    showToast(
      fvT('{{names}}的未保存更改过大，未能保留', { names: nameList(record.dropped.map(baseName)) }),
      'warning',
      6000,
    );
  return record.tabs.length;
}

/**
 * For the page's life: the kept tabs come back first, then every change of the tabs is kept a
 * moment later, and at once when the page goes away. Answers the clean-up.
 */
export function keepUnsaved(): () => void {
  const kept = readUnsaved();
  if (kept) restoreUnsaved(kept);
  written = kept;
  keepUnsavedNow();
  const off = useWorkspace.subscribe((s, before) => {
    if (s.tabs === before.tabs && s.workspaceRoot === before.workspaceRoot) return;
    clearTimeout(timer);
    timer = setTimeout(keepUnsavedNow, KEEP_AFTER_MS);
  });
  window.addEventListener('pagehide', keepUnsavedNow);
  return () => {
    off();
    window.removeEventListener('pagehide', keepUnsavedNow);
    keepUnsavedNow();
  };
}
