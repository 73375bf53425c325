// The workspace store: one per page. Components subscribe to slices; the operations are the
// only writers.
import { create } from 'zustand';
import type { FvEntry, SearchHit } from './fs';
import { baseName, isAtOrUnder, movedPath, pathKey } from './paths';
import { previewKindOf, type ViewMode } from './previewKind';

export type Panel = 'files' | 'search' | 'git';

export interface Cursor {
  line: number;
  column: number;
}

export interface Tab {
  path: string;
  filePath: string;
  kind: 'file' | 'diff' | 'commit';
  name: string;
  content: string;
  savedContent: string;
  encoding: string;
  isBinary: boolean;
  truncated: boolean;
  size: number;
  cursor: Cursor;
  externallyChanged?: boolean;
  /** Diff tabs only: the working-tree side may be edited and saved. */
  editable?: boolean;
  [extra: string]: unknown;
}

export interface NavLocation {
  path: string;
  line: number;
  column: number;
}

export interface LoadingFile {
  key: string;
  label: string;
  kind: string;
}

export interface SearchState {
  keyword: string;
  replaceText: string;
  caseSensitive: boolean;
  wholeWord: boolean;
  regex: boolean;
  includeGlob: string;
  excludeGlob: string;
  showAdvanced: boolean;
  showReplace: boolean;
  results: SearchHit[];
  loading: boolean;
  searched: boolean;
  regexError: string;
  collapsedFiles: Record<string, boolean>;
  /** The trimmed keyword of the search that gave `results`: the highlights follow it. */
  searchedKeyword: string;
}

export const DEFAULT_SEARCH: SearchState = {
  keyword: '',
  replaceText: '',
  caseSensitive: false,
  wholeWord: false,
  regex: false,
  includeGlob: '',
  excludeGlob: 'node_modules,dist,build,.git,target',
  showAdvanced: false,
  showReplace: false,
  results: [],
  loading: false,
  searched: false,
  regexError: '',
  collapsedFiles: {},
  searchedKeyword: '',
};

export interface GitSummary {
  total: number;
  [key: string]: unknown;
}

export const MAX_NAV = 100;
export const SIDEBAR_MIN = 240;
export const SIDEBAR_MAX = 500;

const FIRST: Cursor = { line: 1, column: 1 };

export interface WorkspaceState {
  workspaceRoot: string;
  panel: Panel;
  sidebarWidth: number;
  dirChildren: Record<string, FvEntry[]>;
  expanded: Record<string, boolean>;
  loadingDirs: Record<string, boolean>;
  tabs: Tab[];
  activeTabPath: string | null;
  cursor: Cursor;
  loadingFiles: Record<string, LoadingFile>;
  navStack: NavLocation[];
  navIndex: number;
  gitRefreshTick: number;
  gitSummary: GitSummary | null;
  gitProbe: unknown;
  gitProbing: boolean;
  search: SearchState;
  viewModes: Record<string, ViewMode>;

  openWorkspace(root: string): void;
  setPanel(panel: Panel): void;
  setSidebarWidth(width: number): void;
  setDirChildren(dir: string, entries: FvEntry[]): void;
  setDirLoading(dir: string, loading: boolean): void;
  toggleExpanded(dir: string): void;
  setExpanded(dir: string, expanded: boolean): void;
  invalidateDir(dir: string): void;
  applyDirRefresh(dir: string, entries: FvEntry[]): void;
  dropDir(dir: string): void;
  pushNav(loc: NavLocation): void;
  pushCurrentNav(): void;
  navBack(): NavLocation | null;
  navForward(): NavLocation | null;
  bumpGitRefresh(): void;
  /** Filled by the version-control panel; nothing to refresh without it. */
  refreshGitSummary(): Promise<void>;
  /** The debounced summary refresh, also filled by the version-control panel. */
  scheduleGitSummary(): void;

  openTab(tab: Partial<Tab> & { path: string }): void;
  closeTab(path: string): void;
  closeTabs(paths: string[]): void;
  setActiveTab(path: string): void;
  updateTabContent(path: string, content: string): void;
  markTabSaved(path: string, content: string): void;
  /** The tab now holds `written` on disk in `encoding`. */
  setTabEncoding(path: string, encoding: string, written: string): void;
  refreshTabFromDisk(path: string, fields: Partial<Tab>): void;
  setTabExternallyChanged(path: string, changed: boolean): void;
  reorderTabs(from: number, to: number): void;
  closeTabsUnderPath(path: string): void;
  /** Tabs of files at or under `from` follow it to `to`, their unsaved text with them. */
  moveTabsUnderPath(from: string, to: string): void;
  setCursor(cursor: Cursor): void;
  beginFileLoad(entry: LoadingFile): void;
  endFileLoad(key: string): void;
  setViewMode(path: string, mode: ViewMode): void;

  patchSearch(patch: Partial<SearchState>): void;
}

/** A tab with unsaved edits. */
export function isDirty(tab: Tab): boolean {
  return tab.kind !== 'commit' && tab.content !== tab.savedContent;
}

/** Whether the tab may be edited and saved. */
export function isEditable(tab: Tab, viewModes: Record<string, ViewMode>): boolean {
  if (tab.kind === 'commit' || tab.isBinary || tab.truncated) return false;
  if (tab.kind === 'diff') return Boolean(tab.editable && tab.filePath);
  return previewKindOf(tab.name) === null || viewModes[tab.path] === 'edit';
}

/** Where a tab's text is saved. */
export function saveTarget(tab: Tab): string {
  return tab.kind === 'diff' ? tab.filePath : tab.path;
}

/**
 * The tab that becomes active when `closing` go away while `active` is shown: the nearest
 * remaining tab to the right of the active one, else the nearest to its left.
 */
export function successorTab(
  tabs: Tab[],
  closing: Set<string>,
  active: string | null,
): string | null {
  if (active === null) return null;
  if (!closing.has(active)) return active;
  const at = tabs.findIndex((t) => t.path === active);
  for (let i = at + 1; i < tabs.length; i++) if (!closing.has(tabs[i].path)) return tabs[i].path;
  for (let i = at - 1; i >= 0; i--) if (!closing.has(tabs[i].path)) return tabs[i].path;
  return null;
}

const sameLoc = (a: NavLocation | undefined, b: NavLocation) =>
  a !== undefined && a.path === b.path && a.line === b.line && a.column === b.column;

/** Entries of a folder's subtree removed from a path-keyed record. */
function withoutSubtree<T>(record: Record<string, T>, dir: string, keepSelf = false) {
  const out: Record<string, T> = {};
  for (const [k, v] of Object.entries(record))
    if (!isAtOrUnder(k, dir) || (keepSelf && pathKey(k) === pathKey(dir))) out[k] = v;
  return out;
}

/**
 * The tabs with the active one holding the page's cursor: while a tab is active the cursor
 * lives in the page's `cursor` alone (a key moves it without touching the tabs), and the tab
 * takes it along when another one becomes active.
 */
function tabsLeaving(s: WorkspaceState, next: string): Tab[] {
  if (s.activeTabPath === null || s.activeTabPath === next) return s.tabs;
  return s.tabs.map((t) => (t.path === s.activeTabPath ? { ...t, cursor: s.cursor } : t));
}

function workspaceReset() {
  return {
    dirChildren: {},
    expanded: {},
    loadingDirs: {},
    tabs: [],
    activeTabPath: null,
    navStack: [],
    navIndex: -1,
    cursor: FIRST,
    loadingFiles: {},
    gitSummary: null,
    search: { ...DEFAULT_SEARCH },
    viewModes: {},
  };
}

export const createWorkspaceStore = () =>
  create<WorkspaceState>()((set, get) => ({
    workspaceRoot: '',
    panel: 'files',
    sidebarWidth: 260,
    ...workspaceReset(),
    gitRefreshTick: 0,
    gitProbe: null,
    gitProbing: false,

    openWorkspace: (root) => set({ workspaceRoot: root, ...workspaceReset() }),
    setPanel: (panel) => set({ panel }),
    setSidebarWidth: (width) =>
      set({ sidebarWidth: Math.round(Math.min(SIDEBAR_MAX, Math.max(SIDEBAR_MIN, width))) }),
    setDirChildren: (dir, entries) =>
      set((s) => ({ dirChildren: { ...s.dirChildren, [dir]: entries } })),
    setDirLoading: (dir, loading) =>
      set((s) => {
        const loadingDirs = { ...s.loadingDirs };
        if (loading) loadingDirs[dir] = true;
        else delete loadingDirs[dir];
        return { loadingDirs };
      }),
    toggleExpanded: (dir) => set((s) => ({ expanded: { ...s.expanded, [dir]: !s.expanded[dir] } })),
    setExpanded: (dir, expanded) => set((s) => ({ expanded: { ...s.expanded, [dir]: expanded } })),
    invalidateDir: (dir) =>
      set((s) => {
        const dirChildren = { ...s.dirChildren };
        delete dirChildren[dir];
        return { dirChildren };
      }),
    applyDirRefresh: (dir, entries) =>
      set((s) => {
        const listed = new Set(entries.filter((e) => e.isDir).map((e) => pathKey(e.path)));
        let dirChildren = { ...s.dirChildren };
        let expanded = s.expanded;
        let loadingDirs = s.loadingDirs;
        for (const child of s.dirChildren[dir] ?? []) {
          if (!child.isDir || listed.has(pathKey(child.path))) continue;
          dirChildren = withoutSubtree(dirChildren, child.path);
          expanded = withoutSubtree(expanded, child.path);
          loadingDirs = withoutSubtree(loadingDirs, child.path);
        }
        dirChildren[dir] = entries;
        return { dirChildren, expanded, loadingDirs };
      }),
    dropDir: (dir) =>
      set((s) => ({
        dirChildren: withoutSubtree(s.dirChildren, dir),
        expanded: withoutSubtree(s.expanded, dir),
        loadingDirs: withoutSubtree(s.loadingDirs, dir),
      })),
    pushNav: (loc) =>
      set((s) => {
        if (sameLoc(s.navStack[s.navIndex], loc)) return {};
        const navStack = [...s.navStack.slice(0, s.navIndex + 1), loc].slice(-MAX_NAV);
        return { navStack, navIndex: navStack.length - 1 };
      }),
    pushCurrentNav: () => {
      const s = get();
      const tab = s.tabs.find((t) => t.path === s.activeTabPath);
      if (tab) s.pushNav({ path: tab.path, line: s.cursor.line, column: s.cursor.column });
    },
    navBack: () => {
      const s = get();
      if (s.navIndex <= 0) return null;
      set({ navIndex: s.navIndex - 1 });
      return s.navStack[s.navIndex - 1];
    },
    navForward: () => {
      const s = get();
      if (s.navIndex >= s.navStack.length - 1) return null;
      set({ navIndex: s.navIndex + 1 });
      return s.navStack[s.navIndex + 1];
    },
    bumpGitRefresh: () => set((s) => ({ gitRefreshTick: s.gitRefreshTick + 1 })),
    refreshGitSummary: async () => {},
    scheduleGitSummary: () => {},

    openTab: (tab) =>
      set((s) => {
        const at = s.tabs.findIndex((t) => t.path === tab.path);
        let tabs = tabsLeaving(s, tab.path);
        let merged: Tab;
        if (at >= 0) {
          const current =
            s.activeTabPath === tab.path ? { ...tabs[at], cursor: s.cursor } : tabs[at];
          merged = { ...current, ...tab } as Tab;
          tabs = tabs.map((t, i) => (i === at ? merged : t));
        } else {
          merged = {
            filePath: tab.path,
            kind: 'file',
            name: tab.path,
            content: '',
            savedContent: '',
            encoding: 'utf-8',
            isBinary: false,
            truncated: false,
            size: 0,
            cursor: FIRST,
            ...tab,
          } as Tab;
          tabs = [...tabs, merged];
        }
        return { tabs, activeTabPath: merged.path, cursor: merged.cursor ?? FIRST };
      }),
    closeTab: (path) => get().closeTabs([path]),
    closeTabs: (paths) =>
      set((s) => {
        const closing = new Set(paths);
        const activeTabPath = successorTab(s.tabs, closing, s.activeTabPath);
        const tabs = s.tabs.filter((t) => !closing.has(t.path));
        const next = tabs.find((t) => t.path === activeTabPath);
        const cursor = !next || activeTabPath === s.activeTabPath ? s.cursor : next.cursor;
        return { tabs, activeTabPath, cursor };
      }),
    setActiveTab: (path) =>
      set((s) => {
        const tab = s.tabs.find((t) => t.path === path);
        if (!tab || path === s.activeTabPath) return {};
        return { tabs: tabsLeaving(s, path), activeTabPath: path, cursor: tab.cursor };
      }),
    updateTabContent: (path, content) =>
      set((s) => ({ tabs: s.tabs.map((t) => (t.path === path ? { ...t, content } : t)) })),
    markTabSaved: (path, content) =>
      set((s) => ({
        tabs: s.tabs.map((t) =>
          t.path === path ? { ...t, savedContent: content, externallyChanged: false } : t,
        ),
      })),
    setTabEncoding: (path, encoding, written) =>
      set((s) => ({
        tabs: s.tabs.map((t) =>
          t.path === path ? { ...t, encoding, savedContent: written, externallyChanged: false } : t,
        ),
      })),
    refreshTabFromDisk: (path, fields) =>
      set((s) => ({
        tabs: s.tabs.map((t) =>
          t.path === path ? { ...t, ...fields, externallyChanged: false } : t,
        ),
      })),
    setTabExternallyChanged: (path, changed) =>
      set((s) => ({
        tabs: s.tabs.map((t) => (t.path === path ? { ...t, externallyChanged: changed } : t)),
      })),
    reorderTabs: (from, to) =>
      set((s) => {
        const n = s.tabs.length;
        if (from < 0 || from >= n || to < 0 || to >= n || from === to) return {};
        const tabs = [...s.tabs];
        const [moved] = tabs.splice(from, 1);
        tabs.splice(to, 0, moved);
        return { tabs };
      }),
    closeTabsUnderPath: (path) => {
      const s = get();
      const under = s.tabs.filter(
        (t) =>
          (t.kind === 'file' && isAtOrUnder(t.path, path)) ||
          (t.filePath && isAtOrUnder(t.filePath, path)),
      );
      if (under.length) s.closeTabs(under.map((t) => t.path));
    },
    moveTabsUnderPath: (from, to) =>
      set((s) => {
        const taken = new Set(s.tabs.map((t) => t.path));
        let activeTabPath = s.activeTabPath;
        const viewModes = { ...s.viewModes };
        const tabs = s.tabs.map((t) => {
          const target = movedPath(t.filePath, from, to);
          if (target === null) return t;
          if (t.kind === 'diff') return t.editable ? { ...t, filePath: target } : t;
          // A tab already open at the new place keeps it; this one stays behind, and its
          // save asks first because its file is gone.
          if (t.kind !== 'file' || taken.has(target)) return t;
          if (t.path in viewModes) {
            viewModes[target] = viewModes[t.path];
            delete viewModes[t.path];
          }
          const active = t.path === s.activeTabPath;
          if (active) activeTabPath = target;
          const cursor = active ? s.cursor : t.cursor;
          return { ...t, path: target, filePath: target, name: baseName(target), cursor };
        });
        return { tabs, activeTabPath, viewModes };
      }),
    setCursor: (cursor) =>
      set((s) =>
        s.cursor.line === cursor.line && s.cursor.column === cursor.column ? s : { cursor },
      ),
    beginFileLoad: (entry) =>
      set((s) => ({ loadingFiles: { ...s.loadingFiles, [entry.key]: entry } })),
    endFileLoad: (key) =>
      set((s) => {
        const loadingFiles = { ...s.loadingFiles };
        delete loadingFiles[key];
        return { loadingFiles };
      }),
    setViewMode: (path, mode) => set((s) => ({ viewModes: { ...s.viewModes, [path]: mode } })),

    patchSearch: (patch) => set((s) => ({ search: { ...s.search, ...patch } })),
  }));

export type WorkspaceStore = ReturnType<typeof createWorkspaceStore>;

/** The page's store. */
export const useWorkspace = createWorkspaceStore();
