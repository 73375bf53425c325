// The test-only page of the message list and the attachment viewer: a second entry, built only by
// the browser tests and the benchmarks into a folder of their own, never into the embedded build.
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
import { pdfAssets } from './vite.pdfAssets';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

export default defineConfig({
  root: here('.'),
  publicDir: here('./public'),
  plugins: [react(), pdfAssets()],
  define: { __BUILD_ID__: JSON.stringify('testpage') },
  logLevel: 'warn',
  build: {
    target: 'es2022',
    outDir: process.env.VELMARO_TESTPAGE_OUT || here('./dist-testpage'),
    emptyOutDir: true,
    rollupOptions: {
      input: { messages: here('./testpage/messages.html'), docframe: here('./docframe.html') },
    },
  },
});
