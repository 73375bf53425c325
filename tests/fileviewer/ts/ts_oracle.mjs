// Where TypeScript's own resolver (classic node_modules lookup) finds each module imported by
// one file: node ts_oracle.mjs <frontend folder> <from file> <module>... prints one JSON object
// {module: file or null}, with every file as its real path.
import { createRequire } from 'node:module';
import { realpathSync } from 'node:fs';
import path from 'node:path';

const [frontend, fromFile, ...modules] = process.argv.slice(2);
const require = createRequire(path.join(frontend, 'package.json'));
const ts = require('typescript');
const options = { moduleResolution: ts.ModuleResolutionKind.Node10 };
const answer = {};
for (const name of modules) {
  const r = ts.resolveModuleName(name, fromFile, options, ts.sys).resolvedModule;
  // A JavaScript file found without declarations is no answer for the editor either.
  const typed = r && ['.ts', '.tsx', '.d.ts', '.d.mts', '.d.cts'].includes(r.extension);
  answer[name] = typed ? realpathSync(r.resolvedFileName) : null;
}
console.log(JSON.stringify(answer));
