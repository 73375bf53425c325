import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  normalizeLibraryPath,
  normalizePath,
  targetPath,
} from '../../../src/fileviewer/editor/typeSupport/paths';
import {
  createDebounce,
  createTypeService,
  LIBRARY_BYTE_CAP,
  manifestText,
  type TsResolveResult,
} from '../../../src/fileviewer/editor/typeSupport/service';
import { collectSpecifiers } from '../../../src/fileviewer/editor/typeSupport/specifiers';

/** A service over a scripted native side; records every call and every library handed over. */
function harness(answer: (cmd: string, args: Record<string, string>) => unknown) {
  const calls: string[] = [];
  const libs = new Map<string, string>();
  const service = createTypeService({
    invoke: async <T>(cmd: string, args: Record<string, unknown>) => {
      calls.push(`${cmd} ${String(args.moduleName ?? args.fromFile)}`);
      await Promise.resolve();
      const out = answer(cmd, args as Record<string, string>);
      if (out instanceof Error) throw out;
      return out as T;
    },
    addLibrary: (content, uri) => libs.set(uri, content),
  });
  return { service, calls, libs };
}

const hit = (entry: string, files: [string, string][]): TsResolveResult => ({
  resolved: true,
  entry,
  files: files.map(([virtual_path, content]) => ({ virtual_path, content })),
  types_field: null,
  error: null,
});
const miss = (name: string): TsResolveResult => ({
  resolved: false,
  entry: null,
  files: [],
  types_field: null,
  error: `未找到模块 ${name} 的类型声明`,
});
const noGlobals = { root: '', files: [] };

describe('paths handed to the language service', () => {
  it.each([
    ['file:///C:/x%20y/a.ts', 'C:/x y/a.ts'],
    ['FILE:///home/u/a%2.ts', '/home/u/a%2.ts'],
    ['\\\\?\\UNC\\s\\x', '//s/x'],
    ['\\\\?\\C:\\p\\a.d.ts', 'C:/p/a.d.ts'],
    ['//server/x//y/../z', '//server/x//y/../z'],
    ['  /p//src/./a/../b.ts ', '/p/src/b.ts'],
    ['/p/../../x', '/x'],
    ['C:/../x', 'C:/x'],
  ])('library path %s → %s', (input, out) => expect(normalizeLibraryPath(input)).toBe(out));

  it('keeps "." and ".." outside library paths, only collapsing doubled "/"', () => {
    expect(normalizePath('file:///p//a/./b/../c.ts')).toBe('/p/a/./b/../c.ts');
  });

  it.each([
    ['file', '/c/rest/a.ts', false, '/c/rest/a.ts'],
    ['file', '/c/rest/a.ts', true, 'c:/rest/a.ts'],
    ['file', '/C:/p/a.ts', false, 'C:/p/a.ts'],
    ['inmemory', '/model/1', false, null],
  ])('definition target %s:%s (Windows %s) → %s', (scheme, path, windows, out) => {
    const uri = { scheme, path, toString: () => `${scheme}://${path}` };
    expect(targetPath(uri, windows)).toBe(out);
  });
});

describe('specifiers of a file', () => {
  it('finds all four import forms in order, drops assets and duplicates, stops at 60', () => {
    const many = Array.from({ length: 80 }, (_, i) => `import a${i} from "pkg${i}";`).join('\n');
    const text = [
      `import "side-effect";`,
      `import x from './styles.css';`,
      `import logo from './logo.SVG';`,
      `export { y } from "lib-a";`,
      `const z = await import('lib-b');`,
      `const w = require("lib-c");`,
      `import again from "lib-a";`,
      many,
    ].join('\n');
    const got = collectSpecifiers(text, '/p/a.ts', 'typescript');
    expect(got).toHaveLength(60);
    expect(got.slice(0, 4)).toEqual(['lib-a', 'pkg0', 'pkg1', 'pkg2']);
    expect(got).not.toContain('./styles.css');
    expect(got).not.toContain('./logo.SVG');
    // The dynamic, require and side-effect patterns come after 60 static imports were found.
    expect(got).not.toContain('side-effect');
    const few = collectSpecifiers(text.split('\n').slice(0, 7).join('\n'), '/p/a.ts', 'typescript');
    expect(few).toEqual(['lib-a', 'lib-b', 'lib-c', 'side-effect']);
  });

  it.each([
    ['/p/App.tsx', 'typescript'],
    ['/p/App.js', 'javascriptreact'],
  ])('puts react and its JSX runtime first in %s', (path, language) => {
    expect(collectSpecifiers(`import x from "./x";\nimport "react";`, path, language)).toEqual([
      'react',
      'react/jsx-runtime',
      './x',
    ]);
  });
});

it('writes the manifest the service reads', () => {
  expect(manifestText('@types/react', 'index.d.ts')).toBe(
    '{\n  "name": "@types/react",\n  "version": "0.0.0",\n  "types": "index.d.ts",\n  "typings": "index.d.ts"\n}',
  );
  expect(manifestText('x', null)).toContain('"types": "index.d.ts"');
});

describe('resolving imports', () => {
  it.each([
    ['@/utils', true],
    ['~/utils', false],
    ['./x', false],
    ['lodash', false],
  ])('%s unresolved: alias asked %s', async (spec, alias) => {
    const h = harness((cmd) => (cmd === 'fv_ts_global_dts' ? noGlobals : miss(spec)));
    expect(await h.service.resolve('/p/a.ts', spec)).toBeNull();
    expect(h.calls.some((c) => c.startsWith('fv_ts_resolve_alias'))).toBe(alias);
  });

  it('uses a resolved alias answer and caches it', async () => {
    const target = hit('/p/src/utils.ts', [['/p/src/utils.ts', 'export const u = 1;']]);
    const h = harness((cmd) => (cmd === 'fv_ts_resolve_alias' ? target : miss('@/utils')));
    expect(await h.service.resolve('/p/a.ts', '@/utils')).toEqual(target);
    expect(await h.service.resolve('/p/a.ts', '@/utils')).toEqual(target);
    expect(h.calls).toEqual(['fv_ts_resolve_module @/utils', 'fv_ts_resolve_alias @/utils']);
  });

  it('asks once per key while analyses overlap; failures and misses are asked again', async () => {
    let fail = true;
    const h = harness((cmd, args) => {
      if (cmd === 'fv_ts_global_dts') return { root: '/p', files: [] };
      if (args.moduleName === 'broken') return fail ? new Error('gone') : miss('broken');
      if (args.moduleName === 'absent') return miss('absent');
      return hit('/p/node_modules/ok/index.d.ts', [['/p/node_modules/ok/index.d.ts', '']]);
    });
    const text = `import "ok";\nimport "broken";\nimport "absent";`;
    await Promise.all([1, 2, 3].map(() => h.service.analyse('/p/a.ts', text, 'typescript')));
    const count = (name: string) => h.calls.filter((c) => c.endsWith(` ${name}`)).length;
    expect([count('ok'), count('broken'), count('absent')]).toEqual([1, 1, 1]);
    expect(count('/p/a.ts')).toBe(1);
    fail = false;
    await h.service.analyse('/p/a.ts', text, 'typescript');
    expect([count('ok'), count('broken'), count('absent')]).toEqual([1, 2, 2]);
  });

  it('gives up on paths that are not absolute', async () => {
    const h = harness(() => noGlobals);
    await h.service.analyse('untitled.ts', 'import "x";', 'typescript');
    expect(h.calls).toEqual([]);
  });
});

describe('installing answers', () => {
  const ROOT = '/w/proj';
  const setup = async () => {
    const h = harness((cmd) =>
      cmd === 'fv_ts_global_dts'
        ? { root: ROOT, files: [{ virtual_path: `${ROOT}/src/global.d.ts`, content: 'g' }] }
        : miss('x'),
    );
    await h.service.loadGlobals(`${ROOT}/src/App.tsx`);
    return h;
  };
  const lib = (h: { libs: Map<string, string> }, path: string) => h.libs.get(`file://${path}`);

  it('a direct node_modules entry gets its package manifest and no copy', async () => {
    const h = await setup();
    h.service.install(
      `${ROOT}/src/App.tsx`,
      'lodash/fp',
      hit(`${ROOT}/node_modules/lodash/fp/index.d.ts`, [
        [`${ROOT}/node_modules/lodash/fp/index.d.ts`, 'fp'],
      ]),
    );
    expect(JSON.parse(lib(h, `${ROOT}/node_modules/lodash/fp/package.json`)!).types).toBe(
      'index.d.ts',
    );
    expect(JSON.parse(lib(h, `${ROOT}/node_modules/lodash/package.json`)!).types).toBe(
      'fp/index.d.ts',
    );
    expect(h.libs.size).toBe(4);
  });

  it('an entry under @types/node is added without mirrors', async () => {
    const h = await setup();
    const entry = `${ROOT}/node_modules/@types/node/fs.d.ts`;
    h.service.install(`${ROOT}/src/App.tsx`, 'node:fs', hit(entry, [[entry, 'fs']]));
    expect([...h.libs.keys()].filter((k) => k.includes('node:fs'))).toEqual([]);
    expect(lib(h, `${ROOT}/node_modules/@types/node/package.json`)).toBeDefined();
  });

  it.each([
    ['under the most recent root', `${ROOT}/src/App.tsx`, `${ROOT}/node_modules/react`],
    ['beside a file outside it', '/elsewhere/a/b.ts', '/elsewhere/a/node_modules/react'],
  ])('an @types package is mirrored %s', async (_what, from, synth) => {
    const h = await setup();
    const types = '/store/node_modules/@types/react';
    h.service.install(
      from,
      'react',
      hit(`${types}/index.d.ts`, [
        [`${types}/index.d.ts`, 'main'],
        [`${types}/global.d.ts`, 'glob'],
        ['/store/node_modules/csstype/index.d.ts', 'css'],
      ]),
    );
    expect(lib(h, `${synth}/index.d.ts`)).toBe('main');
    expect(lib(h, `${synth}/global.d.ts`)).toBe('glob');
    expect(lib(h, `${synth}/package.json`)).toBe(manifestText('react', 'index.d.ts'));
    expect(h.service.realPath(`${synth}/global.d.ts`)).toBe(`${types}/global.d.ts`);
    expect(lib(h, `${synth}/csstype/index.d.ts`)).toBeUndefined();
  });

  it.each([
    ['Button.d.ts', 'decl', 'decl'],
    ['index.tsx', 'src', undefined],
  ])('an alias entry %s gets an index.d.ts copy: %s', async (name, content, copy) => {
    const h = await setup();
    const entry = `${ROOT}/src/components/Button/${name}`;
    h.service.install(`${ROOT}/src/App.tsx`, '@/components/Button', hit(entry, [[entry, content]]));
    const synth = `${ROOT}/node_modules/@/components/Button`;
    expect(lib(h, `${synth}/${name}`)).toBe(content);
    expect(JSON.parse(lib(h, `${synth}/package.json`)!).types).toBe(name);
    expect(lib(h, `${synth}/index.d.ts`)).toBe(copy);
  });

  it('a relative import adds its files and nothing more', async () => {
    const h = await setup();
    h.service.install(
      `${ROOT}/src/App.tsx`,
      './b',
      hit(`${ROOT}/src/b.ts`, [[`${ROOT}/src/b.ts`, 'b']]),
    );
    expect([...h.libs.keys()]).toEqual([
      `file://${ROOT}/src/global.d.ts`,
      `file://${ROOT}/src/b.ts`,
    ]);
  });
});

it('stops adding libraries for good at the 64 MiB cap', () => {
  const h = harness(() => noGlobals);
  const big = 'x'.repeat(LIBRARY_BYTE_CAP / 2);
  h.service.addLibraries([
    { path: '/a.d.ts', content: big },
    { path: '/a.d.ts', content: big },
    { path: '/b.d.ts', content: `${big}x` },
    { path: '/c.d.ts', content: 'small' },
  ]);
  h.service.addLibraries([{ path: '/d.d.ts', content: 'later' }]);
  expect([...h.libs.keys()]).toEqual(['file:///a.d.ts']);
  expect(h.service.libraryBytes()).toBe(LIBRARY_BYTE_CAP / 2);
});

describe('analysis timing', () => {
  afterEach(() => vi.useRealTimers());

  it('runs once 600 ms after the last of ten keystrokes', () => {
    vi.useFakeTimers();
    const run = vi.fn();
    const d = createDebounce(600, run);
    for (let i = 0; i < 10; i++) {
      d.schedule();
      vi.advanceTimersByTime(100);
    }
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(499);
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(run).toHaveBeenCalledTimes(1);
  });
});
