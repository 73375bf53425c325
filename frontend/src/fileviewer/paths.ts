// Path helpers of the file viewer. On Linux "/" is the only separator: a backslash is an ordinary
// character of a file name, and paths compare exactly (letter case matters).

/** The text after the last "/" ("/a/b.txt" → "b.txt"). */
export function baseName(path: string): string {
  const trimmed = path.length > 1 ? path.replace(/\/+$/, '') : path;
  const i = trimmed.lastIndexOf('/');
  return i < 0 ? trimmed : trimmed.slice(i + 1);
}

/** The folder holding a path; "/" for a top-level entry, the path itself without any "/". */
export function dirName(path: string): string {
  const i = path.lastIndexOf('/');
  if (i < 0) return path;
  if (i === 0) return '/';
  return path.slice(0, i);
}

/** The folder (without trailing "/") and the name joined by "/"; the name alone without a folder. */
export function joinPath(dir: string, name: string): string {
  if (dir === '') return name;
  const base = dir.replace(/\/+$/, '');
  return `${base}/${name}`;
}

/** The path as shown to the user. */
export function toDisplayPath(path: string): string {
  return path;
}

/** The key two paths are compared by: trailing slashes removed (the root "/" stays). */
export function pathKey(path: string): string {
  const k = path.replace(/\/+$/, '');
  return k === '' && path.startsWith('/') ? '/' : k;
}

/** True when `path` is `base` itself or lies below it. */
export function isAtOrUnder(path: string, base: string): boolean {
  const p = pathKey(path);
  const b = pathKey(base);
  if (p === b) return true;
  return p.startsWith(b === '/' ? '/' : `${b}/`);
}

/**
 * Where `path` is after `from` was renamed or moved to `to`: `to` itself, or the same place
 * under it; null when `path` is not at or under `from`.
 */
export function movedPath(path: string, from: string, to: string): string | null {
  if (!isAtOrUnder(path, from)) return null;
  const rest = pathKey(path).slice(pathKey(from).length);
  return pathKey(to) + (pathKey(from) === '/' ? `/${rest}` : rest);
}

/** The path below the root without a leading "/"; a path outside the root stays whole. */
export function relativePath(path: string, root: string): string {
  if (!root) return path;
  const r = pathKey(root);
  if (pathKey(path) === r) return '';
  if (isAtOrUnder(path, r)) return path.slice(r === '/' ? 1 : r.length + 1).replace(/^\/+/, '');
  return path;
}

/** "1023 B", "1.5 KB", "20.00 MB". */
export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1048576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1048576).toFixed(2)} MB`;
}

/**
 * Why a typed file or folder name cannot be used, or null when it can: joined as typed, a "/"
 * or a "." / ".." would leave the folder the user chose.
 */
export function badEntryName(name: string): boolean {
  return name.includes('/') || name.includes('\0') || name === '.' || name === '..';
}
