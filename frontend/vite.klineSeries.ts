// The K-line duel's price series are made from their seeded script when the front end is built
// (or served, or tested), so the source tree holds the generator and not its 17,000 rows of output.
// `src/game/kline/series.data` resolves to the generated module; series.data.d.ts gives its type.
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { generateSeries, moduleText } from './scripts/make-kline-series.mjs';

const MODULE = fileURLToPath(new URL('./src/game/kline/series.data', import.meta.url));
// A .js id: the module is plain JavaScript, and its chunk keeps the name "series.data".
const ID = `${MODULE}.js`;

export function klineSeries(): Plugin {
  return {
    name: 'kline-series',
    enforce: 'pre',
    resolveId(source, importer) {
      if (!importer || !source.startsWith('.')) return null;
      const target = path.resolve(path.dirname(importer), source).replace(/\.js$/, '');
      return target === MODULE ? ID : null;
    },
    load(id) {
      return id === ID ? moduleText(generateSeries()) : null;
    },
  };
}
