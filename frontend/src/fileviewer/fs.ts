// The page's command wrappers: every native file command the file viewer calls, with the answers
// turned into the page's own shapes.
import { invokeCommand } from '../platform';

export interface FvEntry {
  name: string;
  path: string;
  isDir: boolean;
  size: number;
  modified: number;
  ignored: boolean;
}

interface RawEntry {
  name: string;
  path: string;
  is_dir: boolean;
  size: number;
  modified: number;
  ignored?: boolean;
}

export function mapEntry(e: RawEntry): FvEntry {
  return {
    name: e.name,
    path: e.path,
    isDir: Boolean(e.is_dir),
    size: Number(e.size) || 0,
    modified: Number(e.modified) || 0,
    ignored: Boolean(e.ignored),
  };
}

export interface FvFile {
  content: string;
  encoding: string;
  isBinary: boolean;
  size: number;
  truncated: boolean;
  readonly: boolean;
}

export interface FvImportResult {
  copied: number;
  renamed: { name: string; new_name: string }[];
  failed: { path: string; error: string }[];
}

export interface SearchOptions {
  regex: boolean;
  caseSensitive: boolean;
  wholeWord: boolean;
  includeGlob: string | null;
  excludeGlob: string | null;
  maxResults: number;
}

export interface SearchHit {
  path: string;
  line: number;
  column: number;
  lineText: string;
  matchText: string;
}

/** A rejection's text: the command's error string as it came. */
export function errorText(e: unknown): string {
  if (typeof e === 'string') return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

export const getHomeDir = () => invokeCommand<string>('fv_home_dir');

export async function readDir(path: string): Promise<FvEntry[]> {
  const raw = await invokeCommand<RawEntry[]>('fv_read_dir', { path });
  return (Array.isArray(raw) ? raw : []).map(mapEntry);
}

export async function readFile(path: string): Promise<FvFile> {
  const r = await invokeCommand<{
    content: string;
    encoding?: string | null;
    is_binary: boolean;
    size: number;
    truncated: boolean;
    readonly: boolean;
  }>('fv_read_file', { path });
  return {
    content: r.content ?? '',
    encoding: r.encoding ?? '',
    isBinary: Boolean(r.is_binary),
    size: Number(r.size) || 0,
    truncated: Boolean(r.truncated),
    readonly: Boolean(r.readonly),
  };
}

export async function writeFile(path: string, content: string, encoding: string): Promise<void> {
  await invokeCommand('fv_write_file', { path, content, encoding });
}

export const pathExists = (path: string) => invokeCommand<boolean>('fv_path_exists', { path });

export async function createFile(path: string): Promise<void> {
  await invokeCommand('fv_create_file', { path });
}

export async function createDir(path: string): Promise<void> {
  await invokeCommand('fv_create_dir', { path });
}

export async function renamePath(oldPath: string, newPath: string): Promise<void> {
  await invokeCommand('fv_rename', { oldPath, newPath });
}

export async function deletePath(path: string): Promise<void> {
  await invokeCommand('fv_delete', { path });
}

export const readBinary = (path: string) => invokeCommand<ArrayBuffer>('fv_read_binary', { path });

export async function openWithDefaultApp(path: string): Promise<void> {
  await invokeCommand('fv_open_with_default_app', { path });
}

export async function revealInExplorer(path: string): Promise<void> {
  await invokeCommand('fv_reveal_in_explorer', { path });
}

export async function importPaths(destDir: string, paths: string[]): Promise<FvImportResult> {
  const r = await invokeCommand<FvImportResult>('fv_import_paths', { destDir, paths });
  return {
    copied: Number(r?.copied) || 0,
    renamed: Array.isArray(r?.renamed) ? r.renamed : [],
    failed: Array.isArray(r?.failed) ? r.failed : [],
  };
}

/** The files on the system clipboard; any failure reads as none. */
export async function clipboardReadFiles(): Promise<string[]> {
  try {
    const r = await invokeCommand<unknown>('fv_clipboard_read_files');
    return Array.isArray(r) ? r.filter((p): p is string => typeof p === 'string' && p !== '') : [];
  } catch {
    return [];
  }
}

export async function clipboardWriteFiles(paths: string[]): Promise<void> {
  if (paths.length === 0) return;
  await invokeCommand('fv_clipboard_write_files', { paths });
}

export async function searchFiles(
  root: string,
  pattern: string,
  opts: SearchOptions,
): Promise<SearchHit[]> {
  const raw = await invokeCommand<
    { path: string; line: number; column: number; line_text: string; match_text: string }[]
  >('fv_search_files', { root, pattern, opts });
  return (Array.isArray(raw) ? raw : []).map((h) => ({
    path: h.path,
    line: h.line,
    column: h.column,
    lineText: h.line_text,
    matchText: h.match_text,
  }));
}

export async function replaceInFiles(
  root: string,
  search: string,
  replace: string,
  opts: SearchOptions,
): Promise<{ filesChanged: number; replacements: number }> {
  const r = await invokeCommand<{ files_changed: number; replacements: number }>(
    'fv_replace_in_files',
    { root, search, replace, opts },
  );
  return {
    filesChanged: Number(r?.files_changed) || 0,
    replacements: Number(r?.replacements) || 0,
  };
}

export async function watchStart(root: string): Promise<void> {
  await invokeCommand('fv_watch_start', { root });
}

export async function watchStop(): Promise<void> {
  await invokeCommand('fv_watch_stop');
}

/** Ends every terminal session; the terminal panel's hiding calls it, its errors do not matter. */
export async function ptyKillAll(): Promise<void> {
  try {
    await invokeCommand('fv_pty_kill_all');
  } catch {
    // Nothing to end.
  }
}

/** The folder dialog; null when cancelled. */
export async function pickFolder(title: string, defaultPath?: string): Promise<string | null> {
  const r = await invokeCommand<string | string[] | null>('plugin:dialog|open', {
    directory: true,
    multiple: false,
    title,
    ...(defaultPath ? { defaultPath } : {}),
  });
  if (Array.isArray(r)) return r[0] ?? null;
  return typeof r === 'string' && r !== '' ? r : null;
}

export async function allowPreviewRoot(dir: string): Promise<void> {
  await invokeCommand('fv_preview_allow_root', { dir });
}

export async function disallowPreviewRoot(dir: string): Promise<void> {
  await invokeCommand('fv_preview_disallow_root', { dir });
}

/** A one-time name under which the preview scheme serves `path` to this page once. */
export const grantPreviewFile = (path: string) =>
  invokeCommand<string>('fv_preview_grant_file', { path });
