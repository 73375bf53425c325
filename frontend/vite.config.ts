/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { klineSeries } from './vite.klineSeries';
import { pdfAssets } from './vite.pdfAssets';

// The build id (version + "+" + build stamp) is baked into the bundle and written beside it as
// version.json, so an open web page can tell that a newer front end has been deployed.
const { version } = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8'));
const BUILD_ID = `${version}+${Date.now().toString(36)}`;

// The desktop program loads the built files from its own scheme (dist is embedded at build
// time) or, in development builds, from this server on port 1420.
export default defineConfig({
  plugins: [
    react(),
    pdfAssets(),
    klineSeries(),
    {
      name: 'version-json',
      apply: 'build',
      generateBundle() {
        this.emitFile({
          type: 'asset',
          fileName: 'version.json',
          source: JSON.stringify({ buildId: BUILD_ID }),
        });
      },
    },
  ],
  define: { __BUILD_ID__: JSON.stringify(BUILD_ID) },
  resolve: {
    alias: [
      {
        find: /^opentype\.js$/,
        replacement: fileURLToPath(
          new URL('./src/fileviewer/preview/dxf/opentype.js', import.meta.url),
        ),
      },
    ],
  },
  clearScreen: false,
  server: {
    port: 1420,
    strictPort: true,
    host: 'localhost',
    // The sandboxed document frame asks for its scripts as an opaque origin ("null").
    cors: { origin: [/^https?:\/\/(?:localhost|127\.0\.0\.1|\[::1\])(?::\d+)?$/, 'null'] },
  },
  build: {
    target: 'es2022',
    outDir: 'dist',
    emptyOutDir: true,
    // No <link rel="modulepreload">: once the page has preloaded a shared chunk that way, the
    // desktop's web view fails to load that chunk as a module in the document frame (an opaque
    // origin), silently, and the frame never runs.
    modulePreload: false,
    // docframe.html: the frame Word documents render in, apart from the app's page.
    rollupOptions: {
      input: {
        index: fileURLToPath(new URL('./index.html', import.meta.url)),
        docframe: fileURLToPath(new URL('./docframe.html', import.meta.url)),
      },
    },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/**/*.test.ts', 'tests/**/*.test.tsx'],
    // The fake gateway on a loopback port; only the gateway tests talk to it.
    globalSetup: ['tests/gateway/globalSetup.ts'],
    // The suite shares the machine with every other suite (two cores in CI): a render that takes
    // 5 s there is slow, not wrong, and cases of 1-3 s alone took 24-31 s beside three full runs.
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
