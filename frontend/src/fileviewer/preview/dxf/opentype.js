// The drawing viewer takes opentype.js's default export, which the font parser's module build no
// longer has: its named exports, gathered as that default (see the alias in vite.config.ts).
import * as opentype from 'opentype.js/dist/opentype.mjs';

export default opentype;
