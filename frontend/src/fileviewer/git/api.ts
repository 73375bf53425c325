// The git commands of the panel, with the answers' shapes. Every call rejects with the
// command's error text; a wrapper that throws at once still ends in a rejection.
import { invokeCommand, type CommandArgs } from '../../platform';

export interface FvGitProbe {
  available: boolean;
  version: string | null;
  versionOk: boolean;
  errorKind: string | null;
  error: string | null;
}

export interface FvGitFileEntry {
  path: string;
  status: string;
}

export interface FvGitStatus {
  branch: string;
  upstream: string | null;
  ahead: number;
  behind: number;
  staged: FvGitFileEntry[];
  unstaged: FvGitFileEntry[];
  untracked: FvGitFileEntry[];
}

export interface FvGitSummary {
  branch: string;
  upstream: string | null;
  ahead: number;
  behind: number;
  staged: number;
  unstaged: number;
  untracked: number;
  total: number;
}

export interface FvGitLogEntry {
  hash: string;
  author: string;
  email: string;
  timestamp: number;
  subject: string;
  body: string;
}

export interface FvGitCommitFile {
  path: string;
  oldPath: string | null;
  status: string;
}

export interface FvGitCommitFiles {
  hash: string;
  parent: string | null;
  files: FvGitCommitFile[];
}

export interface FvGitCommitDetail {
  hash: string;
  author: string;
  email: string;
  timestamp: number;
  subject: string;
  diff: string;
  files: FvGitFileEntry[];
}

export interface FvGitFileDiff {
  original: string;
  modified: string;
  isBinary: boolean;
  truncated: boolean;
}

export interface FvGitBranches {
  current: string;
  local: string[];
  remote: string[];
}

async function call<T>(name: string, args: CommandArgs = {}): Promise<T> {
  return invokeCommand<T>(name, args);
}

export const git = {
  probe: () => call<FvGitProbe>('fv_git_probe'),
  isRepo: (path: string) => call<boolean>('fv_git_is_repo', { path }),
  init: (path: string) => call<null>('fv_git_init', { path }),
  head: (path: string) => call<string | null>('fv_git_head', { path }),
  status: (path: string) => call<FvGitStatus>('fv_git_status', { path }),
  summary: (path: string) => call<FvGitSummary>('fv_git_summary', { path }),
  stage: (path: string, files: string[]) => call<null>('fv_git_stage', { path, files }),
  unstage: (path: string, files: string[]) => call<null>('fv_git_unstage', { path, files }),
  discard: (path: string, files: string[], untracked: boolean) =>
    call<null>('fv_git_discard', { path, files, untracked }),
  ignore: (path: string, entries: string[]) => call<number>('fv_git_ignore', { path, entries }),
  commit: (path: string, message: string) => call<string>('fv_git_commit', { path, message }),
  showFile: (path: string, rev: string, file: string) =>
    call<string>('fv_git_show_file', { path, rev, file }),
  log: (path: string, limit: number, skip: number) =>
    call<FvGitLogEntry[]>('fv_git_log', { path, limit, skip }),
  commitFiles: (path: string, hash: string) =>
    call<FvGitCommitFiles>('fv_git_commit_files', { path, hash }),
  commitDetail: (path: string, hash: string) =>
    call<FvGitCommitDetail>('fv_git_commit_detail', { path, hash }),
  commitFileDiff: (
    path: string,
    hash: string,
    parent: string | null,
    file: string,
    oldPath: string | null,
  ) => call<FvGitFileDiff>('fv_git_commit_file_diff', { path, hash, parent, file, oldPath }),
  branches: (path: string) => call<FvGitBranches>('fv_git_branches', { path }),
  checkout: (path: string, branch: string, create: boolean, startPoint: string | null) =>
    call<null>('fv_git_checkout', { path, branch, create, startPoint }),
  renameBranch: (path: string, oldName: string, newName: string) =>
    call<null>('fv_git_branch_rename', { path, oldName, newName }),
  deleteBranch: (path: string, branch: string, force: boolean) =>
    call<null>('fv_git_branch_delete', { path, branch, force }),
  deleteRemoteBranch: (path: string, remoteBranch: string) =>
    call<null>('fv_git_branch_delete_remote', { path, remoteBranch }),
  pull: (path: string) => call<string>('fv_git_pull', { path }),
  push: (path: string, publish: boolean) =>
    call<string>('fv_git_push', { path, force: false, publish }),
};
