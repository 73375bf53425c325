// Paths as the TypeScript service sees them. The native side answers "virtual paths" with "/"
// separators; editor models and definition targets come as file URIs. Both are brought to one
// form so that the caches, the mirror map and the loaded roots compare like with like.

/** True in a Windows build: only there is "/c/rest" another spelling of "c:/rest". */
export const onWindows = typeof navigator !== 'undefined' && /^win/i.test(navigator.platform);

function percentDecode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    // A stray "%" stays as written; decode the well-formed escapes one by one.
    return text.replace(/(%[0-9a-f]{2})+/gi, (run) => {
      try {
        return decodeURIComponent(run);
      } catch {
        return run;
      }
    });
  }
}

/**
 * Resolves "." and ".." and drops empty segments; the first segment (a drive or the root of an
 * absolute path) is never removed by "..".
 */
export function resolveSegments(path: string): string {
  const absolute = path.startsWith('/');
  const parts = path.split('/').filter((s) => s !== '' && s !== '.');
  const out: string[] = [];
  for (const part of parts) {
    if (part === '..') {
      const keepsFirst = !absolute && out.length === 1;
      if (out.length > 0 && out[out.length - 1] !== '..' && !keepsFirst) out.pop();
      else if (!absolute && out.length === 0) out.push('..');
    } else out.push(part);
  }
  return (absolute ? '/' : '') + out.join('/');
}

/** A path or file URI in the form used for the caches and the editor's paths. */
export function normalizePath(input: string): string {
  let p = input.trim().replace(/^file:\/\//i, '');
  if (/^\/[a-z]:/i.test(p)) p = p.slice(1);
  p = percentDecode(p).replace(/\\/g, '/');
  if (!p.startsWith('//')) p = p.replace(/\/{2,}/g, '/');
  return p;
}

/** A path handed to the language service as a library. */
export function normalizeLibraryPath(input: string): string {
  let p = normalizePath(input);
  if (p.startsWith('//?/UNC/')) p = `//${p.slice('//?/UNC/'.length)}`;
  else if (p.startsWith('//?/')) p = p.slice('//?/'.length);
  if (p.startsWith('//')) return p;
  return resolveSegments(p);
}

/** Absolute: a drive letter and ":/", or a leading "/". */
export function isAbsolutePath(path: string): boolean {
  return /^[a-z]:\//i.test(path) || path.startsWith('/');
}

/** The language service's name for a library path (it addresses every file by its URI). */
export function libraryUri(path: string): string {
  if (path.startsWith('//')) return `file:${path}`;
  return path.startsWith('/') ? `file://${path}` : `file:///${path}`;
}

/** True when `path` equals `root` or lies below it (letter case counts, as on Linux). */
export function isInside(path: string, root: string): boolean {
  const r = root.replace(/\/+$/, '');
  return path === r || path.startsWith(`${r}/`) || (r === '' && path.startsWith('/'));
}

/** The folder of a normalised path. */
export function folderOf(path: string): string {
  const i = path.lastIndexOf('/');
  if (i <= 0) return i === 0 ? '/' : path;
  return path.slice(0, i);
}

/**
 * The native path of a definition target: a file URI's path without the "/" before a drive
 * letter (on Windows also "/c/rest" read as "c:/rest"); another URI's text when it is absolute.
 */
export function targetPath(
  uri: { scheme: string; path: string; toString(): string },
  windows = onWindows,
): string | null {
  if (uri.scheme === 'file') {
    let p = uri.path;
    if (/^\/[a-z]:/i.test(p)) p = p.slice(1);
    else if (windows && /^\/[a-z](\/|$)/i.test(p)) p = `${p[1]}:/${p.slice(3)}`;
    return normalizePath(p);
  }
  const text = normalizePath(uri.toString());
  return isAbsolutePath(text) ? text : null;
}
