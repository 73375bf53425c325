// pdf.js reads its character maps and standard fonts by URL: the build copies them to /cmaps/ and
// /standard_fonts/, and the dev server serves them from the package.
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';

const pdfjs = fileURLToPath(new URL('./node_modules/pdfjs-dist/', import.meta.url));
const FOLDERS = ['cmaps', 'standard_fonts'];

export function pdfAssets(): Plugin {
  return {
    name: 'pdf-assets',
    generateBundle() {
      for (const folder of FOLDERS)
        for (const name of readdirSync(path.join(pdfjs, folder)))
          this.emitFile({
            type: 'asset',
            fileName: `${folder}/${name}`,
            source: readFileSync(path.join(pdfjs, folder, name)),
          });
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const match = /^\/(cmaps|standard_fonts)\/([\w.-]+)$/.exec(req.url?.split('?')[0] ?? '');
        if (!match) return next();
        try {
          res.end(readFileSync(path.join(pdfjs, match[1], match[2])));
        } catch {
          res.statusCode = 404;
          res.end();
        }
      });
    },
  };
}
