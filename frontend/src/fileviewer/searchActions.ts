// The search panel's flows: delayed and immediate searches, clearing, replace-all, highlights.
import { showConfirm } from '../ui/confirm';
import { showToast } from '../ui/toast';
import { errorText, replaceInFiles, searchFiles, type SearchOptions } from './fs';
import { fvT } from './i18n';
import { useWorkspace, type SearchState } from './store';

export const SEARCH_DELAY_MS = 300;
export const MAX_RESULTS = 500;
export const MAX_HIGHLIGHTS = 500;

const store = () => useWorkspace.getState();
let sequence = 0;
let timer: ReturnType<typeof setTimeout> | null = null;

export function cancelPendingSearch(): void {
  if (timer) clearTimeout(timer);
  timer = null;
}

/** Empties the results; a search still running is dropped when it answers. */
export function clearResults(): void {
  sequence++;
  store().patchSearch({ results: [], searched: false, loading: false });
}

export function searchOptions(s: SearchState): SearchOptions {
  const glob = (v: string) => (v.trim() === '' ? null : v.trim());
  return {
    regex: s.regex,
    caseSensitive: s.caseSensitive,
    wholeWord: s.wholeWord,
    includeGlob: glob(s.includeGlob),
    excludeGlob: glob(s.excludeGlob),
    maxResults: MAX_RESULTS,
  };
}

export async function runSearch(): Promise<void> {
  const s = store();
  const keyword = s.search.keyword.trim();
  const root = s.workspaceRoot;
  if (!root) {
    showToast(fvT('请先打开文件夹'), 'warning', 2000);
    return;
  }
  if (!keyword) {
    clearResults();
    s.patchSearch({ regexError: '' });
    return;
  }
  const opts = searchOptions(s.search);
  if (opts.regex) {
    try {
      new RegExp(keyword);
    } catch (e) {
      clearResults();
      store().patchSearch({
        regexError: fvT('正则表达式无效：{{error}}', { error: errorText(e) }),
      });
      return;
    }
  }
  const mine = ++sequence;
  store().patchSearch({ regexError: '', loading: true, searched: true });
  try {
    const results = await searchFiles(root, keyword, opts);
    if (mine !== sequence) return;
    store().patchSearch({ results, loading: false, collapsedFiles: {}, searchedKeyword: keyword });
  } catch (e) {
    if (mine !== sequence) return;
    store().patchSearch({ results: [], loading: false });
    showToast(fvT('搜索失败：{{error}}', { error: errorText(e) }), 'error', 5000);
  }
}

/** Typing in the keyword field. */
export function onKeywordInput(keyword: string): void {
  store().patchSearch({ keyword });
  cancelPendingSearch();
  if (keyword.trim() === '') {
    clearResults();
    store().patchSearch({ regexError: '' });
    return;
  }
  timer = setTimeout(() => {
    timer = null;
    void runSearch();
  }, SEARCH_DELAY_MS);
}

export function searchNow(): Promise<void> {
  cancelPendingSearch();
  return runSearch();
}

/** The clear button (and Escape): keyword, results and message gone. */
export function clearSearch(): void {
  cancelPendingSearch();
  store().patchSearch({ keyword: '' });
  clearResults();
  store().patchSearch({ regexError: '' });
}

export function toggleOption(key: 'caseSensitive' | 'wholeWord' | 'regex'): void {
  store().patchSearch({ [key]: !store().search[key] });
  setTimeout(() => void runSearch(), 0);
}

/** Replaces every match after the confirmation. */
export async function replaceAll(onReplaced?: () => void): Promise<void> {
  const s = store();
  const root = s.workspaceRoot;
  if (!root) return;
  const keyword = s.search.keyword.trim();
  if (!keyword) {
    showToast(fvT('请先输入搜索内容'), 'warning', 2000);
    return;
  }
  const results = s.search.results;
  if (results.length === 0) {
    showToast(fvT('没有可替换的匹配项'), 'warning', 2000);
    return;
  }
  const files = new Set(results.map((r) => r.path)).size;
  let message = fvT(
    '将在 {{files}} 个文件中替换 {{matches}} 处匹配。\n\n建议先提交或备份当前代码，替换后可通过 Git 面板查看并回退。\n\n确定继续吗？',
    { files, matches: results.length },
  );
  // The list stops at the limit while the command replaces every match.
  if (results.length >= MAX_RESULTS)
    message += `\n\n${fvT('（结果已截断，实际替换的匹配可能更多）')}`;
  const ok = await showConfirm({
    title: fvT('替换全部'),
    message,
    type: 'warning',
    confirmText: fvT('替换'),
  });
  if (!ok) return;
  try {
    const r = await replaceInFiles(
      root,
      keyword,
      store().search.replaceText,
      searchOptions(store().search),
    );
    showToast(
      fvT('已替换 {{matches}} 处，涉及 {{files}} 个文件', {
        matches: r.replacements,
        files: r.filesChanged,
      }),
      'success',
      3500,
    );
    store().invalidateDir(root);
    store().bumpGitRefresh();
    onReplaced?.();
    await runSearch();
  } catch (e) {
    showToast(fvT('替换失败：{{error}}', { error: errorText(e) }), 'error', 6000);
  }
}

export interface Piece {
  text: string;
  hit: boolean;
}

/** The highlight expression of a keyword, or null when there is none. */
export function highlightRegex(
  keyword: string,
  opts: { regex: boolean; wholeWord: boolean; caseSensitive: boolean },
): RegExp | null {
  if (!keyword) return null;
  let source = opts.regex ? keyword : keyword.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  if (opts.wholeWord) source = `\\b(?:${source})\\b`;
  try {
    return new RegExp(source, opts.caseSensitive ? 'g' : 'gi');
  } catch {
    return null;
  }
}

/** A line cut into plain and highlighted pieces; empty matches are stepped over. */
export function highlightPieces(line: string, re: RegExp | null): Piece[] {
  if (!re) return [{ text: line, hit: false }];
  const pieces: Piece[] = [];
  re.lastIndex = 0;
  let last = 0;
  let count = 0;
  let m: RegExpExecArray | null;
  while (count < MAX_HIGHLIGHTS && (m = re.exec(line)) !== null) {
    if (m[0] === '') {
      re.lastIndex++;
      continue;
    }
    if (m.index > last) pieces.push({ text: line.slice(last, m.index), hit: false });
    pieces.push({ text: m[0], hit: true });
    last = m.index + m[0].length;
    count++;
  }
  if (last < line.length) pieces.push({ text: line.slice(last), hit: false });
  return pieces;
}
