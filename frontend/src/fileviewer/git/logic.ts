// The git panel's rules as plain functions of their inputs: the gate, the push state, the
// summary, the badge, relative times, hover texts, branch lists and the binary-side test.
import type { FvGitLogEntry, FvGitProbe, FvGitStatus, FvGitSummary } from './api';

export type T = (zh: string, vars?: Record<string, string | number>) => string;

export const MIN_GIT = '2.13';
export const PAGE_SIZE = 30;
export const MESSAGE_CAP = 4000;
export const BINARY_WINDOW = 8000;

export interface Gate {
  pending: boolean;
  blocked: boolean;
  outdated: boolean;
  reason: string;
  detail: string;
}

/** What the stored probe result allows: nothing while there is none, nothing when it failed. */
export function gateOf(probe: FvGitProbe | null | undefined, t: T): Gate {
  if (!probe) return { pending: true, blocked: false, outdated: false, reason: '', detail: '' };
  if (probe.available && probe.versionOk)
    return { pending: false, blocked: false, outdated: false, reason: '', detail: '' };
  const kind = probe.errorKind;
  let reason: string;
  if (kind === 'not-found') reason = t('未在 PATH 中找到 git，请先安装 Git 后点「重新检测」。');
  else if (kind === 'version-too-old')
    reason = t('Git 版本过低（{{version}}），本功能需要 {{min}} 或更高版本。', {
      version: probe.version || '?',
      min: MIN_GIT,
    });
  else if (kind === 'unparsable')
    reason = t('无法识别 git 版本（{{version}}），请检查安装是否完整。', {
      version: probe.version || probe.error || '?',
    });
  else reason = t('无法使用 git，请检查 Git 安装是否完整。');
  return {
    pending: false,
    blocked: true,
    outdated: kind === 'version-too-old',
    reason,
    detail: probe.error ?? '',
  };
}

/** The probe result of a call that was itself rejected. */
export function failedProbe(error: string): FvGitProbe {
  return { available: false, version: null, versionOk: false, errorKind: 'exec-failed', error };
}

export type PushKind = 'publish' | 'pending' | 'synced';

export function pushStateOf(status: Pick<FvGitStatus, 'upstream' | 'ahead'>): {
  kind: PushKind;
  canPull: boolean;
} {
  const kind: PushKind =
    status.upstream == null ? 'publish' : status.ahead > 0 ? 'pending' : 'synced';
  return { kind, canPull: status.upstream != null };
}

export function summaryOf(status: FvGitStatus): FvGitSummary {
  const staged = status.staged.length;
  const unstaged = status.unstaged.length;
  const untracked = status.untracked.length;
  return {
    branch: status.branch,
    upstream: status.upstream,
    ahead: status.ahead,
    behind: status.behind,
    staged,
    unstaged,
    untracked,
    total: staged + unstaged + untracked,
  };
}

const SUMMARY_FIELDS = ['total', 'branch', 'ahead', 'behind', 'staged', 'unstaged', 'untracked'];

/** Summaries that draw the same: an equal one is not stored again. */
export function sameSummary(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  return SUMMARY_FIELDS.every((k) => x[k] === y[k]);
}

/** The badge on the source-control button: nothing for no changes, "99+" above 99. */
export function badgeText(total: number): string {
  if (!(total > 0)) return '';
  return total > 99 ? '99+' : String(total);
}

export function gitButtonTitle(total: number, t: T): string {
  const title = t('源代码管理');
  return total > 0 ? t('{{title}}（{{count}} 个更改）', { title, count: total }) : title;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** How long ago a commit was made, from its time in seconds; "" without a time. */
export function relativeTime(timestamp: number | null | undefined, nowMs: number, t: T): string {
  if (!timestamp) return '';
  const age = Math.max(0, Math.floor(nowMs / 1000 - timestamp));
  if (age < 60) return t('刚刚');
  if (age < 3600) return t('{{n}} 分钟前', { n: Math.floor(age / 60) });
  if (age < 86400) return t('{{n}} 小时前', { n: Math.floor(age / 3600) });
  if (age < 30 * 86400) return t('{{n}} 天前', { n: Math.floor(age / 86400) });
  const d = new Date(timestamp * 1000);
  return `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
}

/** The subject, and the body after a blank line when it has any text. */
export function fullMessage(entry: Pick<FvGitLogEntry, 'subject' | 'body'>): string {
  const body = (entry.body ?? '').trim();
  return body ? `${entry.subject}\n\n${body}` : entry.subject;
}

/** The message as the hover text shows it: at most 4000 characters, then "…" on its own line. */
export function cutMessage(message: string): string {
  return message.length > MESSAGE_CAP ? `${message.slice(0, MESSAGE_CAP)}\n…` : message;
}

export function commitHover(entry: FvGitLogEntry, unfolded: boolean, nowMs: number, t: T): string {
  return [
    cutMessage(fullMessage(entry)),
    '',
    entry.hash,
    `${entry.author} <${entry.email}>`,
    relativeTime(entry.timestamp, nowMs, t),
    '',
    unfolded ? t('点击折叠') : t('点击展开文件列表'),
  ].join('\n');
}

/** Names that contain the trimmed filter, letter case ignored. */
export function filterBranches(names: string[], filter: string): string[] {
  const f = filter.trim().toLowerCase();
  return f ? names.filter((n) => n.toLowerCase().includes(f)) : names;
}

/** The local name a remote branch is checked out as: without its first component. */
export function localNameOf(remote: string): string {
  const i = remote.indexOf('/');
  return i < 0 ? remote : remote.slice(i + 1);
}

/** Local entries that can be branch names: git lists a detached HEAD as "(HEAD detached at …)". */
export function branchNames(local: string[]): string[] {
  return local.filter((n) => n && !n.startsWith('('));
}

/** A comparison side that cannot be shown as text: a NUL among its first 8,000 characters. */
export function isBinaryText(text: string): boolean {
  return text.slice(0, BINARY_WINDOW).includes('\0');
}

/** The workspace root without trailing "/", for comparing roots exactly. */
export function rootKey(root: string): string {
  const k = root.replace(/\/+$/, '');
  return k === '' && root.startsWith('/') ? '/' : k;
}

export const sameRoot = (a: string, b: string) => rootKey(a) === rootKey(b);

/** A repository path below the root as an absolute path. */
export function absolutePath(root: string, rel: string): string {
  const r = rootKey(root);
  return `${r === '/' ? '' : r}/${rel}`;
}

/** The folder part (with its trailing "/") and the file name of a repository path. */
export function splitPath(rel: string): { dir: string; name: string } {
  const trimmed = rel.replace(/\/+$/, '');
  const i = trimmed.lastIndexOf('/');
  return i < 0 ? { dir: '', name: rel } : { dir: trimmed.slice(0, i + 1), name: rel.slice(i + 1) };
}

export function letterColor(letter: string): string {
  switch (letter) {
    case 'M':
    case 'T':
    case 'U':
      return '#e2b93d';
    case 'A':
      return '#4ec9b0';
    case 'D':
      return '#f14c4c';
    case 'R':
    case 'C':
      return '#3b8eea';
    default:
      return '#888888';
  }
}

/** How long to wait before the next summary or status load, after the last one started. */
export function debounceDelay(minMs: number, sinceLastMs: number): number {
  return Math.max(minMs, 2500 - sinceLastMs);
}
