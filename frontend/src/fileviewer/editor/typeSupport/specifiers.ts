// The module names a TypeScript or JavaScript text imports, in the order the type lookup asks
// for them.

export const MAX_SPECIFIERS = 60;
export const REACT_IMPLICIT = ['react', 'react/jsx-runtime'];

const ASSET = /\.(css|scss|sass|less|svg|png|jpe?g|gif|webp|ico|woff2?|ttf)$/i;

// Each pattern runs over the whole text in turn: static imports and re-exports, dynamic imports,
// require calls, and bare side-effect imports at a line start.
const PATTERNS = [
  /\bfrom\s*(['"])([^'"\n]+)\1/g,
  /\bimport\s*\(\s*(['"])([^'"\n]+)\1\s*\)/g,
  /\brequire\s*\(\s*(['"])([^'"\n]+)\1\s*\)/g,
  /^[ \t]*import\s*(['"])([^'"\n]+)\1/gm,
];

export function isReactFile(path: string, language: string): boolean {
  return (
    language === 'typescriptreact' || language === 'javascriptreact' || /\.(tsx|jsx)$/i.test(path)
  );
}

/** At most 60 distinct, non-asset specifiers; for React files "react" and its JSX runtime first. */
export function collectSpecifiers(text: string, path: string, language: string): string[] {
  const found = new Set<string>();
  outer: for (const pattern of PATTERNS) {
    for (const m of text.matchAll(pattern)) {
      if (found.size >= MAX_SPECIFIERS) break outer;
      const name = m[2].trim();
      if (name && !ASSET.test(name)) found.add(name);
    }
  }
  const list = [...found];
  if (!isReactFile(path, language)) return list;
  return [...REACT_IMPLICIT, ...list.filter((s) => !REACT_IMPLICIT.includes(s))];
}
