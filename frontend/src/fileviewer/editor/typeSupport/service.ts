// Feeds the editor's TypeScript service with the declarations the native lookup finds on disk.
// The service runs in a worker that cannot read the disk, so every declaration file, and the
// package manifests that let its own module resolution find them, are handed to it as libraries.
// Everything here lives as long as the page: libraries are only ever added.
import { collectSpecifiers } from './specifiers';
import {
  folderOf,
  isAbsolutePath,
  isInside,
  libraryUri,
  normalizeLibraryPath,
  resolveSegments,
} from './paths';

export const LIBRARY_BYTE_CAP = 64 * 1024 * 1024;

export interface TsFile {
  virtual_path: string;
  content: string;
}

export interface TsResolveResult {
  resolved: boolean;
  entry: string | null;
  files: TsFile[];
  types_field: string | null;
  error: string | null;
}

interface GlobalDts {
  root: string;
  files: TsFile[];
}

export interface TypeServiceDeps {
  invoke<T>(command: string, args: Record<string, unknown>): Promise<T>;
  /** Hands one library to the TypeScript and the JavaScript service under its URI. */
  addLibrary(content: string, uri: string): void;
}

/** The package manifest the service reads to find a package's declarations. */
export function manifestText(name: string, entry: string | null): string {
  const types = entry || 'index.d.ts';
  return JSON.stringify({ name, version: '0.0.0', types, typings: types }, null, 2);
}

/** The package directory and name of a path below node_modules, or null. */
export function packageOf(path: string): { dir: string; name: string; inner: string } | null {
  const marker = '/node_modules/';
  const at = path.lastIndexOf(marker);
  if (at < 0) return null;
  const segments = path.slice(at + marker.length).split('/');
  const count = segments[0].startsWith('@') ? 2 : 1;
  if (segments.length <= count) return null;
  const name = segments.slice(0, count).join('/');
  return {
    dir: `${path.slice(0, at)}${marker}${name}`,
    name,
    inner: segments.slice(count).join('/'),
  };
}

const baseName = (p: string) => p.slice(p.lastIndexOf('/') + 1);

export function createTypeService(deps: TypeServiceDeps) {
  const added = new Set<string>();
  let libraryBytes = 0;
  let capReached = false;
  const cache = new Map<string, TsResolveResult>();
  const inFlight = new Map<string, Promise<TsResolveResult | null>>();
  const mirrors = new Map<string, string>();
  const loadedRoots = new Set<string>();
  let recentRoot: string | null = null;
  let globalLoad: Promise<void> | null = null;

  /** Adds libraries in order; the first that would pass the byte cap ends it for good. */
  function addLibraries(files: { path: string; content: string }[]): void {
    for (const f of files) {
      const path = normalizeLibraryPath(f.path);
      if (added.has(path)) continue;
      if (capReached || libraryBytes + f.content.length > LIBRARY_BYTE_CAP) {
        capReached = true;
        return;
      }
      deps.addLibrary(f.content, libraryUri(path));
      added.add(path);
      libraryBytes += f.content.length;
    }
  }

  async function loadGlobals(path: string): Promise<void> {
    for (;;) {
      for (const root of loadedRoots) if (isInside(path, root)) return;
      if (!globalLoad) break;
      await globalLoad;
    }
    const load = (async () => {
      try {
        const answer = await deps.invoke<GlobalDts>('fv_ts_global_dts', { fromFile: path });
        if (!answer.root) return;
        addLibraries(answer.files.map((f) => ({ path: f.virtual_path, content: f.content })));
        const root = normalizeLibraryPath(answer.root);
        loadedRoots.add(root);
        recentRoot = root;
      } catch {
        // Without the project's globals the editor still works; the next analysis asks again.
      }
    })();
    globalLoad = load;
    try {
      await load;
    } finally {
      if (globalLoad === load) globalLoad = null;
    }
  }

  async function ask(fromFile: string, specifier: string): Promise<TsResolveResult | null> {
    try {
      const args = { fromFile, moduleName: specifier };
      const answer = await deps.invoke<TsResolveResult>('fv_ts_resolve_module', args);
      if (answer.resolved) return answer;
      if (specifier.startsWith('.') || !specifier.startsWith('@')) return null;
      const alias = await deps.invoke<TsResolveResult>('fv_ts_resolve_alias', args);
      return alias.resolved ? alias : null;
    } catch {
      return null;
    }
  }

  /** The lookup answer for one import, asked once per file and specifier while it resolves. */
  function resolve(fromFile: string, specifier: string): Promise<TsResolveResult | null> {
    const key = `${fromFile}::${specifier}`;
    const known = cache.get(key);
    if (known) return Promise.resolve(known);
    const pending = inFlight.get(key);
    if (pending) return pending;
    const call = ask(fromFile, specifier).then((answer) => {
      if (answer) cache.set(key, answer);
      inFlight.delete(key);
      return answer;
    });
    inFlight.set(key, call);
    return call;
  }

  function install(fromFile: string, specifier: string, answer: TsResolveResult): void {
    if (answer.files.length === 0) return;
    const files = answer.files.map((f) => ({
      path: normalizeLibraryPath(f.virtual_path),
      content: f.content,
    }));
    addLibraries(files);
    const manifests = new Set<string>();
    for (const f of files) {
      const pkg = packageOf(f.path);
      if (!pkg || manifests.has(pkg.dir)) continue;
      manifests.add(pkg.dir);
      addLibraries([
        { path: `${pkg.dir}/package.json`, content: manifestText(pkg.name, pkg.inner) },
      ]);
    }
    if (specifier.startsWith('.')) return;

    const entry = answer.entry ? normalizeLibraryPath(answer.entry) : files[0].path;
    if (entry.includes('/node_modules/@types/node/')) return;
    const direct = `/node_modules/${specifier}/`;
    const at = entry.indexOf(direct);
    if (at >= 0) {
      const dir = `${entry.slice(0, at)}/node_modules/${specifier}`;
      const inner = entry.slice(at + direct.length);
      addLibraries([{ path: `${dir}/package.json`, content: manifestText(specifier, inner) }]);
      return;
    }

    // Types that live elsewhere (@types, a pnpm store, an alias target) get a copy where the
    // service's own node_modules lookup will search for the specifier.
    const anchor =
      recentRoot !== null && isInside(fromFile, recentRoot) ? recentRoot : folderOf(fromFile);
    const synthDir = resolveSegments(`${anchor}/node_modules/${specifier}`);
    const entryDir = folderOf(entry);
    const copies: { path: string; content: string }[] = [];
    for (const f of files) {
      if (!f.path.startsWith(`${entryDir}/`)) continue;
      const copy = `${synthDir}/${f.path.slice(entryDir.length + 1)}`;
      mirrors.set(copy, f.path);
      copies.push({ path: copy, content: f.content });
    }
    addLibraries(copies);
    const entryName = baseName(entry) || 'index.d.ts';
    addLibraries([
      { path: `${synthDir}/package.json`, content: manifestText(specifier, entryName) },
    ]);
    if (!entryName.startsWith('index.'))
      addLibraries([{ path: `${synthDir}/index.d.ts`, content: files[0].content }]);
  }

  /** Loads the project's globals, then the declarations of everything the text imports. */
  async function analyse(path: string, text: string, language: string): Promise<void> {
    if (!isAbsolutePath(path)) return;
    await loadGlobals(path);
    for (const specifier of collectSpecifiers(text, path, language)) {
      const answer = await resolve(path, specifier);
      if (answer) install(path, specifier, answer);
    }
  }

  return {
    analyse,
    resolve,
    install,
    addLibraries,
    loadGlobals,
    /** The real file a synthesized copy stands for; other paths answer themselves. */
    realPath: (path: string) => mirrors.get(path) ?? path,
    libraryBytes: () => libraryBytes,
    hasLibrary: (path: string) => added.has(path),
  };
}

export type TypeService = ReturnType<typeof createTypeService>;

/** Runs `run` once `delay` ms have passed without another `schedule`. */
export function createDebounce(delay: number, run: () => void) {
  let timer: ReturnType<typeof setTimeout> | null = null;
  return {
    schedule() {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        run();
      }, delay);
    },
    cancel() {
      if (timer !== null) clearTimeout(timer);
      timer = null;
    },
  };
}
