import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { EN } from '../../../src/fileviewer/i18n/en';

const dir = path.join(__dirname, '../../../src/fileviewer/git');

/** Every text the git views pass to the translation function, as written in the source. */
function textsInSource(): string[] {
  const out = new Set<string>();
  for (const file of readdirSync(dir)) {
    if (!/\.(ts|tsx)$/.test(file) || file === 'en.ts') continue;
    const source = readFileSync(path.join(dir, file), 'utf8');
    for (const m of source.matchAll(/\b(?:t|fvT)\(\s*'((?:[^'\\]|\\.)*)'/g))
      out.add(m[1].replace(/\\n/g, '\n'));
    for (const m of source.matchAll(/:\s*'([^']*[\u4e00-\u9fff][^']*)'/g)) out.add(m[1]);
  }
  return [...out];
}

describe('the git views in English', () => {
  it('have an English text for every Chinese one', () => {
    const texts = textsInSource().filter((k) => /[\u4e00-\u9fff]/.test(k));
    expect(texts.length).toBeGreaterThan(100);
    expect(texts.filter((k) => !(k in EN))).toEqual([]);
  });
});
